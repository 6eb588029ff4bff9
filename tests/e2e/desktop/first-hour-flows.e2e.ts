// A new user's first hour in the real window, by hand: pointer and keys through the X server, not
// WebDriver's synthetic events. A picture turned in the media workbench comes back from its
// "编辑前" history item; a prompt typed fast and sent at once reaches the stand-in whole; the
// portable export of a project with a generated picture that is not saved says why.
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { recordedRequests } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { clickByHand, steadyHitPoint, steadyPoint } from '../harness/steady';
import { WORKBENCH } from '../harness/workbench';
import { callWorkspace, readWorkspace, showView, waitForReading, waitForWorkspace } from '../harness/workspace';
import { xinputFor, type Point, type XInput } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('first-hour flows');

const ACCOUNT = 'first-hour@example.com';
const PASSWORD = 'first-hour-pass';
const byId = (id: string) => `[data-testid="canvas-node"][data-node-id="${id}"]`;

/** The page point of an element's centre found by XPath (entries known by their text). */
function centreOfXPath(app: DesktopApp, expression: string): Promise<Point | null> {
  return app.driver.execute<Point | null>(
    `const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
    [expression],
  );
}

/** The natural size of the picture a card shows, once it has loaded. */
function shownPicture(app: DesktopApp, id: string, what: string): Promise<[number, number]> {
  return waitFor(
    async () =>
      (await app.driver.execute<[number, number] | null>(
        `const img = document.querySelector(arguments[0] + ' img');
         return img && img.complete && img.naturalWidth > 0 ? [img.naturalWidth, img.naturalHeight] : null;`,
        [byId(id)],
      )) ?? undefined,
    what,
    20_000,
  );
}

/** A point on the card away from its centre (a video's play button sits there). */
async function pointOnCard(app: DesktopApp, id: string): Promise<Point> {
  return steadyPoint(
    () =>
      app.driver.execute<Point | null>(
        `const card = document.querySelector(arguments[0]);
         if (!card) return null;
         const box = card.getBoundingClientRect();
         const point = { x: box.left + box.width * 0.25, y: box.top + box.height * 0.3 };
         return point.x > 80 && point.y > 0 && point.x < innerWidth && point.y < innerHeight ? point : null;`,
        [byId(id)],
      ),
    `a point on ${id}`,
  );
}

/** Gives the window the whole screen of the X server, as a user enlarging it does, and waits for the page to follow. */
async function resizeWindow(app: DesktopApp, width: number, height: number): Promise<void> {
  execFileSync('xdotool', ['search', '--name', 'Zelk 2.9.2', 'windowsize', String(width), String(height)], {
    env: { ...process.env, DISPLAY: app.display },
  });
  await waitFor(
    async () =>
      (await app.driver.execute<boolean>('return innerWidth === arguments[0] && innerHeight === arguments[1]', [
        width,
        height,
      ]))
        ? true
        : undefined,
    'the page to take the new window size',
  );
}

/** Double-clicks the card until its workbench is open (as the harness does with WebDriver's pointer). */
async function openWorkbenchByHand(app: DesktopApp, input: XInput, id: string): Promise<void> {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await input.doubleClick(await pointOnCard(app, id));
    const opened = await waitFor(
      async () => ((await app.driver.hasXPath(WORKBENCH)) ? true : undefined),
      'the workbench',
      3_000,
    ).catch(() => false);
    if (opened) return;
  }
  throw new Error('the media workbench did not open');
}

function makePicture(dir: string, name: string, size: string): string {
  const path = join(dir, name);
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `testsrc=size=${size}`,
    '-frames:v',
    '1',
    path,
  ]);
  return path;
}

describe.skipIf(!cloudPortFree)('the first hour in the desktop window, by hand', () => {
  let fixtureDir: string;
  let app: DesktopApp;
  let input: XInput;
  let projectId: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, instantJobs: true });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('first-hour-fixture');
    ({ app } = await suite.launchSignedIn());
    projectId = String((await waitForWorkspace(app)).projectId);
    await resizeWindow(app, 1280, 800);
    input = await xinputFor(app);
  });
  afterAll(async () => {
    await app?.close().catch(() => undefined);
    if (fixtureDir) await removeDir(fixtureDir);
  });

  it('after a turn, a pen stroke, a square crop and "保存为新节点", the first "编辑前" item brings the original back', async () => {
    const projectDir = join(app.dataHome, 'com.zelk.studio', 'workspace', projectId);
    await mkdir(join(projectDir, 'assets', 'images'), { recursive: true });
    execFileSync('cp', [makePicture(fixtureDir, 'a.png', '400x300'), join(projectDir, 'assets', 'images', 'a.png')]);
    execFileSync('cp', [makePicture(fixtureDir, 'b.png', '320x240'), join(projectDir, 'assets', 'images', 'b.png')]);
    await callWorkspace(app, 'setNodes', [
      { id: 'pic', type: 'image', x: 0, y: 0, width: 400, height: 300, content: 'assets/images/a.png', name: '原图' },
      { id: 'other', type: 'image', x: 480, y: 0, width: 320, height: 240, content: 'assets/images/b.png' },
    ]);
    await showView(app, { zoom: 0.6, centerX: 400, centerY: 150 });
    expect(await shownPicture(app, 'pic', 'the picture')).toEqual([400, 300]);
    const contentOf = async (id: string) =>
      String((await readWorkspace(app))?.nodes.find((node) => node.id === id)?.content ?? '');

    await openWorkbenchByHand(app, input, 'pic');
    const button = (label: string) => `${WORKBENCH}//button[normalize-space()='${label}']`;
    await clickByHand(app, input, button('右转'));
    await waitFor(async () => ((await contentOf('pic')) !== 'assets/images/a.png' ? true : undefined), 'the turn');

    await clickByHand(app, input, button('画笔'));
    const surface = await steadyHitPoint(app, '[data-testid="media-workbench-draw-surface"]', 'the drawing surface');
    await input.drag({ x: surface.x - 60, y: surface.y }, { x: surface.x + 60, y: surface.y });
    const turned = await contentOf('pic');
    await clickByHand(app, input, button('裁切'));
    await clickByHand(app, input, button('1:1'));
    await clickByHand(app, input, button('应用裁切'));
    await waitFor(async () => ((await contentOf('pic')) !== turned ? true : undefined), 'the crop');
    await clickByHand(app, input, button('保存为新节点'));
    await waitForReading(app, 'the new node of the edit', (reading) => reading.nodes.length === 3);
    await clickByHand(app, input, button('关闭'));
    await waitFor(async () => ((await app.driver.hasXPath(WORKBENCH)) ? undefined : true), 'the workbench to close');
    expect(await shownPicture(app, 'pic', 'the cropped picture')).toEqual([300, 300]);

    // the rail's popup can open as a thin strip here; its "all history" button opens the browser
    await clickByHand(app, input, 'button[title="历史记录"]');
    await clickByHand(app, input, '[data-testid="history-popup"] button[aria-label="打开全部历史记录"]');
    // newest first: the last "编辑前" item is the picture before the first edit
    const firstBefore = await waitFor(
      async () =>
        (await app.driver.execute<string | null>(
          `const items = [...document.querySelectorAll('[data-testid="history-browser"] [data-history-id$="_before"]')];
           return items.length === 2 ? items[1].dataset.historyId : undefined;`,
        )) ?? undefined,
      'both "编辑前" items',
    );
    const item = `[data-testid="history-browser"] [data-history-id="${firstBefore}"]`;
    await input.move(await steadyHitPoint(app, item, 'the first "编辑前" item'));
    await clickByHand(app, input, `${item} button[aria-label="将 原图 · 编辑前 加入画布"]`);
    const restored = await waitForReading(
      app,
      'the history item on the canvas',
      (reading) => reading.nodes.length === 4,
    );
    const added = restored.nodes.at(-1)!;
    expect(await shownPicture(app, added.id, 'the original picture back on the canvas')).toEqual([400, 300]);
    expect(restored.nodes.find((node) => node.id === 'other')!.content).toBe('assets/images/b.png');
    expect(await shownPicture(app, 'other', 'the other picture')).toEqual([320, 240]);
    await clickByHand(app, input, '[data-testid="history-browser"] button[aria-label="关闭全部历史记录"]');
  });

  const PROMPT =
    'a lighthouse on a basalt cliff at dusk, waves breaking below, warm lamp light, seabirds, long exposure, film grain 35mm';

  // The click reaches the page ahead of key presses the window still queues: the request must wait
  // for them, and they must still land in the prompt, not on the button pressed.
  it(
    'a prompt typed fast with 200 cards on the canvas and sent at once reaches the stand-in whole',
    { timeout: 150_000 },
    async () => {
      const cards = Array.from({ length: 200 }, (_, index) => ({
        id: `t${index}`,
        type: 'text',
        x: (index % 20) * 420 - 4200,
        y: Math.floor(index / 20) * 300 + 400,
        width: 360,
        height: 220,
        content: `第 ${index} 段文字`,
      }));
      await callWorkspace(app, 'setNodes', [
        ...cards,
        { id: 'gen', type: 'image', x: 0, y: 0, width: 400, height: 300, name: '灯塔' },
      ]);
      await showView(app, { zoom: 0.5, centerX: 200, centerY: 400 });
      await input.click(await pointOnCard(app, 'gen'));
      const editor = `${byId('gen')} [data-testid="canvas-node-prompt-input"]`;
      await clickByHand(app, input, editor);
      const generate = await steadyHitPoint(
        app,
        `${byId('gen')} [data-testid="canvas-node-generate"]`,
        'the Generate button',
      );
      await input.type(PROMPT, 4);
      await input.click(generate);

      const [sent] = await waitFor(
        async () => {
          const found = await recordedRequests(suite.cloud, '/api/ai/images/generations');
          return found.length > 0 ? found : undefined;
        },
        'the generation request',
        // it leaves once the page has handled every key typed before the press: on a busy machine
        // these come one by one for many seconds after the click
        90_000,
      );
      expect((sent.body as { prompt?: string }).prompt).toBe(PROMPT);
      await waitFor(async () => {
        const node = (await readWorkspace(app))?.nodes.find((candidate) => candidate.id === 'gen');
        return node?.generationStatus === 'success' ? true : undefined;
      }, 'the generated picture');
    },
  );

  it('"保存完整工程文件夹" on a project with a generated picture not yet saved shows why, after real clicks', async () => {
    await callWorkspace(app, 'setNodes', [
      { id: 'made', type: 'image', x: 0, y: 0, width: 400, height: 300, name: '海报', promptText: '海边的日落' },
    ]);
    await showView(app, { zoom: 0.6, centerX: 0, centerY: 100 });
    await input.click(await pointOnCard(app, 'made'));
    await clickByHand(app, input, `${byId('made')} [data-testid="canvas-node-generate"]`);
    // the picture stays an address of the service until it is imported into the project
    const made = await waitFor(async () => {
      const node = (await readWorkspace(app))?.nodes.find((candidate) => candidate.id === 'made');
      return node?.generationStatus === 'success' ? String(node.content) : undefined;
    }, 'the generated picture');
    expect(made).toMatch(/^https?:/);

    await clickByHand(app, input, '[data-testid="rail-account"]');
    const settings = `//*[@data-testid="zelk-menu"]//button[.//span[normalize-space(.)="保存设置"]]`;
    const entry = `//*[@data-testid="zelk-menu"]//button[normalize-space(.)="保存完整工程文件夹"]`;
    await waitFor(async () => ((await centreOfXPath(app, settings)) ? true : undefined), 'the account menu');
    if (!(await centreOfXPath(app, entry))) await clickByHand(app, input, settings);
    await clickByHand(app, input, entry);
    const shown = await waitFor(
      async () =>
        (await app.driver.execute<string | null>(
          `const toast = document.querySelector('[data-testid="toast"]');
           if (!toast || !toast.textContent.includes('尚未保存到当前工程')) return undefined;
           const box = toast.getBoundingClientRect();
           const style = getComputedStyle(toast);
           const inView = box.width > 0 && box.top >= 0 && box.bottom <= innerHeight;
           return inView && style.visibility === 'visible' && Number(style.opacity) > 0 ? toast.textContent : undefined;`,
        )) ?? undefined,
      'the message of the refused export',
      10_000,
    );
    expect(shown).toContain('素材');
  });
});
