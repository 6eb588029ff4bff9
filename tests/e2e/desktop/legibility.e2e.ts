import { afterAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { LEGIBILITY_AUDIT } from '../harness/legibility';
import { makeTempDir, removeDir, runTool, waitFor } from '../harness/processes';
import { xinputFor, type Point, type XInput } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';
import { callWorkspace, showView } from '../harness/workspace';

const cloudPortFree = await cloudPortFreeFor('legibility test');

const ACCOUNT = 'legible@example.com';
const PASSWORD = 'legible-pass';
const WINDOW_TITLE = 'Zelk 2.9.2';

const RAIL = '[data-testid="toolbar-rail"]';
const BOTTOM_BAR = '[data-testid="canvas-toolbar"]';
const HEADER = 'header';
const ACCOUNT_MENU = '[data-testid="zelk-menu"]';
const ADD_NODE_PANEL = '[role="menu"][aria-label="添加节点"]';
const PROMPT_BAR = '[data-testid="canvas-node-prompt-bar"]';

const audit = (app: DesktopApp, selectors: string[]) => app.driver.execute<string[]>(LEGIBILITY_AUDIT, [selectors]);

const shown = (app: DesktopApp, selector: string) =>
  app.driver.execute<boolean>('return document.querySelector(arguments[0]) !== null', [selector]);

async function waitShown(app: DesktopApp, selector: string, want = true) {
  await waitFor(async () => ((await shown(app, selector)) === want ? true : undefined), `${selector} shown: ${want}`);
}

const viewSize = (app: DesktopApp) =>
  app.driver.execute<{ width: number; height: number }>('return { width: innerWidth, height: innerHeight }');

/** The node cards' ids, in page order. */
const nodeIds = (app: DesktopApp) =>
  app.driver.execute<string[]>(
    `return [...document.querySelectorAll('[data-testid="canvas-node"]')].map((card) => card.getAttribute('data-node-id'));`,
  );

/** A point of the card that the card itself takes (its visible middle). */
const visibleMiddleOf = (app: DesktopApp, id: string) =>
  app.driver.execute<Point | null>(
    `const card = document.querySelector('[data-testid="canvas-node"][data-node-id="' + arguments[0] + '"]');
     if (!card) return null;
     const box = card.getBoundingClientRect();
     const left = Math.max(box.left, 60), right = Math.min(box.right, innerWidth - 4);
     const top = Math.max(box.top, 4), bottom = Math.min(box.bottom, innerHeight - 4);
     const point = { x: (left + right) / 2, y: (top + bottom) / 2 };
     const hit = document.elementFromPoint(point.x, point.y);
     return hit && card.contains(hit) ? point : null;`,
    [id],
  );

/** Double clicks the empty stage at `at`, picks a text node in the menu and selects the new card. */
async function addTextNodeAt(app: DesktopApp, input: XInput, at: Point): Promise<string> {
  const before = await nodeIds(app);
  await input.doubleClick(at);
  // a double click that opens nothing says what it landed on
  await waitShown(app, ADD_NODE_PANEL).catch(async (error) => {
    const under = await app.driver
      .execute<string>(
        `const el = document.elementFromPoint(arguments[0], arguments[1]);
         return el ? el.outerHTML.slice(0, 200) : 'nothing';`,
        [at.x, at.y],
      )
      .catch(String);
    throw new Error(`${String(error)} after a double click at ${at.x},${at.y} on ${under}`, { cause: error });
  });
  const problems = await audit(app, [ADD_NODE_PANEL]);
  const entry = await input.centreOf('[data-testid="add-node-text"]');
  if (!entry) throw new Error('the add-node menu has no text entry');
  await input.click(entry);
  const id = await waitFor(async () => (await nodeIds(app)).find((one) => !before.includes(one)), 'the new node');
  const middle = await waitFor(async () => (await visibleMiddleOf(app, id)) ?? undefined, 'the new card');
  await input.click(middle);
  await waitShown(app, PROMPT_BAR);
  expect(problems, `add-node menu opened at ${at.x},${at.y}`).toEqual([]);
  return id;
}

async function resizeWindow(app: DesktopApp, width: number, height: number) {
  await runTool('xdotool', ['search', '--name', WINDOW_TITLE, 'windowsize', String(width), String(height)], {
    env: { ...process.env, DISPLAY: app.display },
  });
  await waitFor(async () => {
    const view = await viewSize(app);
    return view.width === width && view.height === height ? true : undefined;
  }, `the window at ${width} × ${height}`);
}

const WINDOW_SIZES = [
  ['the window at its own 800 × 600', null],
  ['a window of 1600 × 1000', { width: 1600, height: 1000 }],
] as const;

/** Starts signed-in hosts, each with a data folder of its own that is removed after the suite. */
function freshLaunches(suite: ReturnType<typeof useDesktopSuite>) {
  const homes: string[] = [];
  afterAll(async () => {
    for (const home of homes) await removeDir(home);
  });
  return async () => {
    const dataHome = await makeTempDir('legible-data');
    homes.push(dataHome);
    return (await suite.launchSignedIn({ dataHome, screen: '1700x1100x24' })).app;
  };
}

describe.skipIf(!cloudPortFree)('the chrome is legible at device pixel ratio 1', () => {
  const launch = freshLaunches(useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } }));

  it.each(WINDOW_SIZES)(
    'in %s: rail, bottom bar, header, account menu, add-node panel and prompt bars near every edge',
    async (_name, size) => {
      const app = await launch();
      try {
        if (size) await resizeWindow(app, size.width, size.height);
        const view = await viewSize(app);
        expect(await app.driver.execute<number>('return devicePixelRatio')).toBe(1);
        const input = await xinputFor(app, WINDOW_TITLE);

        expect(await audit(app, [RAIL, BOTTOM_BAR, HEADER])).toEqual([]);

        // the account menu shows every entry inside the window, down to the last two
        const account = await input.centreOf('[data-testid="rail-account"]');
        await input.click(account!);
        await waitShown(app, ACCOUNT_MENU);
        expect(await audit(app, [ACCOUNT_MENU])).toEqual([]);
        await input.click(account!);
        await waitShown(app, ACCOUNT_MENU, false);

        // the rail's add-node panel
        await input.click((await input.centreOf('[data-testid="rail-add-node"]'))!);
        await waitShown(app, ADD_NODE_PANEL);
        expect(await audit(app, [ADD_NODE_PANEL])).toEqual([]);
        await input.key('Escape');
        await waitShown(app, ADD_NODE_PANEL, false);

        // a node near each edge: its prompt bar stays whole, inside the window and above the controls
        const edges: Array<[string, Point]> = [
          ['bottom', { x: view.width / 2, y: view.height - 30 }],
          ['right', { x: view.width - 24, y: view.height / 2 }],
          ['top', { x: view.width / 2 + 40, y: 24 }],
          ['left', { x: 110, y: view.height / 2 - 40 }],
        ];
        for (const [edge, at] of edges) {
          await addTextNodeAt(app, input, at);
          const problems = await audit(app, [PROMPT_BAR]);
          expect(problems, `the prompt bar of a node at the ${edge} edge`).toEqual([]);
          const generate = await app.driver.execute<boolean>(
            `const button = document.querySelector('[data-testid="canvas-node-generate"]');
             if (!button) return false;
             const box = button.getBoundingClientRect();
             const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
             return !!hit && button.contains(hit);`,
          );
          expect(generate, `"生成" can be pressed for the node at the ${edge} edge`).toBe(true);
          await input.key('Escape');
        }
      } finally {
        await app.close();
      }
    },
    240_000,
  );
});

