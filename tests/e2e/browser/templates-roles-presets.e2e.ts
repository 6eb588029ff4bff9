// Workflow templates, role cards and prompt presets in Chromium on a seeded project: a selection
// saved as a template and applied as a fresh copy, the template still recent after a reload, a role
// card applied as a picture node with its history item, and a preset made in the manager offered
// by a card's presets popover after a reload.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, seedBrowserCanvas, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

// above the view centre, where applied copies land
const NODES = [
  { id: 'words', type: 'text', x: -200, y: -220, width: 200, height: 120, content: '海边的清晨' },
  { id: 'scene', type: 'image', x: 200, y: -220, width: 200, height: 120, promptText: '海浪' },
];
const EDGES = [{ id: 'edge-seed', source: 'words', target: 'scene', sourceHandle: 'right', targetHandle: 'left' }];

interface Reading {
  nodes: Array<{ id: string; type: string; content?: string; name?: string; width: number; height: number }>;
  edges: Array<{ id: string; source: string; target: string }>;
  selectedNodeIds: string[];
}

const read = (page: Page) =>
  page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read() as unknown as Reading);
const card = (page: Page, id: string) => page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`);
const toast = (page: Page) => page.getByTestId('toast');
const templateButton = (page: Page) => page.locator('button[title="模板"]');

async function seed(page: Page) {
  await seedBrowserCanvas(page, NODES, EDGES, { zoom: 1, centerX: 0, centerY: 0 });
  await card(page, 'scene').waitFor();
}

async function reloadWorkspace(page: Page) {
  await page.reload();
  await page.waitForFunction(() => !!window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId);
}

describe('templates, roles and presets in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'templates@example.com', 'templates-pass');
    await seed(app.page);
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('saves two connected nodes as a template and applies a selected, independent copy', async () => {
    const { page } = app;
    await card(page, 'words').click({ position: { x: 30, y: 16 } });
    await card(page, 'scene').click({ position: { x: 30, y: 16 }, modifiers: ['Shift'] });
    await expect.poll(async () => (await read(page)).selectedNodeIds.length).toBe(2);

    await templateButton(page).click();
    const popup = page.getByTestId('template-popup');
    await popup.getByText('暂无模板').waitFor();
    await popup.getByText('将当前分组保存为模板').click();
    const dialog = page.getByTestId('template-save-dialog');
    await dialog.getByPlaceholder('输入模板名称').fill('海边');
    await dialog.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(() => toast(page).textContent()).toBe('模板已保存');
    await expect.poll(() => dialog.count()).toBe(0);

    await popup.getByTestId('template-card').filter({ hasText: '海边' }).click();
    await expect.poll(() => toast(page).textContent()).toBe('模板已应用到画布');
    const reading = await read(page);
    const added = reading.nodes.filter((node) => !['words', 'scene'].includes(node.id));
    expect(added.map((node) => node.type)).toEqual(['text', 'image']);
    expect(added[0].content).toBe('海边的清晨');
    const ids = added.map((node) => node.id);
    for (const id of ids) expect(id).toMatch(/^[0-9a-z]{9}$/);
    expect(reading.edges.filter((edge) => ids.includes(edge.source) && ids.includes(edge.target))).toEqual([
      expect.objectContaining({ source: ids[0], target: ids[1], id: expect.stringMatching(/^[0-9a-z]{9}$/) }),
    ]);
    expect([...reading.selectedNodeIds].sort()).toEqual([...ids].sort());
  });

  it('after a reload the template is in "最近使用"', async () => {
    const { page } = app;
    await reloadWorkspace(page);
    await templateButton(page).click();
    await page.getByTestId('template-popup').locator('button[title="浏览全部"]').click();
    const browser = page.getByTestId('template-browser');
    await browser.getByText('最近使用').click();
    await expect.poll(() => browser.getByTestId('template-card').filter({ hasText: '海边' }).count()).toBe(1);
    await browser.getByLabel('关闭').click();
    await expect.poll(() => browser.count()).toBe(0);
  });

  it('applies the role card "Naomi" as a 320 × 320 picture node with its history item', async () => {
    const { page } = app;
    const before = new Set((await read(page)).nodes.map((node) => node.id));
    await page.locator('button[title="资源库"]').click();
    await page.locator('button[title="AI角色库"]').click();
    const browser = page.getByTestId('role-library-browser');
    await browser.getByTestId('role-card').filter({ hasText: 'Naomi' }).click();
    const detail = page.getByTestId('role-detail');
    await detail.getByRole('button', { name: '应用到画布', exact: true }).click();
    await expect.poll(() => toast(page).textContent()).toBe('角色已应用到画布');
    await expect.poll(() => detail.count()).toBe(0);
    await browser.getByLabel('关闭').click();
    await expect.poll(() => browser.count()).toBe(0);

    const added = (await read(page)).nodes.filter((node) => !before.has(node.id));
    expect(added).toEqual([expect.objectContaining({ type: 'image', name: 'Naomi', width: 320, height: 320 })]);

    await page.locator('button[title="历史记录"]').click();
    const history = page.getByTestId('history-popup');
    await expect.poll(() => history.getByTestId('history-card').filter({ hasText: 'Naomi' }).count()).toBe(1);
    await page.locator('button[title="历史记录"]').click();
    await expect.poll(() => history.count()).toBe(0);
  });

  it('a preset made in the manager is offered by a card after a reload', async () => {
    const { page } = app;
    await card(page, 'scene').click({ position: { x: 30, y: 16 } });
    await page.getByTestId('canvas-node-preset').click();
    await page.getByTestId('canvas-node-preset-popover').getByText('预设管理').click();
    const manager = page.getByTestId('preset-manager');
    await manager.getByText('新建预设').click();
    await manager.getByPlaceholder('自定义预设').fill('海风');
    await manager.getByPlaceholder('输入预设提示词内容...').fill('请写出海风的声音：');
    await manager.getByRole('button', { name: '保存', exact: true }).click();
    await page.getByTestId('preset-manager-backdrop').click({ position: { x: 5, y: 5 } });
    await expect.poll(() => manager.count()).toBe(0);

    await reloadWorkspace(page);
    await card(page, 'scene').click({ position: { x: 30, y: 16 } });
    await page.getByTestId('canvas-node-preset').click();
    const popover = page.getByTestId('canvas-node-preset-popover');
    await expect.poll(() => popover.getByText('海风', { exact: true }).count()).toBe(1);
    await expect.poll(() => popover.getByText('请写出海风的声音：').count()).toBe(1);
  });
});
