// The stage draws only the cards near the view. Real wheel, Ctrl+wheel and middle-button input
// pans and zooms across 1,000 picture cards at several speeds; a monitor in the page checks every
// frame that each card meeting the view is displayed with its picture (a card may take at most two
// frames to appear), and after each step the whole view is checked once more.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir } from '../harness/processes';

const COLUMNS = 40;
const CARD_COUNT = 1_000;
const PICTURES = 8;

async function servePictures(dir: string) {
  const server = createServer(async (request, response) => {
    const name = (request.url ?? '').replace(/^\//, '');
    if (!/^p\d+\.png$/.test(name)) return void response.writeHead(404).end();
    response.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'max-age=3600' });
    response.end(await readFile(join(dir, name)));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise<void>((done) => server.close(() => done())) };
}

const cardGrid = (base: string) =>
  Array.from({ length: CARD_COUNT }, (_, index) => ({
    id: `card${index}`,
    type: 'image',
    x: (index % COLUMNS) * 360,
    y: Math.floor(index / COLUMNS) * 220,
    width: 320,
    height: 180,
    name: `p${index % PICTURES}`,
    content: `${base}/p${index % PICTURES}.png`,
  }));

/**
 * Installs the frame monitor: every animation frame it reads the view the world layer draws and
 * counts, per card meeting the stage, the frames in a row it was not displayed with a loaded picture.
 */
