// The prompt bar in Chromium on a seeded project: references typed by number, a thumbnail that
// disconnects its node, keys in the bar that never reach the canvas, the add-reference hint, and
// the bar following its card as the view pans.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, seedBrowserCanvas, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

// A 2 x 2 PNG, so the image sources are references with a picture.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4AWP4z8DwHwMxMDAwMDAwAAA7ZQb+Tn3eZAAAAABJRU5ErkJggg==';

const NODES = [
  { id: 'img-a', type: 'image', x: -420, y: -160, width: 160, height: 90, content: PNG, name: 'A' },
  { id: 'img-b', type: 'image', x: -420, y: 0, width: 160, height: 90, content: PNG, name: 'B' },
  { id: 'txt-c', type: 'text', x: -420, y: 160, width: 160, height: 90, content: '海边的清晨' },
  { id: 'target', type: 'image', x: 0, y: -120, width: 200, height: 112 },
  { id: 'lonely', type: 'image', x: 420, y: -120, width: 200, height: 112 },
  { id: 'song', type: 'audio', x: 420, y: 260, width: 200, height: 90, generationModelId: 'suno-5.5' },
];
const EDGES = ['img-a', 'img-b', 'txt-c'].map((source) => ({
  id: `edge-${source}`,
  source,
  target: 'target',
  sourceHandle: 'right',
  targetHandle: 'left',
}));

interface Reading {
  nodes: Array<{ id: string; promptSegments?: unknown[]; promptReferenceNodeIds?: string[]; audioTitle?: string }>;
  edges: Array<{ source: string; target: string }>;
}

const read = (page: Page) =>
  page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read() as unknown as Reading);
