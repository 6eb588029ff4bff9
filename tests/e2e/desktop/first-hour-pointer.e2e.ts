// The first hour with the pointer in the real window: every press, drag, right click, double click
// and key goes through the X server as a user's would. Only the starting canvas of a case is set
// through the automation handle; what the case is about is done by hand.
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { steadyPoint } from '../harness/steady';
import { WORKBENCH, waitForWorkbenchVideo } from '../harness/workbench';
import { xinputFor, type Point, type XInput } from '../harness/xinput';
import { callWorkspace, marqueeCorners, readWorkspace, showView, waitForReading } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('first-hour pointer test');

const ACCOUNT = 'first-hour@example.com';
const PASSWORD = 'first-hour-pass';
const VIDEO = 'assets/videos/take.mp4';

const card = (id: string) => `[data-testid="canvas-node"][data-node-id="${id}"]`;

interface Placed {
  id: string;
  type: string;
  x: number;
  y: number;
}

const placesOf = async (app: DesktopApp): Promise<Placed[]> =>
  ((await readWorkspace(app))?.nodes ?? []).map(({ id, type, x, y }) => ({
    id,
    type: String(type),
    x: Number(x),
    y: Number(y),
  }));

/** A page point inside an element's box (a CSS selector or an XPath), by fractions of its width and height, once it has stopped moving. */
async function steadyPointIn(app: DesktopApp, selector: string, fx = 0.5, fy = 0.5): Promise<Point> {
  const pointOf = () =>
    app.driver.execute<Point | null>(
      `const [selector, fx, fy] = arguments;
       const el = selector.startsWith('/')
         ? document.evaluate(selector, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue
         : document.querySelector(selector);
       if (!el) return null;
       const r = el.getBoundingClientRect();
       if (r.width === 0 || r.height === 0) return null;
       return { x: r.left + r.width * fx, y: r.top + r.height * fy };`,
      [selector, fx, fy],
    );
  return steadyPoint(pointOf, `${selector} at rest`);
}

/** Adds a node of the type through the rail's add-node panel and answers its id. */
async function addFromRail(app: DesktopApp, input: XInput, type: string): Promise<string> {
  const before = new Set((await placesOf(app)).map((node) => node.id));
  const entry = `[data-testid="add-node-${type}"]`;
  await input.click(await steadyPointIn(app, '[data-testid="rail-add-node"]'));
  // the panel's list scrolls; the entry is brought into its view as the wheel would
  await waitFor(
    async () =>
      (await app.driver.execute<true | null>(
        'const el = document.querySelector(arguments[0]); if (!el) return undefined; el.scrollIntoView({ block: "nearest" }); return true;',
        [entry],
      )) ?? undefined,
    'the add-node panel',
  );
  await input.click(await steadyPointIn(app, entry));
  return waitFor(async () => (await placesOf(app)).find((node) => !before.has(node.id))?.id, `the new ${type} node`);
}

/**
 * Counts what the page has received of real input, so a case can wait until a move or key has
 * been handled before it checks that nothing happened.
 */
async function recordInput(app: DesktopApp): Promise<void> {
  await app.driver.execute(
    `if (!window.__firstHourInput) {
       const seen = { moves: 0, x: null, y: null, keys: [] };
       window.__firstHourInput = seen;
       window.addEventListener(
         'mousemove',
         (event) => {
           seen.moves += 1;
           seen.x = event.clientX;
           seen.y = event.clientY;
         },
         true,
       );
       window.addEventListener('keyup', (event) => seen.keys.push(event.key), true);
     }
     return null;`,
  );
}

const inputSeen = (app: DesktopApp) =>
  app.driver.execute<{ moves: number; x: number | null; y: number | null; keys: string[] }>(
    'return window.__firstHourInput',
  );

/** Moves the pointer and waits until the page has handled the move and drawn a frame after it. */
async function moveAndSettle(app: DesktopApp, input: XInput, to: Point): Promise<void> {
  const before = await inputSeen(app);
  await input.move(to);
  // the X server sends no motion when the pointer is already there
  const already = before.x === Math.round(to.x) && before.y === Math.round(to.y);
  if (!already)
    await waitFor(async () => ((await inputSeen(app)).moves > before.moves ? true : undefined), 'the move in the page');
  await app.driver.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));',
  );
}

