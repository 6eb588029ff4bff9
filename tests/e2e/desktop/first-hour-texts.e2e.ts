import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { runTool, waitFor } from '../harness/processes';
import { clickByHand, steadyHitPoint } from '../harness/steady';
import { callWorkspace, openStoryboardByHand, readWorkspace, showView } from '../harness/workspace';
import { xinputFor, type XInput } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

// What a new user meets in the window's texts and panels, driven with the pointer and keyboard
// through the X server: the .zelk save panel and its outcome, opening a .zelk, the storyboard's
// colour swatch. The panels are the host's own file choosers, not scripted answers.
const cloudPortFree = await cloudPortFreeFor('first-hour texts test');

const ACCOUNT = 'texts@example.com';
const PASSWORD = 'texts-pass';

const text = (app: DesktopApp, selector: string) =>
  app.driver.execute<string | null>('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);

async function shows(app: DesktopApp, selector: string, expected: string, what: string): Promise<void> {
  await waitFor(async () => ((await text(app, selector)) === expected ? true : undefined), what, 20_000, 25);
}

/** Clicks one entry of the account menu's save settings, opening the menu and the section as needed. */
async function clickMenuEntry(app: DesktopApp, input: XInput, label: string): Promise<void> {
  const entry = (name: string) => `//*[@data-testid="zelk-menu"]//button[contains(normalize-space(.), "${name}")]`;
  if (!(await app.driver.hasXPath(entry('保存设置')))) await clickByHand(app, input, '[data-testid="rail-account"]');
  await steadyHitPoint(app, entry('保存设置'));
  if (!(await app.driver.hasXPath(entry(label)))) await clickByHand(app, input, entry('保存设置'));
  await clickByHand(app, input, entry(label));
}

/**
 * The X window of a file chooser, by its title, once it is on screen and focused so that keys reach
 * it: a window found before it is mapped cannot take the focus.
 */
async function fileChooser(app: DesktopApp, title: string): Promise<string> {
  const env = { ...process.env, DISPLAY: app.display };
  return waitFor(
    async () => {
      const found = await runTool('xdotool', ['search', '--onlyvisible', '--name', title], { env }).catch(() => ({
        stdout: '',
      }));
      const id = found.stdout.trim().split('\n').filter(Boolean).at(-1);
      if (!id) return undefined;
      // --sync waits until the focus has arrived; bounded, so a refusal is tried again
      await runTool('xdotool', ['windowfocus', '--sync', id], { env, timeLimitMs: 5_000 });
      return id;
    },
    `the panel "${title}" on screen with the focus`,
    20_000,
  );
}

const chooserGone = (app: DesktopApp, title: string, timeoutMs?: number) =>
  waitFor(
    async () => {
      const env = { ...process.env, DISPLAY: app.display };
      const found = await runTool('xdotool', ['search', '--onlyvisible', '--name', title], { env }).catch(() => ({
        stdout: '',
      }));
      return found.stdout.trim() === '' ? true : undefined;
    },
    `the panel "${title}" to close`,
    timeoutMs,
  );

/**
 * Presses Enter until the panel closes: while the location field still completes the typed path,
 * the first Enter may only take the completion.
 */
async function confirmChooser(app: DesktopApp, input: XInput, title: string): Promise<void> {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await input.key('Return');
    try {
      await chooserGone(app, title, 3_000);
      return;
    } catch {
      // still open: the Enter went to the completion
    }
  }
  await chooserGone(app, title);
}

async function resizeWindow(app: DesktopApp, width: number, height: number): Promise<void> {
  const env = { ...process.env, DISPLAY: app.display };
  await runTool('xdotool', ['search', '--name', 'Zelk 2.9.2', 'windowsize', '%@', String(width), String(height)], {
    env,
  });
}

const exists = (path: string) =>
  stat(path).then(
    () => true,
    () => false,
  );

