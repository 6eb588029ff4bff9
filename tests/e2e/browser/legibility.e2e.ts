// The chrome's legibility rules in Chromium at device pixel ratio 1: the rail, the bottom bar, the
// header, the account menu, the add-node panels and the prompt bar of a node near each edge; then
// every panel, dialog, popover and editor a user opens by hand.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { dragLogo, launchBrowserApp, showBrowserView, type BrowserApp } from '../harness/browser';
import { LEGIBILITY_AUDIT } from '../harness/legibility';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const RAIL = '[data-testid="toolbar-rail"]';
const BOTTOM_BAR = '[data-testid="canvas-toolbar"]';
const HEADER = 'header';
const ACCOUNT_MENU = '[data-testid="zelk-menu"]';
const ADD_NODE_PANEL = '[role="menu"][aria-label="添加节点"]';
const PROMPT_BAR = '[data-testid="canvas-node-prompt-bar"]';

const audit = (page: Page, selectors: string[]) =>
  page.evaluate(`(function () { ${LEGIBILITY_AUDIT} }).apply(null, [${JSON.stringify(selectors)}])`) as Promise<
    string[]
  >;

const nodeIds = (page: Page) =>
  page.$$eval('[data-testid="canvas-node"]', (cards) => cards.map((card) => card.getAttribute('data-node-id') ?? ''));

/** Double clicks the stage at (x, y), picks a text node, and selects the new card by its visible middle. */
async function addTextNodeAt(page: Page, x: number, y: number): Promise<string[]> {
  const before = await nodeIds(page);
  await page.mouse.dblclick(x, y);
  await page.locator(ADD_NODE_PANEL).waitFor();
  const problems = await audit(page, [ADD_NODE_PANEL]);
  await page.getByTestId('add-node-text').click();
  await expect.poll(async () => (await nodeIds(page)).length).toBe(before.length + 1);
  const id = (await nodeIds(page)).find((one) => !before.includes(one))!;
  const middle = await page.evaluate((nodeId) => {
    const card = document.querySelector(`[data-testid="canvas-node"][data-node-id="${nodeId}"]`)!;
    const box = card.getBoundingClientRect();
    const left = Math.max(box.left, 60);
    const right = Math.min(box.right, innerWidth - 4);
    const top = Math.max(box.top, 4);
    const bottom = Math.min(box.bottom, innerHeight - 4);
    return { x: (left + right) / 2, y: (top + bottom) / 2 };
  }, id);
  await page.mouse.click(middle.x, middle.y);
  await page.locator(PROMPT_BAR).waitFor();
  return problems;
}

describe('the chrome is legible in Chromium at device pixel ratio 1', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'legible@example.com', 'legible-pass');
    await app.page.locator(RAIL).waitFor();
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it.each([
    [800, 600],
    [1600, 1000],
  ])('at %s × %s', async (width, height) => {
    const { page } = app;
    await page.setViewportSize({ width, height });
    expect(await page.evaluate(() => devicePixelRatio)).toBe(1);
    expect(await audit(page, [RAIL, BOTTOM_BAR, HEADER])).toEqual([]);

    await page.getByTestId('rail-account').click();
    await page.locator(ACCOUNT_MENU).waitFor();
    expect(await audit(page, [ACCOUNT_MENU])).toEqual([]);
    await page.getByTestId('rail-account').click();
    await page.locator(ACCOUNT_MENU).waitFor({ state: 'detached' });

    await page.getByTestId('rail-add-node').click();
    await page.locator(ADD_NODE_PANEL).waitFor();
    expect(await audit(page, [ADD_NODE_PANEL])).toEqual([]);
    await page.getByTestId('rail-add-node').click();
    await page.locator(ADD_NODE_PANEL).waitFor({ state: 'detached' });

    // the minimap's picture fills its whole frame
    const minimapToggle = page.locator(`${BOTTOM_BAR} [title="小地图"]`);
    await minimapToggle.click();
    const frame = page.getByTestId('canvas-minimap');
    await frame.waitFor();
    const [outer, map] = await Promise.all([frame.boundingBox(), frame.locator('canvas').boundingBox()]);
    expect(Math.abs(outer!.width - map!.width), 'minimap frame width against its picture').toBeLessThanOrEqual(2);
    expect(await audit(page, [BOTTOM_BAR, '[data-testid="canvas-minimap"]'])).toEqual([]);
    await minimapToggle.click();
    await frame.waitFor({ state: 'detached' });

    const edges: Array<[string, number, number]> = [
      ['bottom', width / 2, height - 30],
      ['right', width - 24, height / 2],
      ['top', width / 2 + 40, 24],
      ['left', 110, height / 2 - 40],
    ];
    for (const [edge, x, y] of edges) {
      const menuProblems = await addTextNodeAt(page, x, y);
      expect(menuProblems, `the add-node menu opened at the ${edge} edge`).toEqual([]);
      expect(await audit(page, [PROMPT_BAR]), `the prompt bar of a node at the ${edge} edge`).toEqual([]);
      await page.keyboard.press('Escape');
      // the next double click lands on the empty stage, not on this card's bar
      await page.mouse.click(width - 40, 70);
      await page.locator(PROMPT_BAR).waitFor({ state: 'detached' });
    }
  });
});

