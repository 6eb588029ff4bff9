// Saving waits for the view to rest. A slow middle-button drag pans a 300-card canvas in Chromium,
// its frames further apart than the old save timers; the page records when the world layer moved
// and when the project's recovery copy (written at once by every save in a browser page) was
// written. No save may come while the view is still moving, and the view the drag ended on is
// saved once it rests.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DELAYS } from '../../../ui/foundation/clock';
import { accountScopedKey, registerThroughCard } from '../harness/account';
import { launchBrowserApp, seedBrowserCanvas, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const CARDS = Array.from({ length: 300 }, (_, index) => ({
  id: `card${index}`,
  type: 'text',
  x: (index % 20) * 360,
  y: Math.floor(index / 20) * 220,
  width: 320,
  height: 180,
  content: `第 ${index} 段`,
}));

/** Between two moves of the slow drag: later than the old 80 ms mirror and its 180 ms autosave. */
const MOVE_GAP_MS = 220;
const MOVES = 8;

declare global {
  interface Window {
    __saveWatch?: { moves: number[]; writes: number[] };
  }
}

/** Records, in page time, each move of the world layer and each write of the recovery copy. */
function watchSaves(page: Page, dataKey: string) {
  return page.evaluate((key) => {
    const watch = { moves: [] as number[], writes: [] as number[] };
    const layer = document.querySelector('[data-testid="canvas-world-layer"]')!;
    let transform = (layer as HTMLElement).style.transform;
    new MutationObserver(() => {
      const next = (layer as HTMLElement).style.transform;
      if (next !== transform) watch.moves.push(performance.now());
      transform = next;
    }).observe(layer, { attributes: true, attributeFilter: ['style'] });
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
      if (name === key) watch.writes.push(performance.now());
      setItem.call(this, name, value);
    };
    window.__saveWatch = watch;
  }, dataKey);
}

/** The recovery copy's view of the open project and the view the canvas shows. */
const views = (page: Page, dataKey: string) =>
  page.evaluate((key) => {
    const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read();
    const stored = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<string, { viewport?: unknown }>;
    return { shown: workspace.viewport, stored: stored[workspace.projectId ?? '']?.viewport };
  }, dataKey);

describe('autosave while the view moves, in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;

  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await app.page.setViewportSize({ width: 1280, height: 800 });
    await registerThroughCard(app.page, '13800138172', 'autosave-pass');
    await seedBrowserCanvas(app.page, CARDS, [], { zoom: 0.8, centerX: 1_000, centerY: 600 });
  }, 120_000);

  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('saves nothing during a slow drag and saves the view it ended on once it rests', async () => {
    const { page } = app;
    const dataKey = await accountScopedKey(page, 'project_data');
    await watchSaves(page, dataKey);
    // the seeded canvas has been saved with its view, and no write has come for a second since
    await page.waitForFunction(
      ({ key, quiet }) => {
        const view = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read().viewport;
        const stored = JSON.parse(localStorage.getItem(key) ?? '{}') as Record<string, { viewport?: object }>;
        const saved = Object.values(stored).some((entry) => JSON.stringify(entry.viewport) === JSON.stringify(view));
        const { writes } = window.__saveWatch!;
        return saved && performance.now() - (writes[writes.length - 1] ?? 0) > quiet;
      },
      { key: dataKey, quiet: 1_000 },
      { timeout: 30_000 },
    );
    const dragStart = await page.evaluate(() => performance.now());

    const stage = (await page.locator('[data-canvas-stage]').boundingBox())!;
    const start = { x: stage.x + stage.width * 0.7, y: stage.y + stage.height * 0.6 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down({ button: 'middle' });
    for (let move = 1; move <= MOVES; move += 1) {
      await page.mouse.move(start.x - move * 40, start.y - move * 20);
      // a slow hand: the next move comes after the old timers would have fired
      await page.evaluate((gap) => new Promise((done) => setTimeout(done, gap)), MOVE_GAP_MS);
    }
    await page.mouse.up({ button: 'middle' });

    await expect
      .poll(
        async () => {
          const { shown, stored } = await views(page, dataKey);
          return JSON.stringify(stored) === JSON.stringify(shown);
        },
        { timeout: 15_000 },
      )
      .toBe(true);
    const { moves, writes } = await page.evaluate(() => window.__saveWatch!);
    expect(moves.length).toBeGreaterThanOrEqual(MOVES);
    // each write came once the view had rested; the last one holds the view the drag ended on. The
    // rest is timed from the handler, the move seen here from the redraw after it, which a busy
    // machine delays: half the rest is the margin. A machine so busy that the page sees no move for
    // a whole rest may save between moves, which is the rule.
    const early = writes
      .filter((at) => at > dragStart)
      .map((at) => ({ at, sinceMove: at - Math.max(...moves.filter((move) => move <= at)) }))
      .filter(({ sinceMove }) => sinceMove < DELAYS.saveAfterViewRest / 2);
    expect(early).toEqual([]);
    expect(writes.length).toBeGreaterThan(0);
  }, 120_000);
});