describe.skipIf(!cloudPortFree)('first-hour texts and panels in the desktop window', () => {
  let app: DesktopApp;
  let input: XInput;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } });
  beforeAll(async () => {
    ({ app } = await suite.launchSignedIn());
    input = await xinputFor(app);
  }, 120_000);
  afterAll(async () => {
    await app?.close();
  });

  it('saves a .zelk from the home folder under the shown name, then under a new name that the project takes', async () => {
    await callWorkspace(app, 'setNodes', [{ id: 'note', type: 'text', x: 0, y: 0, content: 'first hour' }]);
    await shows(app, '[data-testid="project-name"]', '未命名项目', 'the untitled project name');

    // the offered name in the offered folder, accepted as it stands
    await clickMenuEntry(app, input, '保存兼容小型 .zelk');
    await fileChooser(app, '保存 ZelkAI 工程');
    await input.key('Return');
    await chooserGone(app, '保存 ZelkAI 工程');
    const offered = join(app.home, '未命名项目.zelk');
    await waitFor(async () => ((await exists(offered)) ? true : undefined), offered);
    await shows(app, '[data-testid="toast"]', '工程文件已保存', 'the saved toast');
    expect(JSON.parse(await readFile(offered, 'utf8')).project.name).toBe('未命名项目');
    await shows(app, '[data-testid="project-name"]', '未命名项目', 'the name kept');

    // a name of the user's own: the file and then the project carry it
    await clickMenuEntry(app, input, '保存兼容小型 .zelk');
    await fileChooser(app, '保存 ZelkAI 工程');
    await input.key('ctrl+a');
    await input.type('Rainy Night.zelk');
    await confirmChooser(app, input, '保存 ZelkAI 工程');
    const named = join(app.home, 'Rainy Night.zelk');
    await waitFor(async () => ((await exists(named)) ? true : undefined), named);
    await shows(app, '[data-testid="project-name"]', 'Rainy Night', 'the project named after its file');
    expect(JSON.parse(await readFile(named, 'utf8')).project.name).toBe('Rainy Night');
  }, 120_000);

  it('storyboard: the swatch after the eraser paints as the brush; icons, one-line save, the node named at once', async () => {
    await callWorkspace(app, 'setNodes', [{ id: 'board', type: 'doodle', x: 0, y: 0, content: '' }]);
    await openStoryboardByHand(app, 'board');
    const surface = await waitFor(
      async () => (await input.centreOf('[data-testid="storyboard-surface"]')) ?? undefined,
      'the storyboard surface',
    );
    await input.drag({ x: surface.x - 80, y: surface.y }, { x: surface.x + 80, y: surface.y + 20 });

    const params = 'button[title^="大小 "]';
    const paramsTitle = () =>
      app.driver.execute<string | null>('return document.querySelector(arguments[0])?.title ?? null', [params]);
    await clickByHand(app, input, '[data-testid="storyboard-tool-eraser"]');
    await waitFor(async () => ((await paramsTitle()) === '大小 40px · 透明度 100%' ? true : undefined), 'the eraser');
    await clickByHand(app, input, 'button[title="自定义颜色"]');
    await waitFor(
      async () => ((await paramsTitle()) === '大小 5px · 透明度 72%' ? true : undefined),
      'the brush again',
    );
    expect(
      await app.driver.execute<boolean>(
        `return [...document.querySelectorAll('div')].some((el) => el.textContent === '当前颜色 #000000')`,
      ),
    ).toBe(true);
    expect(
      await app.driver.execute<boolean>(
        'return document.querySelector(\'[data-testid="storyboard-tool-brush"]\').getAttribute("aria-pressed") === "true"',
      ),
    ).toBe(true);

    // every bar button draws an icon or a word, never a symbol character the fonts may lack
    const symbols = await app.driver.execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="storyboard-bottom-bar"] button')]
         .map((button) => button.textContent.trim())
         .filter((label) => /[\u2190-\u2bff\u{1f000}-\u{1faff}\uff0b\u2039\u203a]/u.test(label));`,
    );
    expect(symbols).toEqual([]);
    // the top bar keeps one row inside the window; at 1600 × 1000 "保存并关闭" stands on one line
    const bar = () =>
      app.driver.execute<{ rows: number; inside: boolean; saveLines: number }>(
        `const save = document.querySelector('[data-testid="storyboard-save"]');
         const buttons = [...save.parentElement.children].filter((el) => el.matches('button, div.relative'));
         const rects = buttons.map((el) => el.getBoundingClientRect());
         const range = document.createRange();
         range.selectNodeContents(save.querySelector('span') ?? save);
         const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
         return {
           rows: new Set(rects.map((r) => Math.round(r.top))).size,
           inside: rects.every((r) => r.left >= 0 && r.right <= innerWidth),
           saveLines: lines.size,
         };`,
      );
    expect(await bar()).toMatchObject({ rows: 1, inside: true });
    await resizeWindow(app, 1600, 1000);
    try {
      await waitFor(
        async () => ((await app.driver.execute<number>('return innerWidth')) === 1600 ? true : undefined),
        'the wide window',
      );
      expect(await bar()).toEqual({ rows: 1, inside: true, saveLines: 1 });
    } finally {
      await resizeWindow(app, 800, 600);
      await waitFor(
        async () => ((await app.driver.execute<number>('return innerWidth')) === 800 ? true : undefined),
        'the window back',
      );
    }
    // the Part counts the slots with a picture: a drawing alone has none
    expect(await text(app, '[data-testid="storyboard-bottom-bar"] [data-board-card] span.bottom-1')).toMatch(
      /^0层 · \d\d\.\d\d$/,
    );

    // the swatch again closes the palette, which in the narrow window lies over the bar's second row
    await clickByHand(app, input, 'button[title="自定义颜色"]');
    await waitFor(
      async () =>
        (await app.driver.execute<boolean>(
          `return ![...document.querySelectorAll('div')].some((el) => el.textContent === '当前颜色 #000000')`,
        ))
          ? true
          : undefined,
      'the palette closed',
    );
    await clickByHand(app, input, '[data-testid="storyboard-save"]');
    const named = await waitFor(async () => {
      const node = (await readWorkspace(app))?.nodes.find((entry) => entry.id === 'board');
      return typeof node?.content === 'string' && node.content.startsWith('assets/') ? node : undefined;
    }, 'the saved board');
    expect(named.name).toMatch(/^doodle \d{4}-\d+$/);
    await shows(app, '[data-node-id="board"] [data-testid="canvas-node-name"]', String(named.name), 'the name shown');
  }, 120_000);

  it('a running video shows its progress texts on single lines over an opaque box', async () => {
    await suite.cloud.control('jobs/behaviour', { kind: 'video', outcome: 'never' });
    await callWorkspace(app, 'setNodes', [
      { id: 'clip', type: 'video', x: 0, y: -80, promptText: 'a cat walking', content: '' },
    ]);
    await clickByHand(app, input, '[data-node-id="clip"]');
    await clickByHand(app, input, '[data-testid="canvas-node-generate"]');
    const overlay = '[data-node-id="clip"] [data-testid="canvas-node-generation-overlay"]';
    await waitFor(
      async () =>
        (await app.driver.execute<boolean>(
          `const box = document.querySelector(arguments[0]);
           return !!box && box.textContent.includes('上游生成视频');`,
          [overlay],
        ))
          ? true
          : undefined,
      'the upstream stage',
      30_000,
    );
    const layout = await app.driver.execute<{ lines: Record<string, number>; alpha: string }>(
      `const box = document.querySelector(arguments[0]);
       const lines = {};
       for (const span of box.querySelectorAll('span')) {
         const range = document.createRange();
         range.selectNodeContents(span);
         lines[span.textContent] = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
       }
       return { lines, alpha: getComputedStyle(box).backgroundColor };`,
      [overlay],
    );
    // the Part gives the footer's right side as these English words in both languages
    expect(layout.lines).toMatchObject({ 上游生成视频: 1, 'Pending → Processing': 1, 视频生成中: 1 });
    expect(layout.alpha).toMatch(/^rgb\(/);
    await suite.cloud.control('jobs/behaviour', {}, 'DELETE');
  }, 120_000);

  it('opens a .zelk as a new project with every node in view', async () => {
    // nodes far from the view the file stores, as a file made in another window has them
    await callWorkspace(app, 'setNodes', [
      { id: 'far-a', type: 'text', x: 4200, y: 2600, content: 'far a' },
      { id: 'far-b', type: 'text', x: 5600, y: 3400, content: 'far b' },
    ]);
    await showView(app, { zoom: 1, centerX: 0, centerY: 0 });
    await clickMenuEntry(app, input, '保存兼容小型 .zelk');
    await fileChooser(app, '保存 ZelkAI 工程');
    await input.key('ctrl+a');
    await input.type('Far.zelk');
    await confirmChooser(app, input, '保存 ZelkAI 工程');
    const saved = join(app.home, 'Far.zelk');
    await waitFor(async () => ((await exists(saved)) ? true : undefined), saved);
    const before = (await readWorkspace(app))!.projectId;

    await clickMenuEntry(app, input, '打开 .zelk');
    await fileChooser(app, '打开 ZelkAI 工程');
    await input.key('ctrl+l');
    await input.type(saved);
    await confirmChooser(app, input, '打开 ZelkAI 工程');
    await shows(app, '[data-testid="toast"]', '工程已作为新项目打开', 'the opened toast');
    const opened = await waitFor(async () => {
      const reading = await readWorkspace(app);
      return reading && reading.inSyncProjectId !== before && reading.nodes.length === 2 ? reading : undefined;
    }, 'the opened project');
    expect(opened.nodes.map((node) => node.id).sort()).toEqual(['far-a', 'far-b']);
    const inView = () =>
      app.driver.execute<boolean>(
        `const cards = [...document.querySelectorAll('[data-testid="canvas-node"]')];
         return cards.length === 2 && cards.every((card) => {
           const r = card.getBoundingClientRect();
           return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
         });`,
      );
    await waitFor(async () => ((await inView()) ? true : undefined), 'both opened nodes inside the window');
  }, 120_000);
});
