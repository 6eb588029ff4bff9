// The chrome's legibility rules in Chromium at device pixel ratio 1: the rail, the bottom bar, the
// header, the account menu, the add-node panels and the prompt bar of a node near each edge.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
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
