import { afterAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { readWorkspace, waitForReading } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

// The controls at the stage's bottom left, clicked as a user would in the real host: the driver
// only clicks what it finds on screen, where the page hit-tests it.
const cloudPortFree = await cloudPortFreeFor('stage controls test');

const ACCOUNT = 'stage-controls@example.com';
const PASSWORD = 'stage-controls-pass';
const ZOOM_IN = '[data-testid="canvas-toolbar"] [title="放大画布"]';
const FIT = '[data-testid="canvas-toolbar"] [title="适合屏幕"]';
const MINIMAP_TOGGLE = '[data-testid="canvas-toolbar"] [title="小地图"]';
const MINIMAP = '[data-testid="canvas-minimap"] canvas';

interface Placement {
  box: { left: number; top: number; right: number; bottom: number };
  window: { width: number; height: number };
  hitsItself: boolean;
}

/** Where the element is drawn, and whether a press at its centre reaches it. */
const placementOf = (app: DesktopApp, selector: string) =>
  app.driver.execute<Placement | null>(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const box = element.getBoundingClientRect();
     const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
     return {
       box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
       window: { width: innerWidth, height: innerHeight },
       hitsItself: !!hit && element.contains(hit),
     };`,
    [selector],
  );

async function expectOnScreen(app: DesktopApp, selector: string): Promise<Placement['box']> {
  const placement = await placementOf(app, selector);
  expect(placement, selector).not.toBeNull();
  const { box, window } = placement!;
  expect(box.right - box.left, selector).toBeGreaterThan(0);
  expect(box.left, selector).toBeGreaterThanOrEqual(0);
  expect(box.top, selector).toBeGreaterThanOrEqual(0);
  expect(box.right, selector).toBeLessThanOrEqual(window.width);
  expect(box.bottom, selector).toBeLessThanOrEqual(window.height);
  expect(placement!.hitsItself, selector).toBe(true);
  return box;
}

describe.skipIf(!cloudPortFree)('the stage controls on the desktop host', () => {
  let app: DesktopApp | undefined;
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    dataFolder: 'stage-controls-data',
  });
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  it('draws the zoom, fit and minimap controls inside the window and answers clicks on them', async () => {
    const launched = await suite.launchSignedIn();
    app = launched.app;
    const start = launched.reading;
    expect(start.viewport.zoom).toBe(1);

    await expectOnScreen(app, '[data-testid="canvas-toolbar"]');
    for (const selector of [ZOOM_IN, FIT, MINIMAP_TOGGLE]) await expectOnScreen(app, selector);

    // the controls slide in as the workspace opens: each is pressed once at rest
    await clickWhenSteady(app, ZOOM_IN);
    const zoomed = await waitForReading(app, 'the view zoomed in', (reading) => reading.viewport.zoom > 1);
    await clickWhenSteady(app, FIT);
    // an empty canvas fits back to the starting view
    await waitForReading(app, 'the view fitted', (reading) => reading.viewport.zoom < zoomed.viewport.zoom);

    await clickWhenSteady(app, MINIMAP_TOGGLE);
    await waitFor(async () => ((await placementOf(app!, MINIMAP)) ? true : undefined), 'the minimap');
    const map = await expectOnScreen(app, MINIMAP);
    // the toolbar keeps its place below the map, still on screen
    const toolbar = await expectOnScreen(app, '[data-testid="canvas-toolbar"]');
    expect(map.bottom).toBeLessThanOrEqual(toolbar.top);

    // an empty canvas's map shows the view at its middle: a press there keeps the view, a press
    // left of it moves the view left
    const before = (await readWorkspace(app))!.viewport;
    const middle = { x: (map.left + map.right) / 2, y: (map.top + map.bottom) / 2 };
    await app.driver.pointerDrag(middle, middle, { steps: 1 });
    // one map pixel covers several world units: allow a few
    const kept = (await readWorkspace(app))!.viewport;
    expect(Math.abs(kept.centerX - before.centerX)).toBeLessThan(20);
    expect(Math.abs(kept.centerY - before.centerY)).toBeLessThan(20);
    const left = { x: map.left + (map.right - map.left) / 4, y: middle.y };
    await app.driver.pointerDrag(left, left, { steps: 1 });
    const moved = await waitForReading(
      app,
      'the view moved left',
      (reading) => reading.viewport.centerX < before.centerX - 100,
    );
    expect(Math.abs(moved.viewport.centerY - before.centerY)).toBeLessThan(20);
  });
});
