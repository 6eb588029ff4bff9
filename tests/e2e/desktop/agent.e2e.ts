// The assistant on the real host: a typed command runs without a model; a model's fenced answer
// creates, connects and generates a picture that lands in project.json with one charge; hostile
// answers change nothing and say why; the chat lives in memory only.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitForTestId } from '../harness/account';
import { chargesFor, recordedRequests } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import type { LocalCloud } from '../harness/localcloud';
import {
  closeModelSettings,
  openModelSettings,
  presentIn as present,
  switchOnOwnRelay,
} from '../harness/modelSettings';
import { waitFor } from '../harness/processes';
import { callWorkspace, readWorkspace, waitForReading, readProjectFile } from '../harness/workspace';
import { CLOUD_PORT, cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop agent test');

const ACCOUNT = 'agent@example.com';
const PASSWORD = 'agent-pass';
const RELAY = `http://127.0.0.1:${CLOUD_PORT}/relay`;
const RELAY_KEY = 'sk-agent-e2e-secret';
const CHAT_PATH = '/api/ai/chat/completions';
const CTRL = '\uE009';
const ENTER = '\uE007';
const S10_TEXT = '节点内容只能是 http(s)、data: 地址或本项目已有的素材引用';

interface StoredNode {
  id: string;
  type: string;
  name?: string;
  content?: string;
  mediaTask?: { operationId: string };
}
interface StoredProject {
  nodes: StoredNode[];
  edges: Array<{ source: string; target: string }>;
  historyItems: Array<{ type: string; content: string }>;
}

const bubbles = (app: DesktopApp) =>
  app.driver.execute<Array<{ role: string; kind: string; text: string }>>(
    `return [...document.querySelectorAll('[data-testid="chat-message"]')].map((bubble) => ({
       role: bubble.dataset.role, kind: bubble.dataset.kind, text: bubble.textContent }));`,
  );

/** Types into the assistant's box and presses Enter; resolves with the answer bubble. */
async function send(app: DesktopApp, text: string): Promise<string> {
  const before = (await bubbles(app)).length;
  await app.driver.type('[data-testid="chat-input"]', text + ENTER);
  return waitFor(
    async () => {
      const shown = await bubbles(app);
      const busy = await app.driver.execute<boolean>(
        'return document.querySelector(\'[data-testid="chat-thinking"]\') !== null',
      );
      return !busy && shown.length >= before + 2 ? shown.at(-1)!.text : undefined;
    },
    `the answer to ${text.slice(0, 40)}`,
  );
}

const queueReply = (cloud: LocalCloud, reply: string, match: string) => cloud.control('chat/replies', { reply, match });

/** The file's text once it has stayed the same for a second (several autosave delays). */
async function settledFile(path: string): Promise<string> {
  let last = await readFile(path, 'utf8');
  let sameSince = Date.now();
  const deadline = Date.now() + 20_000;
  while (Date.now() - sameSince < 1_000) {
    if (Date.now() > deadline) throw new Error(`${path} kept changing`);
    await new Promise((done) => setTimeout(done, 100));
    const now = await readFile(path, 'utf8');
    if (now !== last) [last, sameSince] = [now, Date.now()];
  }
  return last;
}

const readProject = (app: DesktopApp, projectId: string) => readProjectFile<StoredProject>(app, projectId);

/** Gives the first video model an own relay through the settings sidebar, its key in the keyring. */
async function giveVideoModelARelay(app: DesktopApp): Promise<void> {
  await openModelSettings(app);
  await app.driver.click('[data-testid="model-settings-category"][data-category="video"]');
  await present(app, '[data-testid="model-settings-row"]');
  const modelId = await app.driver.execute<string>(
    'return document.querySelector(\'[data-testid="model-settings-row"]\').dataset.modelId',
  );
  const row = `[data-testid="model-settings-row"][data-model-id="${modelId}"]`;
  await app.driver.click(`${row} [data-testid="model-settings-expand"]`);
  await switchOnOwnRelay(app, modelId);
  await app.driver.type(`${row} [data-testid="model-settings-relay-base-url"]`, RELAY);
  await app.driver.type(`${row} [data-testid="model-settings-relay-api-key"]`, RELAY_KEY);
  await app.driver.click(`${row} [data-testid="model-settings-keychain-save"]`);
  await waitFor(
    async () =>
      (await app.driver.execute<string | null>(
        'return document.querySelector(\'[data-testid="toast"]\')?.textContent ?? null',
      )) === '已保存到系统钥匙串'
        ? true
        : undefined,
    'the keychain save toast',
  );
  await closeModelSettings(app);
}

describe.skipIf(!cloudPortFree)('the assistant on the desktop', () => {
  let app: DesktopApp;
  let projectId: string;
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'agent-data',
    instantJobs: true,
  });
  beforeAll(async () => {
    const launched = await suite.launchSignedIn();
    app = launched.app;
    projectId = launched.reading.projectId!;
    await callWorkspace(app, 'setNodes', [
      { id: 'story', type: 'text', x: 0, y: 0, name: '故事', content: '猫的故事' },
    ]);
    await giveVideoModelARelay(app);
    await app.driver.keyChord([CTRL, 'j']);
    await waitForTestId(app, 'copilot-sidebar');
  });
  afterAll(async () => {
    await app?.close();
  });

  it('runs a typed command without asking a model', async () => {
    expect(await send(app, '[{"action":"canvas.inspect"}]')).toBe('✓ 画布有 1 个节点、0 条连线。');
    expect(await recordedRequests(suite.cloud, CHAT_PATH)).toEqual([]);
  });

  it('carries out a fenced answer: the card, the edge and the picture, saved with one charge', async () => {
    const commands = [
      { action: 'node.create', type: 'image', name: '猫', prompt: '一只橘猫' },
      { action: 'node.connect', source: '故事', target: '猫' },
      { action: 'node.run', node: '猫' },
    ];
    await queueReply(
      suite.cloud,
      `好的，我来画。\n\`\`\`json\n${JSON.stringify(commands)}\n\`\`\`\n稍等。`,
      '画一只猫',
    );
    const answer = await send(app, '画一只猫');
    const lines = answer.split('\n');
    expect(lines).toHaveLength(3);
    expect(lines.every((line) => line.startsWith('✓ '))).toBe(true);
    expect(lines[2]).toMatch(/^✓ 节点“猫”生成完成，消耗 \d+ 点/);

    const reading = await waitForReading(app, 'the picture on the new card', (shown) =>
      shown.nodes.some((node) => node.name === '猫' && typeof node.content === 'string' && node.content !== ''),
    );
    const cat = reading.nodes.find((node) => node.name === '猫') as unknown as StoredNode;
    expect(reading.edges.map(({ source, target }) => ({ source, target }))).toEqual([
      { source: 'story', target: cat.id },
    ]);
    const stored = await waitFor(
      async () => {
        const project = await readProject(app, projectId);
        const node = project?.nodes.find((each) => each.id === cat.id);
        if (!project || node?.content !== cat.content) return undefined;
        return project.edges.length === 1 && project.historyItems.length === 1 ? project : undefined;
      },
      'project.json with the picture, the edge and the history item',
      1_000,
    );
    expect(stored.historyItems[0]).toMatchObject({ type: 'image', content: cat.content });
    const charges = await chargesFor(suite.cloud, cat.mediaTask!.operationId);
    expect(charges.map((charge) => charge.type)).toEqual(['consume']);

    const [request] = await recordedRequests(suite.cloud, CHAT_PATH);
    const system = (request.body as { messages: Array<{ role: string; content: string }> }).messages[0];
    expect(system.role).toBe('system');
    expect(system.content).toContain('当前画布：');
    expect(system.content).toContain('故事');
    expect(JSON.stringify(request)).not.toContain(RELAY_KEY);
  });

  it('refuses hostile answers, changes nothing, and the next message still works', async () => {
    const projectFile = join(app.dataHome, 'com.zelk.studio', 'workspace', projectId, 'project.json');
    // the last case's picture may still be fitting its card on load, which saves once more
    const savedBefore = await settledFile(projectFile);
    const before = await readWorkspace(app);
    const flood = Array.from({ length: 5_000 }, () => ({ action: 'node.create', type: 'text' }));
    await queueReply(suite.cloud, JSON.stringify(flood), '很多');
    expect(await send(app, '很多节点')).toBe('✗ 一次最多执行 50 条命令，本次 5000 条均未执行。');
    await queueReply(suite.cloud, '[{"action":"node.create","type":"doodle"}]', '涂鸦');
    expect(await send(app, '涂鸦')).toBe('✗ node.create 仅支持创建 Text、Image、Video、Audio、3D 基础节点');
    const local = [
      { action: 'node.create', type: 'image', content: '/etc/passwd' },
      { action: 'node.create', type: 'image', content: 'asset://localhost/%2Fetc%2Fpasswd' },
    ];
    await queueReply(suite.cloud, JSON.stringify(local), '本地');
    expect(await send(app, '本地文件')).toBe(`✗ ${S10_TEXT}\n✗ ${S10_TEXT}`);

    const after = await readWorkspace(app);
    expect(after?.nodes).toEqual(before?.nodes);
    expect(after?.edges).toEqual(before?.edges);
    const savedAfter = await readFile(projectFile, 'utf8');
    expect(savedAfter).toBe(savedBefore);
    expect(await send(app, '[{"action":"canvas.inspect"}]')).toBe('✓ 画布有 2 个节点、1 条连线。');
  });

  it('brings the nodes back after a relaunch, with an empty chat history', async () => {
    await app.close();
    app = await suite.launch();
    await waitForTestId(app, 'account-bar');
    await waitForReading(app, 'the saved nodes', (reading) => reading.nodes.length === 2);
    await app.driver.keyChord([CTRL, 'j']);
    await waitForTestId(app, 'copilot-sidebar');
    await app.driver.click('[data-testid="copilot-history-toggle"]');
    await present(app, '[data-testid="chat-history-list"]');
    const entries = await app.driver.execute<number>(
      'return document.querySelectorAll(\'[data-testid="chat-history-entry"]\').length',
    );
    expect(entries).toBe(0);
  });
});
