// The main road on the real host: an image node from the rail, a prompt, Generate, the picture,
// the charge and the history on disk; then a job held by the stand-in outlives a reload or a crash
// of the host and is recovered by its operation id, never submitted or charged twice.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop, waitForTestId } from '../harness/account';
import { chargesFor, recordedRequests } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { callWorkspace, readWorkspace, waitForWorkspace, readProjectFile } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop main-road test');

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
  let app: DesktopApp;
  let token: string;
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'main-road-data',
    instantJobs: true,
  });
  beforeAll(async () => {
    token = (
      (await suite.cloud.call('/api/auth/login', { body: { account: ACCOUNT, password: PASSWORD } })).body as {
        token: string;
      }
    ).token;
    app = await suite.launch();
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
  });
  afterAll(async () => {
    await app?.close();
  });

  const balance = async () =>
    ((await suite.cloud.call('/api/stars/balance', { token })).body as { starBalance: number }).starBalance;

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
    expect((await chargesFor(suite.cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);
    const submits = await recordedRequests(suite.cloud, SUBMIT_PATH);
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
      await suite.cloud.control('jobs/behaviour', { kind: 'image', durationMs: HELD_MS });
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
        app = await suite.launch();
      }
      await waitForTestId(app, 'account-bar');
      await waitForWorkspace(app);
      await app.driver.execute(
        `window.__starCharges = 0; window.addEventListener('zelk:star-charge', () => { window.__starCharges += 1; }); return null;`,
      );
      await waitFor(
        async () =>
          (await recordedRequests(suite.cloud, `/api/ai/images/requests/${operationId}`)).length > 0 ? true : undefined,
        'the recovery query',
      );
      await suite.cloud.control('jobs/release', { id: operationId });

      const done = await waitFor(async () => {
        const node = await nodeOf(app, id);
        return node?.generationStatus === 'success' ? node : undefined;
      }, 'the recovered result');
      await pictureLoaded(app, id);
      expect(done.mediaTask).toMatchObject({ operationId, phase: 'success', billingReported: true });
      const submits = (await recordedRequests(suite.cloud, SUBMIT_PATH)).filter(
        (request) => request.headers['x-zelk-request-id'] === operationId,
      );
      expect(submits).toHaveLength(1);
      expect(await app.driver.execute<number>('return window.__starCharges')).toBe(1);
      const charges = await chargesFor(suite.cloud, operationId);
      expect(charges.map((charge) => charge.type)).toEqual(['consume']);
      expect(await balance()).toBe(balanceBefore - Math.abs(charges[0].stars));
      await suite.cloud.control('jobs/behaviour', undefined, 'DELETE');
      await suite.cloud.control('jobs/behaviour', { durationMs: 0 });
    },
  );
});
