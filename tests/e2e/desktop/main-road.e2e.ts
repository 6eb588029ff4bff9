// The main road on the real host: an image node from the rail, a prompt, Generate, the picture,
// the charge and the history on disk; then a job held by the stand-in outlives a reload or a crash
// of the host and is recovered by its operation id, never submitted or charged twice.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop, waitForTestId } from '../harness/account';
import { chargesFor, recordedRequests } from '../harness/ai';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { startSecretService, type SecretService } from '../harness/keyring';
import { isPortFree, startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { callWorkspace, readWorkspace, waitForWorkspace, readProjectFile } from '../harness/workspace';

// The page's security policy lets the embedded interface reach the stand-in on port 8787 only.
const CLOUD_PORT = 8787;
const cloudPortFree = await isPortFree(CLOUD_PORT);
if (!cloudPortFree) console.warn(`desktop main-road test skipped: port ${CLOUD_PORT} is in use`);

const ACCOUNT = 'road@example.com';
const PASSWORD = 'road-pass';
const SUBMIT_PATH = '/api/ai/images/generations';
/** Long enough that only the release control ends a held job. */
const HELD_MS = 600_000;

interface StoredTask {
  operationId: string;
  phase: string;
  billingReported?: boolean;
}
interface StoredNode {
  id: string;
  content?: string;
  promptText?: string;
  generationStatus?: string;
  generationActualPoints?: number;
  mediaTask?: StoredTask;
}
interface StoredProject {
  nodes: StoredNode[];
  historyItems: Array<{ type: string; content: string }>;
}

const byId = (id: string) => `[data-node-id="${id}"][data-testid="canvas-node"]`;

const readProject = (app: DesktopApp, projectId: string) => readProjectFile<StoredProject>(app, projectId);

async function shownBalance(app: DesktopApp): Promise<number> {
  const label = await app.driver.execute<string>(
    `return document.querySelector('[data-testid="star-balance-counter"] [role="status"]').getAttribute('aria-label')`,
  );
  return Number(label.replace(/[^\d]/g, ''));
}

async function nodeOf(app: DesktopApp, id: string): Promise<StoredNode | undefined> {
  const reading = await readWorkspace(app);
  return reading?.nodes.find((candidate) => candidate.id === id) as StoredNode | undefined;
}

/** Adds an image node from the rail, types the prompt into its bar and presses Generate. */
async function generateOnNewImageNode(app: DesktopApp, prompt: string): Promise<string> {
  const before = new Set((await waitForWorkspace(app)).nodes.map((node) => node.id));
  await app.driver.click('[data-testid="rail-add-node"]');
  // the panel slides in and the new card is placed: click each once it has come to rest
  await clickWhenSteady(app, '[data-testid="add-node-image"]');
  const id = await waitFor(async () => {
    const reading = await readWorkspace(app);
    return reading?.nodes.find((node) => !before.has(node.id))?.id;
  }, 'the new image node');
  await clickWhenSteady(app, byId(id));
  await waitForTestId(app, 'canvas-node-prompt-input');
  await app.driver.type(`${byId(id)} [data-testid="canvas-node-prompt-input"]`, prompt);
  await waitFor(async () => ((await nodeOf(app, id))?.promptText === prompt ? true : undefined), 'the typed prompt');
  await clickWhenSteady(app, `${byId(id)} [data-testid="canvas-node-generate"]`);
  return id;
}

async function pictureLoaded(app: DesktopApp, id: string): Promise<true> {
  return waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        `const img = document.querySelector(arguments[0] + ' img'); return !!img && img.complete && img.naturalWidth > 0;`,
        [byId(id)],
      ))
        ? true
        : undefined,
    'the picture on the card',
  );
}

