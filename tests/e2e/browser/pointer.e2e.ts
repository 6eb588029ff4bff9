import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, showBrowserView, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

interface Reading {
  nodes: Array<{ id: string; x: number; y: number }>;
  edges: Array<{ source: string; target: string }>;
  zoom: number;
}

const read = (page: Page) =>
  page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read() as unknown as Reading);

const cardBox = async (page: Page, id: string) => {
  const box = await page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`).boundingBox();
  if (!box) throw new Error(`card ${id} is not laid out`);
  return box;
};

async function mouseDrag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.mouse.up();
}

describe('pointer interaction in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await app.page.setViewportSize({ width: 1400, height: 900 });
    await registerThroughCard(app.page, '13800138061', 'pointer-pass');
    await app.page.waitForFunction(() => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId);
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('marquees two cards, drags them onto a neighbour line, and connects them by the handle', async () => {
    const { page } = app;
    // a and b side by side; c to their right, 3 units lower than they will land
    await page.evaluate(() =>
      window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.setNodes([
        { id: 'a', type: 'text', x: 0, y: 0, content: 'a' },
        { id: 'b', type: 'text', x: 400, y: 0, content: 'b' },
        { id: 'c', type: 'text', x: 900, y: 300, content: 'c' },
      ]),
    );
    const a = await cardBox(page, 'a');
    const b = await cardBox(page, 'b');
    const { zoom } = await read(page);

    // a marquee from above-left of a to inside b
    await mouseDrag(page, { x: a.x - 30, y: a.y - 30 }, { x: b.x + 20, y: b.y + 20 });
    await page.getByTestId('canvas-selection-frame').waitFor();

    // dragging a drags the selection; 297 units down lands 3 units from c's centre line
    const grip = { x: a.x + a.width / 2, y: a.y + a.height / 2 };
    await mouseDrag(page, grip, { x: grip.x, y: grip.y + 297 * zoom });
    const moved = await read(page);
    const position = (id: string) => moved.nodes.find((node) => node.id === id)!;
    expect([position('a').x, position('a').y, position('b').x, position('b').y]).toEqual([0, 300, 400, 300]);

    // a click on the emptied canvas above clears the selection, a click on a selects it alone: its handles show
    const movedA = await cardBox(page, 'a');
    await page.mouse.click(movedA.x + movedA.width / 2, movedA.y - 120);
    await page.mouse.click(movedA.x + movedA.width / 2, movedA.y + movedA.height / 2);
    const handle = page.locator('[data-node-id="a"] [data-testid="canvas-node-handle-right"]');
    await expect.poll(() => handle.evaluate((element) => getComputedStyle(element.parentElement!).opacity)).toBe('1');
    const handleBox = (await handle.boundingBox())!;
    const movedB = await cardBox(page, 'b');
    await mouseDrag(
      page,
      { x: handleBox.x + handleBox.width / 2, y: handleBox.y + handleBox.height / 2 },
      { x: movedB.x + movedB.width / 2, y: movedB.y + movedB.height / 2 },
    );
    expect((await read(page)).edges.map((edge) => [edge.source, edge.target])).toEqual([['a', 'b']]);
  });

  it('typing at the end of a text card that runs past the window edge leaves every card where the view puts it', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 1280, height: 720 });
    try {
      await page.evaluate(() =>
        window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.setNodes([
          { id: 'near', type: 'text', x: -300, y: 0, content: 'near' },
          { id: 'long', type: 'text', x: 560, y: 250, width: 300, height: 200, content: '海边' },
        ]),
      );
      await showBrowserView(page, { zoom: 1, centerX: 0, centerY: 0 });
      const before = await cardBox(page, 'near');
      const long = await cardBox(page, 'long');
      expect(long.x + long.width).toBeGreaterThan(1280);
      // the part of the card inside the window, near its right edge
      await page.mouse.dblclick(1230, long.y + long.height - 30);
      const editor = page.locator('textarea[data-node-id="long"]');
      await expect
        .poll(() =>
          editor.evaluate((element: HTMLTextAreaElement) => element === document.activeElement && !element.readOnly),
        )
        .toBe(true);
      await page.keyboard.press('Control+End');
      // the caret runs along its line past the window's edge before it wraps
      await page.keyboard.type('日落时分的灯塔和远处的帆船慢慢靠岸了');
      await expect
        .poll(async () => (await read(page)).nodes.find((node) => node.id === 'long'))
        .toMatchObject({
          content: '海边日落时分的灯塔和远处的帆船慢慢靠岸了',
        });
      expect(await cardBox(page, 'near')).toEqual(before);
      expect((await cardBox(page, 'long')).x).toBe(long.x);
    } finally {
      await page.setViewportSize({ width: 1400, height: 900 });
    }
  });
});