function installMonitor(page: Page) {
  return page.evaluate(() => {
    const stage = document.querySelector<HTMLElement>('[data-canvas-stage]')!;
    const layer = document.querySelector<HTMLElement>('[data-testid="canvas-world-layer"]')!;
    const nodes = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read().nodes as unknown as Array<{
      id: string;
      x: number;
      y: number;
      width: number;
      height: number;
    }>;
    const cards = new Map<string, HTMLElement>();
    for (const element of document.querySelectorAll<HTMLElement>('[data-testid="canvas-node"]')) {
      cards.set(element.dataset.nodeId!, element);
    }
    const misses = new Map<string, number>();
    const state = { frames: 0, worst: 0, worstCard: '', running: true, checked: 0 };
    const viewOf = () => {
      const match = /translate\(([-\d.e]+)px, ([-\d.e]+)px\) scale\(([-\d.e]+)\)/.exec(layer.style.transform);
      return match ? { x: Number(match[1]), y: Number(match[2]), zoom: Number(match[3]) } : null;
    };
    const shows = (element: HTMLElement | undefined) => {
      if (!element || element.getClientRects().length === 0) return false;
      const picture = element.querySelector('img');
      return !!picture && picture.complete && picture.naturalWidth > 0 && picture.getClientRects().length > 0;
    };
    /** The cards meeting the stage that are not shown, for the view drawn now. */
    const missing = () => {
      const view = viewOf();
      if (!view) return [];
      const width = stage.clientWidth;
      const height = stage.clientHeight;
      const out: string[] = [];
      for (const node of nodes) {
        const left = (node.x - node.width / 2) * view.zoom + view.x;
        const top = (node.y - node.height / 2) * view.zoom + view.y;
        const right = left + node.width * view.zoom;
        const bottom = top + node.height * view.zoom;
        if (right < 0 || bottom < 0 || left > width || top > height) continue;
        state.checked += 1;
        if (!shows(cards.get(node.id))) out.push(node.id);
      }
      return out;
    };
    const frame = () => {
      if (!state.running) return;
      state.frames += 1;
      const now = new Set(missing());
      for (const id of [...misses.keys()]) if (!now.has(id)) misses.delete(id);
      for (const id of now) {
        const count = (misses.get(id) ?? 0) + 1;
        misses.set(id, count);
        if (count > state.worst) [state.worst, state.worstCard] = [count, id];
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const handle = {
      state,
      missing,
      displayedCount: () => [...cards.values()].filter((element) => element.getClientRects().length > 0).length,
      isDisplayed: (id: string) => (cards.get(id)?.getClientRects().length ?? 0) > 0,
      stop: () => void (state.running = false),
    };
    window.__cullingMonitor = handle;
  });
}

type Monitor = {
  state: { frames: number; worst: number; worstCard: string; checked: number };
  missing(): string[];
  displayedCount(): number;
  isDisplayed(id: string): boolean;
};
declare global {
  interface Window {
    __cullingMonitor?: Monitor;
  }
}

const missingCards = (page: Page) => page.evaluate(() => window.__cullingMonitor!.missing());
const displayedCount = (page: Page) => page.evaluate(() => window.__cullingMonitor!.displayedCount());
const isDisplayed = (page: Page, id: string) => page.evaluate((card) => window.__cullingMonitor!.isDisplayed(card), id);
const monitorState = (page: Page) => page.evaluate(() => ({ ...window.__cullingMonitor!.state }));

const twoFrames = (page: Page) =>
  page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/** After a step and two frames, every card meeting the stage is shown. */
async function expectViewComplete(page: Page, step: string) {
  await twoFrames(page);
  expect({ step, missing: await missingCards(page) }).toEqual({ step, missing: [] });
}

describe('view culling in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let pictureDir: string;
  let pictures: { url: string; close(): Promise<void> };
  let stageCentre: { x: number; y: number };

  beforeAll(async () => {
    pictureDir = await makeTempDir('culling-pictures');
    for (let index = 0; index < PICTURES; index += 1) {
      const colour = ((index * 0x3a5f17) & 0xffffff).toString(16).padStart(6, '0');
      execFileSync('ffmpeg', [
        '-loglevel',
        'error',
        '-f',
        'lavfi',
        '-i',
        `color=c=0x${colour}:s=160x90`,
        '-frames:v',
        '1',
        join(pictureDir, `p${index}.png`),
      ]);
    }
    pictures = await servePictures(pictureDir);
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await app.page.setViewportSize({ width: 1280, height: 800 });
    await registerThroughCard(app.page, '13800138171', 'culling-pass');
    await app.page.waitForFunction(() => !!window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId);
    await app.page.evaluate((nodes) => {
      const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
      workspace.setNodes(nodes as never);
    }, cardGrid(pictures.url));
    await showBrowserView(app.page, { zoom: 0.6, centerX: 600, centerY: 400 });
    // every picture has loaded, hidden cards' too: a missing card is then culling's fault alone
    await app.page.waitForFunction(
      (count) =>
        [...document.querySelectorAll<HTMLImageElement>('[data-testid="canvas-node"] img')].filter(
          (image) => image.complete && image.naturalWidth > 0,
        ).length >= count,
      CARD_COUNT,
      { timeout: 60_000 },
    );
    const stage = (await app.page.locator('[data-canvas-stage]').boundingBox())!;
    stageCentre = { x: stage.x + stage.width / 2, y: stage.y + stage.height / 2 };
    await installMonitor(app.page);
  }, 120_000);

  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    await pictures?.close();
    if (pictureDir) await removeDir(pictureDir);
  });

  it('shows every card in view while wheel pans, zooms and middle-button drags run at any speed', async () => {
    const { page } = app;
    await expectViewComplete(page, 'start');
    // far cards are really left out, or the checks below would prove nothing
    expect(await displayedCount(page)).toBeLessThan(CARD_COUNT / 2);

    await page.mouse.move(stageCentre.x, stageCentre.y);
    // wheel pans: a pixel-ish step, a screenful per event, several screens per event
    for (const [delta, events] of [
      [24, 30],
      [600, 12],
      [2_400, 6],
    ] as const) {
      for (let index = 0; index < events; index += 1) await page.mouse.wheel(delta, delta / 3);
      await expectViewComplete(page, `wheel pan by ${delta}`);
      for (let index = 0; index < events; index += 1) await page.mouse.wheel(-delta, -delta / 4);
      await expectViewComplete(page, `wheel pan back by ${delta}`);
    }

    // Ctrl+wheel zooms out to the whole grid and back in, slowly and in big steps
    await page.keyboard.down('Control');
    for (const [delta, events] of [
      [60, 20],
      [400, 6],
    ] as const) {
      for (let index = 0; index < events; index += 1) await page.mouse.wheel(0, delta);
      await expectViewComplete(page, `zoom out by ${delta}`);
      for (let index = 0; index < events; index += 1) await page.mouse.wheel(0, -delta);
      await expectViewComplete(page, `zoom in by ${delta}`);
    }
    await page.keyboard.up('Control');

    // middle-button drags across the stage: many small moves, then a throw in two moves
    for (const steps of [40, 2]) {
      await page.mouse.move(stageCentre.x + 500, stageCentre.y + 300);
      await page.mouse.down({ button: 'middle' });
      await page.mouse.move(stageCentre.x - 500, stageCentre.y - 300, { steps });
      await page.mouse.up({ button: 'middle' });
      await expectViewComplete(page, `middle drag in ${steps} moves`);
    }

    // at every frame: no card meeting the view went undrawn for more than two frames in a row
    const { frames, worst, worstCard, checked } = await monitorState(page);
    expect(frames).toBeGreaterThan(20);
    expect(checked).toBeGreaterThan(0);
    expect(worst, `card ${worstCard} missed ${worst} frames in a row`).toBeLessThanOrEqual(2);
  }, 180_000);

  it('draws the cards of a moving view into shared compositor layers, not one layer each', async () => {
    const { page } = app;
    await showBrowserView(page, { zoom: 0.45, centerX: 2_000, centerY: 1_200 });
    await twoFrames(page);
    const displayed = await displayedCount(page);
    // enough cards on screen that a layer per card would stand out from the page's own few
    expect(displayed).toBeGreaterThan(60);

    const cdp = await page.context().newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', {
      nodeId: root.nodeId,
      selector: '[data-testid="canvas-world-layer"]',
    });
    const { node: world } = await cdp.send('DOM.describeNode', { nodeId });
    // a layer tree counts only when it was built while the view moved: the world layer is then a
    // compositor layer of its own
    const moving: number[] = [];
    cdp.on('LayerTree.layerTreeDidChange', ({ layers }) => {
      if (layers?.some((layer) => layer.backendNodeId === world.backendNodeId)) moving.push(layers.length);
    });
    await cdp.send('LayerTree.enable');
    await page.mouse.move(stageCentre.x, stageCentre.y);
    for (let step = 0; step < 400 && moving.length < 5; step += 1) {
      await page.mouse.wheel(step % 40 < 20 ? 6 : -6, 0);
    }
    await cdp.send('LayerTree.disable');
    await cdp.detach();
    expect(moving.length).toBeGreaterThan(0);
    expect({ displayed, layers: Math.max(...moving) }).toEqual({
      displayed,
      layers: expect.toSatisfy((count: number) => count < displayed / 3),
    });
  }, 120_000);

  /** Pans the view by whole screens with the wheel, the pointer at the stage's centre. */
  async function panAway(page: Page, screens: number) {
    await page.mouse.move(stageCentre.x, stageCentre.y);
    for (let index = 0; index < screens; index += 1) await page.mouse.wheel(1_400, 0);
    await twoFrames(page);
  }

  const cardCentre = async (page: Page, id: string) => {
    const box = (await page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`).boundingBox())!;
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };

  async function showCardAtCentre(page: Page, index: number) {
    await showBrowserView(page, {
      zoom: 1,
      centerX: (index % COLUMNS) * 360,
      centerY: Math.floor(index / COLUMNS) * 220,
    });
    await twoFrames(page);
  }

  it('keeps a dragged card, an open note and an open workbench drawn far from the view', async () => {
    const { page } = app;

    // a drag: the card follows the pointer while the wheel pans the view away under it
    await showCardAtCentre(page, 205);
    const grip = await cardCentre(page, 'card205');
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    await page.mouse.move(grip.x + 30, grip.y + 20, { steps: 4 });
    await panAway(page, 8);
    expect(await isDisplayed(page, 'card205')).toBe(true);
    await page.mouse.up();

    // an open note outlives the selection and the view
    await showCardAtCentre(page, 410);
    const noted = await cardCentre(page, 'card410');
    await page.mouse.click(noted.x, noted.y);
    await page.locator('[data-node-id="card410"] [data-testid="canvas-node-note-image"]').click();
    await page.locator('[data-node-note-root][data-node-id="card410"]').waitFor();
    // a click in the gap to the next card clears the selection
    await page.mouse.click(noted.x + 180, noted.y);
    await expect
      .poll(() => page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read().selectedNodeIds))
      .toEqual([]);
    await panAway(page, 8);
    expect(await isDisplayed(page, 'card410')).toBe(true);
    // a card that merely was in view is let go
    expect(await isDisplayed(page, 'card411')).toBe(false);

    // the media workbench opens from a double click on the picture and keeps its card while open
    await showCardAtCentre(page, 615);
    const opened = await cardCentre(page, 'card615');
    // as the desktop harness does: a double click that lands while the card takes its selection may
    // count as two single presses, so it is tried again until the workbench is open
    for (let attempt = 0; attempt < 3; attempt += 1) {
      await page.mouse.dblclick(opened.x - 40 * attempt, opened.y - 20 * attempt);
      const open = await page
        .locator('[data-media-workbench-root]')
        .waitFor({ timeout: 2_000 })
        .then(() => true)
        .catch(() => false);
      if (open) break;
    }
    await page.locator('[data-media-workbench-root]').waitFor();
    await showBrowserView(page, { zoom: 1, centerX: -40_000, centerY: -40_000 });
    await twoFrames(page);
    expect(await isDisplayed(page, 'card615')).toBe(true);
  }, 120_000);
});