describe.skipIf(!cloudPortFree)('the main road on the desktop', () => {
  let secrets: SecretService;
  let cloud: LocalCloud;
  let dataHome: string;
  let app: DesktopApp;
  let token: string;
  beforeAll(async () => {
    secrets = await startSecretService();
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    await cloud.call('/api/auth/register', { body: { account: ACCOUNT, password: PASSWORD } });
    token = (
      (await cloud.call('/api/auth/login', { body: { account: ACCOUNT, password: PASSWORD } })).body as {
        token: string;
      }
    ).token;
    await cloud.control('jobs/behaviour', { durationMs: 0 });
    dataHome = await makeTempDir('main-road-data');
    app = await launchDesktopApp({ dataHome, env: secrets.env });
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    await secrets?.stop();
    if (dataHome) await removeDir(dataHome);
  });

  const balance = async () =>
    ((await cloud.call('/api/stars/balance', { token })).body as { starBalance: number }).starBalance;

  it('an image node from the rail gets its picture, one charge and one history item on disk', async () => {
    const { projectId } = await waitForWorkspace(app);
    const shownBefore = await shownBalance(app);
    const id = await generateOnNewImageNode(app, '一只在雪地里的橘猫');
    const done = await waitFor(async () => {
      const node = await nodeOf(app, id);
      return node?.generationStatus === 'success' ? node : undefined;
    }, 'the generation to succeed');
    await pictureLoaded(app, id);
    const points = done.generationActualPoints!;
    expect(points).toBeGreaterThan(0);
    await waitFor(async () => ((await shownBalance(app)) === shownBefore - points ? true : undefined), 'the bar');

    const operationId = done.mediaTask!.operationId;
    expect((await chargesFor(cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);
    const submits = await recordedRequests(cloud, SUBMIT_PATH);
    expect(submits).toHaveLength(1);
    expect(submits[0].headers['x-zelk-request-id']).toBe(operationId);

    const stored = await waitFor(async () => {
      const project = await readProject(app, projectId!);
      if (!project) return undefined;
      const node = project.nodes.find((candidate) => candidate.id === id);
      return node?.generationStatus === 'success' && project.historyItems.length === 1 ? project : undefined;
    }, 'project.json with the result');
    expect(stored.nodes.find((node) => node.id === id)?.content).toBe(done.content);
    expect(stored.historyItems[0]).toMatchObject({ type: 'image', content: done.content });
  });

  it.each(['a page reload', 'a host crash'])(
    'a held job outlives %s and is recovered by its operation id, charged and announced once',
    async (interruption) => {
      await cloud.control('jobs/behaviour', { kind: 'image', durationMs: HELD_MS });
      // An empty canvas, so the new node and its prompt bar lie in the view.
      await callWorkspace(app, 'setNodes', []);
      const { projectId } = await waitForWorkspace(app);
      const balanceBefore = await balance();
      const id = await generateOnNewImageNode(app, interruption === 'a page reload' ? '月光下的灯塔' : '雨中的车站');
      const task = await waitFor(async () => {
        const node = (await readProject(app, projectId!))?.nodes.find((candidate) => candidate.id === id);
        return node?.mediaTask?.operationId ? node.mediaTask : undefined;
      }, 'project.json to hold the task');
      const { operationId } = task;

      if (interruption === 'a page reload') {
        await app.driver.refresh();
      } else {
        await app.kill();
        app = await launchDesktopApp({ dataHome, env: secrets.env });
      }
      await waitForTestId(app, 'account-bar');
      await waitForWorkspace(app);
      await app.driver.execute(
        `window.__starCharges = 0; window.addEventListener('zelk:star-charge', () => { window.__starCharges += 1; }); return null;`,
      );
      await waitFor(
        async () =>
          (await recordedRequests(cloud, `/api/ai/images/requests/${operationId}`)).length > 0 ? true : undefined,
        'the recovery query',
      );
      await cloud.control('jobs/release', { id: operationId });

      const done = await waitFor(async () => {
        const node = await nodeOf(app, id);
        return node?.generationStatus === 'success' ? node : undefined;
      }, 'the recovered result');
      await pictureLoaded(app, id);
      expect(done.mediaTask).toMatchObject({ operationId, phase: 'success', billingReported: true });
      const submits = (await recordedRequests(cloud, SUBMIT_PATH)).filter(
        (request) => request.headers['x-zelk-request-id'] === operationId,
      );
      expect(submits).toHaveLength(1);
      expect(await app.driver.execute<number>('return window.__starCharges')).toBe(1);
      const charges = await chargesFor(cloud, operationId);
      expect(charges.map((charge) => charge.type)).toEqual(['consume']);
      expect(await balance()).toBe(balanceBefore - Math.abs(charges[0].stars));
      await cloud.control('jobs/behaviour', undefined, 'DELETE');
      await cloud.control('jobs/behaviour', { durationMs: 0 });
    },
  );
});
