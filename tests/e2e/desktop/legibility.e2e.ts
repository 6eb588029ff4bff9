import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { LEGIBILITY_AUDIT } from '../harness/legibility';
import { isPortFree, startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { launchSignedInWorkspace } from '../harness/workspace';
import { xinputFor, type Point, type XInput } from '../harness/xinput';

// The workspace opens only for a signed-in account on the stand-in's fixed port.
const CLOUD_PORT = 8787;
const cloudPortFree = await isPortFree(CLOUD_PORT);
if (!cloudPortFree) console.warn(`legibility test skipped: port ${CLOUD_PORT} is in use`);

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
  await waitShown(app, ADD_NODE_PANEL);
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
  await promisify(execFile)(
    'xdotool',
    ['search', '--name', WINDOW_TITLE, 'windowsize', String(width), String(height)],
    {
      env: { ...process.env, DISPLAY: app.display },
    },
  );
  await waitFor(async () => {
    const view = await viewSize(app);
    return view.width === width && view.height === height ? true : undefined;
  }, `the window at ${width} × ${height}`);
}

describe.skipIf(!cloudPortFree)('the chrome is legible at device pixel ratio 1', () => {
  let cloud: LocalCloud;
  const homes: string[] = [];
  beforeAll(async () => {
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    await cloud.call('/api/auth/register', { body: { account: ACCOUNT, password: PASSWORD } });
  });
  afterAll(async () => {
    await cloud?.stop();
    for (const home of homes) await removeDir(home);
  });

  it.each([
    ['the window at its own 800 × 600', null],
    ['a window of 1600 × 1000', { width: 1600, height: 1000 }],
  ] as const)(
    'in %s: rail, bottom bar, header, account menu, add-node panel and prompt bars near every edge',
    async (_name, size) => {
      const dataHome = await makeTempDir('legible-data');
      homes.push(dataHome);
      const { app } = await launchSignedInWorkspace({ dataHome, screen: '1700x1100x24' }, ACCOUNT, PASSWORD);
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
        await input.click((await input.centreOf('[data-testid="rail-add-node"]'))!);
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
