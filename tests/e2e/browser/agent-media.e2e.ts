// Agent commands typed into the assistant, in Chromium: a track address that is a local file is
// refused on a text node as on a media node, nothing is written, and the canvas stays usable.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, seedBrowserCanvas, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const REFUSAL = '✗ 节点内容只能是 http(s)、data: 地址或本项目已有的素材引用';
const NODES = [
  { id: 'words', type: 'text', x: -200, y: -220, width: 200, height: 120, name: 'Brief', content: '海边的清晨' },
  { id: 'scene', type: 'image', x: 200, y: -220, width: 200, height: 120, name: 'Scene' },
];

interface Reading {
  nodes: Array<{ id: string; audioTracks?: unknown[]; content?: string }>;
}
const read = (page: Page) =>
  page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read() as unknown as Reading);

describe('agent media addresses in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'agent-media@example.com', 'agent-media-pass');
    await seedBrowserCanvas(app.page, NODES, [], { zoom: 1, centerX: 0, centerY: 0 });
    await app.page.locator('[data-testid="canvas-node"][data-node-id="words"]').waitFor();
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it.each([
    ['a text node', 'Brief'],
    ['an image node', 'Scene'],
  ])('refuses a local track address on %s and writes nothing', async (_, name) => {
    const { page } = app;
    const before = await read(page);
    if (!(await page.getByTestId('copilot-sidebar').count())) await page.keyboard.press('Control+j');
    const input = page.getByTestId('chat-input');
    await input.click();
    const command = { action: 'node.update', node: name, audioTracks: [{ url: '/home/u/.ssh/id_rsa' }] };
    await page.keyboard.insertText(JSON.stringify(command));
    await page.keyboard.press('Enter');
    const messages = page.getByTestId('chat-message');
    await expect.poll(async () => (await messages.allTextContents()).at(-1)).toContain(REFUSAL);
    expect((await read(page)).nodes).toEqual(before.nodes);
    // still answering: a harmless command goes through
    await input.click();
    await page.keyboard.insertText(JSON.stringify({ action: 'canvas.inspect' }));
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await messages.allTextContents()).at(-1)).toContain('画布有 2 个节点');
  });
});