const videoState = (app: DesktopApp, id: string) =>
  app.driver.execute<{ ready: boolean; paused: boolean } | null>(
    `const video = document.querySelector(arguments[0] + ' video');
     return video ? { ready: video.readyState >= 2, paused: video.paused } : null;`,
    [card(id)],
  );

describe.skipIf(!cloudPortFree)('the first hour with the pointer in the desktop window', () => {
  let fixtureDir: string;
  let app: DesktopApp;
  let input: XInput;
  let projectDir: string;

  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'first-hour-data' });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('first-hour-fixture');
    const launched = await suite.launchSignedIn();
    app = launched.app;
    input = await xinputFor(app);
    await recordInput(app);
    projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(launched.reading.projectId));
    const video = join(fixtureDir, 'take.mp4');
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-y'],
      ...['-f', 'lavfi', '-i', 'testsrc=duration=6:size=320x180:rate=25'],
      ...['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart'],
      video,
    ]);
    await mkdir(join(projectDir, 'assets', 'videos'), { recursive: true });
    await copyFile(video, join(projectDir, VIDEO));
  });
  afterAll(async () => {
    await app?.close().catch(() => undefined);
    if (fixtureDir) await removeDir(fixtureDir);
  });

  /** A point of the canvas, off the cards, where the pointer can wait. */
  const emptyCanvasPoint = () => steadyPointIn(app, '[data-canvas-stage]', 0.5, 0.9);

  /** A fresh canvas with one video node in the middle of the view, its picture loaded. */
  async function showVideoNode(id: string): Promise<void> {
    await callWorkspace(app, 'setNodes', [
      { id, type: 'video', x: 0, y: 0, width: 480, height: 270, content: VIDEO, name: '测试视频' },
    ]);
    await showView(app, { zoom: 1, centerX: 0, centerY: 0 });
    await waitFor(async () => ((await videoState(app, id))?.ready ? true : undefined), 'the video on the card', 20_000);
  }

  /** Marquee-selects the nodes at half size, drags them by the grip card and presses Ctrl+Z; answers the places after. */
  async function marqueeDragAndUndo(ids: string[], start: Placed[], grip: string): Promise<Placed[]> {
    // the small test window shows them with empty canvas around them at half size
    const middle = {
      x: (Math.min(...start.map((node) => node.x)) + Math.max(...start.map((node) => node.x))) / 2,
      y: (Math.min(...start.map((node) => node.y)) + Math.max(...start.map((node) => node.y))) / 2,
    };
    await showView(app, { zoom: 0.5, centerX: middle.x, centerY: middle.y });

    const corners = await marqueeCorners(app, ids);
    await input.drag(corners.from, corners.to);
    await waitFor(
      async () =>
        (await app.driver.execute<number>(
          'return window.__ZELK_CANVAS_AUTOMATION__.workspace().read().selectedNodeIds.length',
        )) === ids.length || undefined,
      'the nodes selected',
    );

    // the press lands on the grip card, away from its centre and its buttons
    const from = await steadyPointIn(app, card(grip), 0.2, 0.75);
    await input.drag(from, { x: from.x + 160, y: from.y + 90 });
    const moved = await waitForReading(app, 'the nodes moved', (reading) =>
      reading.nodes.every((node) => {
        const before = start.find((entry) => entry.id === node.id)!;
        return Number(node.x) !== before.x && Number(node.y) !== before.y;
      }),
    );
    expect(moved.nodes).toHaveLength(ids.length);

    await input.key('ctrl+z');
    return waitFor(async () => {
      const now = await placesOf(app);
      const settled = now.length !== ids.length || now.every((node, index) => node.x === start[index].x);
      return settled ? now : undefined;
    }, 'the undo');
  }

  it('a marquee over an audio, a video and an image node, a drag and Ctrl+Z keep all three where they were', async () => {
    const ids: string[] = [];
    for (const type of ['audio', 'video', 'image']) ids.push(await addFromRail(app, input, type));
    const start = await placesOf(app);
    expect(start.map((node) => node.type)).toEqual(['audio', 'video', 'image']);
    expect(await marqueeDragAndUndo(ids, start, ids[2])).toEqual(start);
  });

  it('two text cards, Ctrl+Z, Ctrl+Shift+Z, a marquee, a drag and Ctrl+Z keep both where they were', async () => {
    await callWorkspace(app, 'setNodes', []);
    await waitForReading(app, 'the empty canvas', (reading) => reading.nodes.length === 0);
    const ids = [await addFromRail(app, input, 'text'), await addFromRail(app, input, 'text')];
    const start = await placesOf(app);
    await input.key('ctrl+z');
    await waitFor(async () => ((await placesOf(app)).length === 1 ? true : undefined), 'the second card undone');
    await input.key('ctrl+shift+z');
    await waitFor(async () => ((await placesOf(app)).length === 2 ? true : undefined), 'the second card redone');
    expect(await placesOf(app)).toEqual(start);
    expect(await marqueeDragAndUndo(ids, start, ids[0])).toEqual(start);
  });

  it('a click on the play button, a right click and a second button leave no video card stuck to the pointer', async () => {
    const stays = async (what: string) =>
      expect(await placesOf(app), what).toEqual([{ id: 'vid', type: 'video', x: 0, y: 0 }]);

    // the pointer comes from the canvas and clicks where the play button shows up on hover:
    // the press reaches the video, the release the button that has just appeared under it
    await showVideoNode('vid');
    const middle = await steadyPointIn(app, card('vid'));
    await moveAndSettle(app, input, await emptyCanvasPoint());
    await input.click(middle);
    await input.click(middle, 'right');
    await input.key('Escape');
    await moveAndSettle(app, input, { x: middle.x + 200, y: middle.y + 120 });
    await moveAndSettle(app, input, { x: middle.x - 180, y: middle.y + 60 });
    await stays('after a click in the middle and a right click');

    // a right click in the middle of a drag ends it where the user had dragged the card to
    await showVideoNode('vid');
    const grip = await steadyPointIn(app, card('vid'), 0.2, 0.3);
    await input.down(grip);
    for (let step = 1; step <= 6; step += 1) await moveAndSettle(app, input, { x: grip.x + step * 10, y: grip.y });
    const dragged = await waitFor(async () => {
      const [node] = await placesOf(app);
      return node.x === 60 ? node : undefined;
    }, 'the card dragged by 60');
    await input.click({ x: grip.x + 60, y: grip.y }, 'right');
    await input.key('Escape');
    await moveAndSettle(app, input, { x: grip.x + 200, y: grip.y + 100 });
    await input.up();
    await moveAndSettle(app, input, { x: grip.x + 260, y: grip.y + 160 });
    expect(await placesOf(app)).toEqual([dragged]);
  });

  it('a double click in the middle of a video node opens its workbench and the trim editor, and leaves the card in place', async () => {
    await showVideoNode('vid-bench');
    const middle = await steadyPointIn(app, card('vid-bench'));
    await moveAndSettle(app, input, await emptyCanvasPoint());
    await input.doubleClick(middle);
    await waitFor(async () => ((await app.driver.hasXPath(WORKBENCH)) ? true : undefined), 'the workbench');
    await waitForWorkbenchVideo(app, 'the workbench video', 20_000);
    await input.click(await steadyPointIn(app, `${WORKBENCH}//button[normalize-space()='剪辑']`));
    await waitFor(
      async () =>
        (await app.driver.execute<boolean>('return !!document.querySelector(\'[data-testid="video-trim-editor"]\')'))
          ? true
          : undefined,
      'the trim editor',
    );
    await input.click(await steadyPointIn(app, `${WORKBENCH}//button[normalize-space()='关闭']`));
    await waitFor(async () => ((await app.driver.hasXPath(WORKBENCH)) ? undefined : true), 'the workbench to close');
    await moveAndSettle(app, input, { x: middle.x + 200, y: middle.y + 120 });
    expect(await placesOf(app)).toEqual([{ id: 'vid-bench', type: 'video', x: 0, y: 0 }]);
  });

  it('Ctrl+A on the canvas selects no text of the page', async () => {
    await callWorkspace(app, 'setNodes', [
      { id: 'words', type: 'text', x: 0, y: 0, content: '一段写在节点上的文字' },
      { id: 'more', type: 'text', x: 420, y: 0, content: '另一段文字' },
    ]);
    await showView(app, { zoom: 1, centerX: 200, centerY: 0 });
    const empty = await steadyPointIn(app, '[data-canvas-stage]', 0.5, 0.85);
    await input.click(empty);
    const keysBefore = (await inputSeen(app)).keys.length;
    await input.key('ctrl+a');
    await waitFor(
      async () => ((await inputSeen(app)).keys.slice(keysBefore).includes('a') ? true : undefined),
      'the key in the page',
    );
    expect(await app.driver.execute<string>('return String(window.getSelection())')).toBe('');
  });
});