/** The centre of the entry of `within` whose text is `text`, or null. */
const centreOfEntry = (app: DesktopApp, within: string, text: string) =>
  app.driver.execute<Point | null>(
    `const root = document.querySelector(arguments[0]);
     const entry = root && [...root.querySelectorAll('button, [role="menuitem"]')].find((one) => one.textContent.trim() === arguments[1]);
     if (!entry) return null;
     const box = entry.getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    [within, text],
  );

/** The boxes of these selectors, to tell when a panel that slides in has come to rest. */
const boxesOf = (app: DesktopApp, selectors: string[]) =>
  app.driver.execute<string>(
    'return JSON.stringify(arguments[0].map((one) => document.querySelector(one)?.getBoundingClientRect()));',
    [selectors],
  );

const byTestId = (id: string) => `[data-testid="${id}"]`;

interface Panel {
  name: string;
  /** Opens the panel by hand; answers the selectors to check. */
  open(app: DesktopApp, input: XInput): Promise<string[]>;
  close(app: DesktopApp, input: XInput): Promise<void>;
}

async function clickEntry(app: DesktopApp, input: XInput, within: string, text: string) {
  const entry = await waitFor(async () => (await centreOfEntry(app, within, text)) ?? undefined, `"${text}"`);
  await input.click(entry);
}

async function cardCentre(app: DesktopApp, id: string): Promise<Point> {
  return waitFor(async () => (await visibleMiddleOf(app, id)) ?? undefined, `the card ${id}`);
}

const pressEscape = async (_app: DesktopApp, input: XInput) => input.key('Escape');

const PANELS: Panel[] = [
  {
    name: 'the interface settings',
    async open(app, input) {
      await input.click((await input.centreOf('[data-testid="rail-account"]'))!);
      await clickEntry(app, input, ACCOUNT_MENU, '界面设置');
      return [byTestId('interface-settings-panel')];
    },
    close: pressEscape,
  },
  {
    name: 'the runtime log',
    async open(app, input) {
      await input.click((await input.centreOf('[data-testid="rail-account"]'))!);
      await clickEntry(app, input, ACCOUNT_MENU, '运行日志');
      return [byTestId('runtime-logs-modal')];
    },
    close: pressEscape,
  },
  {
    name: 'the project list',
    async open(_app, input) {
      const logo = (await input.centreOf(byTestId('logo-gesture-button')))!;
      await input.drag(logo, { x: logo.x + 60, y: logo.y }, { steps: 8 });
      return [byTestId('project-sidebar')];
    },
    close: pressEscape,
  },
  {
    name: 'the assistant',
    async open(_app, input) {
      await input.key('ctrl+j');
      return [byTestId('copilot-sidebar')];
    },
    close: async (_app, input) => input.click((await input.centreOf(byTestId('copilot-close')))!),
  },
  {
    name: "a prompt bar's preset popover",
    async open(app, input) {
      await input.click(await cardCentre(app, 'words'));
      await waitShown(app, PROMPT_BAR);
      await input.click((await input.centreOf(byTestId('canvas-node-preset')))!);
      return [byTestId('canvas-node-preset-popover')];
    },
    async close(_app, input) {
      await input.key('Escape');
      await input.key('Escape');
    },
  },
  {
    name: 'the storyboard editor and its layer popover',
    async open(app, input) {
      await input.doubleClick(await cardCentre(app, 'boards'));
      await waitShown(app, byTestId('storyboard-layer-button'));
      await input.click((await input.centreOf(byTestId('storyboard-layer-button')))!);
      return [byTestId('storyboard-editor'), byTestId('storyboard-layer-popover')];
    },
    async close(_app, input) {
      await input.key('Escape');
      await input.click((await input.centreOf(byTestId('storyboard-save')))!);
    },
  },
];

describe.skipIf(!cloudPortFree)('panels, dialogs, popovers and editors are legible at device pixel ratio 1', () => {
  const launch = freshLaunches(useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } }));

  it.each(WINDOW_SIZES)(
    'in %s, each opened by hand',
    async (_name, size) => {
      const app = await launch();
      try {
        if (size) await resizeWindow(app, size.width, size.height);
        await callWorkspace(app, 'setNodes', [
          { id: 'words', type: 'text', x: -200, y: 0, width: 220, height: 140, content: '海浪' },
          { id: 'boards', type: 'doodle', x: 160, y: 0, width: 320, height: 180, content: '' },
        ]);
        await showView(app, { zoom: 1, centerX: 0, centerY: 60 });
        const input = await xinputFor(app, WINDOW_TITLE);
        await input.move({ x: 700, y: 300 });
        const baseline = await visibleWindows(app);
        const found: Record<string, string[]> = {};
        for (const panel of PANELS) {
          const selectors = await panel.open(app, input);
          for (const selector of selectors) await waitShown(app, selector);
          let last = '';
          await waitFor(async () => {
            const now = await boxesOf(app, selectors);
            const still = now === last;
            last = now;
            return still ? true : undefined;
          }, `${panel.name} at rest`);
          const problems = await audit(app, selectors);
          // the tooltip of the trigger just pressed would show over the panel by now
          if (await tooltipSeen(app, baseline, TOOLTIP_ABSENT_FOR_MS)) problems.push('a tooltip over it');
          if (problems.length > 0) found[panel.name] = problems;
          await panel.close(app, input);
          for (const selector of selectors) await waitShown(app, selector, false);
        }
        expect(found).toEqual({});
      } finally {
        await app.close();
      }
    },
    240_000,
  );
});

// Counts what the page asks to run while nothing changes: animation frames, timers that fire more
// often than once a second, and CSS animations that keep running.
const IDLE_PROBE = `
  const done = arguments[arguments.length - 1];
  const counts = { frames: 0, fastTimers: [], animations: [] };
  const frame = window.requestAnimationFrame;
  const timeout = window.setTimeout;
  const interval = window.setInterval;
  window.requestAnimationFrame = (callback) => {
    counts.frames += 1;
    return frame.call(window, callback);
  };
  window.setTimeout = (callback, delay, ...rest) => {
    if (!(Number(delay) >= 1000)) counts.fastTimers.push('timeout ' + delay + ' ' + String(callback).slice(0, 80));
    return timeout.call(window, callback, delay, ...rest);
  };
  window.setInterval = (callback, delay, ...rest) => {
    if (!(Number(delay) >= 1000)) counts.fastTimers.push('interval ' + delay + ' ' + String(callback).slice(0, 80));
    return interval.call(window, callback, delay, ...rest);
  };
  timeout.call(window, () => {
    window.requestAnimationFrame = frame;
    window.setTimeout = timeout;
    window.setInterval = interval;
    counts.animations = document
      .getAnimations()
      .filter((animation) => animation.playState === 'running')
      .map((animation) => {
        const target = animation.effect && animation.effect.target;
        const name = animation.animationName || animation.transitionProperty || animation.id || 'animation';
        return name + ' on ' + (target ? target.tagName + '.' + String(target.className).slice(0, 60) : '?');
      });
    done(counts);
  }, 5000);`;

describe.skipIf(!cloudPortFree)('an idle canvas', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'legible-idle' });

  it('requests no animation frame and no timer more often than once a second over 5 s', async () => {
    const { app } = await suite.launchSignedIn();
    try {
      const input = await xinputFor(app, WINDOW_TITLE);
      // a node on the canvas, then the pointer away from everything: nothing moves from here on
      await addTextNodeAt(app, input, { x: 400, y: 260 });
      await input.key('Escape');
      await input.click({ x: 700, y: 120 });
      await waitShown(app, PROMPT_BAR, false);
      await input.move({ x: 760, y: 90 });
      const counts = await app.driver.executeAsync<{ frames: number; fastTimers: string[]; animations: string[] }>(
        IDLE_PROBE,
      );
      expect(counts).toEqual({ frames: 0, fastTimers: [], animations: [] });
    } finally {
      await app.close();
    }
  }, 120_000);
});

/** The X windows on the screen that are mapped: the app window, and a tooltip while one shows. */
async function visibleWindows(app: DesktopApp): Promise<number> {
  const { stdout } = await runTool('xwininfo', ['-root', '-children', '-display', app.display]);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((match) => match[1]);
  let mapped = 0;
  for (const id of ids) {
    const info = await runTool('xwininfo', ['-id', id, '-display', app.display]).catch(() => null);
    if (info && /Map State: IsViewable/.test(info.stdout)) mapped += 1;
  }
  return mapped;
}

// The host shows a tooltip once the pointer has rested on a titled element for half a second;
// every motion starts that wait again, so the pointer is moved once and then left alone.
const TOOLTIP_SHOWN_WITHIN_MS = 20_000;
const TOOLTIP_ABSENT_FOR_MS = 3_000;

/** Whether a tooltip window showed within `within` ms. */
async function tooltipSeen(app: DesktopApp, baseline: number, within: number) {
  const until = Date.now() + within;
  do {
    if ((await visibleWindows(app)) > baseline) return true;
  } while (Date.now() < until);
  return false;
}

/** Rests the pointer on `at` and answers whether a tooltip window showed within `within` ms. */
async function tooltipShows(app: DesktopApp, input: XInput, at: Point, baseline: number, within: number) {
  // a motion inside the element even when the pointer is on `at` already
  await input.move({ x: at.x + 1, y: at.y });
  await input.move(at);
  return tooltipSeen(app, baseline, within);
}

/**
 * Moves the pointer off every titled element and waits until the page has seen it there: a busy
 * page takes only the last of quick moves, and would never learn that the pointer left the button.
 */
async function leaveTitledElements(app: DesktopApp, input: XInput): Promise<void> {
  await input.move({ x: 700, y: 300 });
  await waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        "return ![...document.querySelectorAll(':hover')].some((element) => element.hasAttribute('title'))",
      ))
        ? true
        : undefined,
    'the pointer off every titled element',
  );
}

describe.skipIf(!cloudPortFree)('tooltips of the chrome', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'legible-tooltips' });

  it('a press hides the tooltip under the pointer until the pointer leaves its button', async () => {
    const { app } = await suite.launchSignedIn();
    try {
      const input = await xinputFor(app, WINDOW_TITLE);
      await input.move({ x: 700, y: 300 });
      const baseline = await visibleWindows(app);
      const account = (await input.centreOf('[data-testid="rail-account"]'))!;
      // a key pressed over the bare canvas hides nothing, so it keeps no later tooltip away
      await input.key('shift');
      // resting on the account button shows its tooltip: the check below can see one
      expect(await tooltipShows(app, input, account, baseline, TOOLTIP_SHOWN_WITHIN_MS)).toBe(true);
      await input.click(account);
      await waitShown(app, ACCOUNT_MENU);
      expect(
        await tooltipShows(app, input, account, baseline, TOOLTIP_ABSENT_FOR_MS),
        'a tooltip over the open account menu',
      ).toBe(false);
      // a shortcut key opens a dialog from under the pointer: no tooltip over it either
      await input.click(account);
      await waitShown(app, ACCOUNT_MENU, false);
      const shortcuts = (await input.centreOf('[data-testid="canvas-toolbar"] [title="快捷键"]'))!;
      await leaveTitledElements(app, input);
      expect(await tooltipShows(app, input, shortcuts, baseline, TOOLTIP_SHOWN_WITHIN_MS)).toBe(true);
      await input.click(shortcuts);
      await waitShown(app, '[data-testid="shortcut-modal"]');
      expect(
        await tooltipShows(app, input, shortcuts, baseline, TOOLTIP_ABSENT_FOR_MS),
        'a tooltip over the shortcut dialog',
      ).toBe(false);
      await input.key('Escape');
      await waitShown(app, '[data-testid="shortcut-modal"]', false);
    } finally {
      await app.close();
    }
  }, 120_000);
});