const nodeOf = async (page: Page, id: string) => (await read(page)).nodes.find((entry) => entry.id === id);
const card = (page: Page, id: string) => page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`);
const bar = (page: Page) => page.getByTestId('canvas-node-prompt-bar');

async function selectCard(page: Page, id: string) {
  // The card's own body, away from its bar and handles.
  await card(page, id).click({ position: { x: 40, y: 20 } });
  await bar(page).waitFor();
}

describe('the prompt bar in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    const { page } = app;
    await registerThroughCard(page, 'prompt@example.com', 'prompt-pass');
    await seedBrowserCanvas(page, NODES, EDGES, { zoom: 1, centerX: 0, centerY: 60 });
    await card(page, 'target').waitFor();
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('puts the second image where "@" was when 2 is pressed', async () => {
    const { page } = app;
    await selectCard(page, 'target');
    const editor = bar(page).getByTestId('canvas-node-prompt-input');
    await editor.click();
    await page.keyboard.type('海浪 @');
    await page.getByTestId('prompt-reference-menu').waitFor();
    await page.keyboard.press('2');
    await expect
      .poll(async () => (await nodeOf(page, 'target'))?.promptSegments)
      .toEqual([
        { type: 'text', text: '海浪 ' },
        { type: 'reference', nodeId: 'img-b' },
      ]);
    await expect.poll(() => editor.locator('[data-prompt-reference-id="img-b"]').count()).toBe(1);
    expect(await editor.textContent()).not.toContain('@');
  });

  it('a thumbnail remove button disconnects its node and its chip leaves the stored prompt', async () => {
    const { page } = app;
    await selectCard(page, 'target');
    const thumbnails = bar(page).getByTestId('ref-thumbnail');
    await expect.poll(() => thumbnails.count()).toBe(3);
    const second = thumbnails.nth(1);
    await second.hover();
    await second.getByTestId('ref-thumbnail-remove').click();
    await expect.poll(async () => (await read(page)).edges.some((edge) => edge.source === 'img-b')).toBe(false);
    const target = await nodeOf(page, 'target');
    expect(target?.promptSegments).toEqual([{ type: 'text', text: '海浪 ' }]);
    expect(target?.promptReferenceNodeIds).toEqual([]);
    await expect.poll(() => bar(page).getByTestId('ref-thumbnail').count()).toBe(2);
  });

  it('Backspace and Delete in the editor, on a bar button and in the title input keep the selected node', async () => {
    const { page } = app;
    const ids = async () => (await read(page)).nodes.map((entry) => entry.id).sort();
    const before = await ids();

    await selectCard(page, 'target');
    await bar(page).getByTestId('canvas-node-prompt-input').click();
    for (const key of ['End', 'Backspace', 'Backspace', 'Delete']) await page.keyboard.press(key);
    await bar(page).getByTestId('canvas-node-prompt-expand').click();
    await page.keyboard.press('Delete');
    await page.keyboard.press('Backspace');

    await selectCard(page, 'song');
    const title = bar(page).getByTestId('canvas-audio-title-input');
    await title.click();
    await page.keyboard.type('晨曲');
    for (const key of ['Backspace', 'Delete']) await page.keyboard.press(key);
    await expect.poll(async () => (await nodeOf(page, 'song'))?.audioTitle).toBe('晨');

    expect(await ids()).toEqual(before);
    expect(await card(page, 'song').count()).toBe(1);
  });

  it('add-reference on a node without upstream nodes only shows the hint', async () => {
    const { page } = app;
    await selectCard(page, 'lonely');
    const before = await nodeOf(page, 'lonely');
    const button = bar(page).getByTestId('canvas-node-add-reference');
    expect(await button.getAttribute('title')).toBe('连接上游节点后可在此引用');
    await button.click();
    await expect.poll(() => page.getByTestId('toast').textContent()).toBe('请先连接一个上游素材节点');
    expect(await page.getByTestId('prompt-reference-menu').count()).toBe(0);
    expect(await nodeOf(page, 'lonely')).toEqual(before);
  });

  it('the bar stays with its card when the wheel pans it to the window edge and back; its first press opens a list that follows it', async () => {
    const { page } = app;
    await selectCard(page, 'target');
    // how the bar sits under its card: the card's bottom to the bar's top, and centre to centre
    const offset = async () => {
      const [cardBox, barBox] = await Promise.all([card(page, 'target').boundingBox(), bar(page).boundingBox()]);
      if (!cardBox || !barBox) return undefined;
      return {
        below: Math.round(barBox.y - (cardBox.y + cardBox.height)),
        across: Math.round(barBox.x + barBox.width / 2 - (cardBox.x + cardBox.width / 2)),
      };
    };
    await bar(page).evaluate((element) => Promise.all(element.getAnimations().map((entry) => entry.finished)));
    const under = await offset();
    expect(under).toEqual({ below: 6, across: 0 });
    // wheel over empty canvas, away from the bar, as a user pans
    await page.mouse.move(200, 650);
    for (let step = 0; step < 8; step += 1) await page.mouse.wheel(0, 40);
    await expect.poll(async () => (await bar(page).boundingBox())?.y).toBeGreaterThanOrEqual(16);
    for (let step = 0; step < 8; step += 1) await page.mouse.wheel(0, -40);
    await expect.poll(offset).toEqual(under);

    const button = bar(page).getByTestId('canvas-node-preset');
    const popover = page.getByTestId('canvas-node-preset-popover');
    await button.click();
    await popover.getByText('预设管理').waitFor({ timeout: 5_000 });
    // the open list is drawn on the page body and follows its button while the view pans
    const beside = async () => {
      const [from, list] = await Promise.all([button.boundingBox(), popover.boundingBox()]);
      return from && list && { x: Math.round(list.x - from.x), y: Math.round(list.y - from.y) };
    };
    const before = await beside();
    const top = (await button.boundingBox())!.y;
    await page.mouse.move(200, 650);
    for (let step = 0; step < 2; step += 1) await page.mouse.wheel(0, 40);
    await expect.poll(async () => (await button.boundingBox())?.y).toBeLessThan(top - 60);
    await expect.poll(beside).toEqual(before);
  });

  it('in a small window, a bar with no room below its card leaves the action bar of its card free to press', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 800, height: 600 });
    try {
      // img-b sits low in the window: its bar goes above it, where the card's header is
      await showBrowserView(page, { zoom: 1, centerX: -340, centerY: -125 });
      await card(page, 'img-b').waitFor({ state: 'visible' });
      // the last case's card keeps its bar, which the small window can put over img-b: a click on
      // the empty canvas, after the open list is closed, lets it go
      await page.keyboard.press('Escape');
      const empty = await page.evaluate(() => {
        const stage = document.querySelector('[data-testid="canvas-stage"]');
        for (let y = 100; y < innerHeight - 100; y += 20)
          for (let x = 100; x < innerWidth - 100; x += 20)
            if (document.elementFromPoint(x, y) === stage) return { x, y };
        return null;
      });
      await page.mouse.click(empty!.x, empty!.y);
      await bar(page).waitFor({ state: 'detached' });
      await selectCard(page, 'img-b');
      const button = card(page, 'img-b').getByTestId('canvas-node-download-image');
      // the button takes the pointer: nothing of the bar lies over it
      await expect
        .poll(
          () =>
            button.evaluate((element) => {
              const box = element.getBoundingClientRect();
              return element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
            }),
          { timeout: 10_000 },
        )
        .toBe(true);
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 });
    }
  });
});