const byTestId = (id: string) => `[data-testid="${id}"]`;

async function fromAccountMenu(page: Page, entry: string): Promise<void> {
  await page.getByTestId('rail-account').click();
  await page.locator(ACCOUNT_MENU).getByText(entry, { exact: true }).click();
}

async function cardCentre(page: Page, id: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`).boundingBox();
  if (!box) throw new Error(`the card ${id} is not drawn`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

interface Panel {
  /** Opens the panel by hand; resolves with the selectors to check. */
  open(page: Page): Promise<string[]>;
  /** Closes it again by hand. */
  close(page: Page): Promise<void>;
}

const escape = async (page: Page) => page.keyboard.press('Escape');

const PANELS: Array<[string, Panel]> = [
  [
    'the interface settings',
    {
      async open(page) {
        await fromAccountMenu(page, '界面设置');
        return [byTestId('interface-settings-panel')];
      },
      close: escape,
    },
  ],
  [
    'the runtime log',
    {
      async open(page) {
        await page.evaluate(() => console.error('legibility probe'));
        await fromAccountMenu(page, '运行日志');
        await page.getByTestId('runtime-log-entry').first().waitFor();
        return [byTestId('runtime-logs-modal')];
      },
      close: escape,
    },
  ],
  [
    'the project list',
    {
      async open(page) {
        await dragLogo(page, 60, 0);
        return [byTestId('project-sidebar')];
      },
      close: escape,
    },
  ],
  [
    'the assistant',
    {
      async open(page) {
        await page.mouse.click(page.viewportSize()!.width / 2, 80);
        await page.keyboard.press('Control+j');
        return [byTestId('copilot-sidebar')];
      },
      close: async (page) => page.getByTestId('copilot-close').click(),
    },
  ],
  [
    "a prompt bar's preset popover",
    {
      async open(page) {
        const at = await cardCentre(page, 'words');
        await page.mouse.click(at.x, at.y);
        await page.getByTestId('canvas-node-preset').click();
        return [byTestId('canvas-node-preset-popover')];
      },
      async close(page) {
        await escape(page);
        await escape(page);
      },
    },
  ],
  [
    'the storyboard editor and its layer popover',
    {
      async open(page) {
        const at = await cardCentre(page, 'boards');
        await page.mouse.dblclick(at.x, at.y);
        await page.getByTestId('storyboard-layer-button').first().click();
        return [byTestId('storyboard-editor'), byTestId('storyboard-layer-popover')];
      },
      async close(page) {
        await escape(page);
        await page.getByTestId('storyboard-save').click();
      },
    },
  ],
];

describe('panels, dialogs, popovers and editors are legible in Chromium at device pixel ratio 1', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'panels@example.com', 'panels-pass');
    await app.page.locator(RAIL).waitFor();
    await app.page.waitForFunction(
      () => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null,
    );
    await app.page.evaluate(() => {
      window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.setNodes([
        { id: 'words', type: 'text', x: -200, y: 0, width: 220, height: 140, content: '海浪' },
        { id: 'boards', type: 'doodle', x: 160, y: 0, width: 320, height: 180, content: '' },
      ] as never);
    });
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  describe.each([
    [800, 600],
    [1600, 1000],
  ])('at %s × %s', (width, height) => {
    it.each(PANELS)('%s', async (_name, panel) => {
      const { page } = app;
      await page.setViewportSize({ width, height });
      await showBrowserView(page, { zoom: 1, centerX: 0, centerY: 60 });
      const selectors = await panel.open(page);
      for (const selector of selectors) await page.locator(selector).first().waitFor();
      // a panel that slides in is checked where it comes to rest
      const boxes = () =>
        page.evaluate(
          (all) => all.map((selector) => JSON.stringify(document.querySelector(selector)?.getBoundingClientRect())),
          selectors,
        );
      let last = await boxes();
      await expect
        .poll(async () => {
          const now = await boxes();
          const still = JSON.stringify(now) === JSON.stringify(last);
          last = now;
          return still;
        })
        .toBe(true);
      const problems = await audit(page, selectors);
      await panel.close(page);
      for (const selector of selectors) await page.locator(selector).first().waitFor({ state: 'detached' });
      expect(problems).toEqual([]);
    });
  });
});
