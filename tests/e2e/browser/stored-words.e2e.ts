// Stored records whose type or id is a name every object inherits ("constructor", "__proto__",
// "toString", "hasOwnProperty"), in Chromium: the library opens on a click with every record, its
// detail shows the stored type, and canvas nodes of such types draw as plain cards.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { accountScopedKey, registerThroughCard } from '../harness/account';
import { launchBrowserApp, seedBrowserCanvas, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const WORDS = ['constructor', '__proto__', 'toString', 'hasOwnProperty'];
const STORED_ASSETS = WORDS.flatMap((word, index) => [
  { id: `asset_${index}`, name: `typed-${index}.bin`, type: word, data: 'https://cdn.example/a.bin', createdAt: index },
  { id: word, name: `video-${index}.mp4`, type: 'video', data: 'https://cdn.example/a.mp4', createdAt: 10 + index },
]);

const ready = (page: Page) =>
  page.waitForFunction(() => !!window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId);
const fatalScreens = (page: Page) => page.getByTestId('fatal-screen').count();

describe('stored words that every object inherits, in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'stored-words@example.com', 'stored-words-pass');
    await ready(app.page);
    const key = await accountScopedKey(app.page, 'assets');
    await app.page.evaluate(([name, list]) => localStorage.setItem(name, list), [key, JSON.stringify(STORED_ASSETS)]);
    await app.page.reload();
    await ready(app.page);
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('opens the library with every stored record and shows each stored type in its detail', async () => {
    const { page } = app;
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.locator('button[title="资源库"]').click();
    const popup = page.getByTestId('asset-library-popup');
    await popup.waitFor();
    const tiles = popup.getByTestId('asset-library-tile');
    await expect.poll(() => tiles.count()).toBe(STORED_ASSETS.length);
    expect(await popup.getByRole('group').first().innerText()).toMatch(/全部\s*音频\s*视频/);

    for (const [index, word] of WORDS.entries()) {
      const tile = tiles.filter({ hasText: `typed-${index}.bin` });
      await tile.hover();
      await tile.getByTitle('编辑').click();
      const detail = page.getByTestId('asset-detail-modal');
      await expect.poll(() => detail.locator('p').first().textContent()).toBe(word);
      await detail.getByTitle('关闭').click();
      await expect.poll(() => detail.count()).toBe(0);
      if (!(await popup.count())) await page.locator('button[title="资源库"]').click();
    }
    // closed again, so it covers none of the cards the next case draws
    await popup.getByTitle('关闭').click();
    await expect.poll(() => popup.count()).toBe(0);
    expect(errors).toEqual([]);
    expect(await fatalScreens(page)).toBe(0);
  });

  it('draws canvas nodes of such types as plain cards', async () => {
    const { page } = app;
    // with content, so each card shows its header and name
    const nodes = WORDS.map((word, index) => ({
      id: `n${index}`,
      type: word,
      x: index * 260 - 400,
      y: 0,
      content: 'stored words',
    }));
    await seedBrowserCanvas(page, nodes, [], { zoom: 1, centerX: 0, centerY: 0 });
    const cards = page.locator('[data-testid="canvas-node"]');
    await expect.poll(() => cards.count()).toBe(WORDS.length);
    await cards.first().click({ position: { x: 30, y: 16 } });
    const names = page.getByTestId('canvas-node-name');
    await expect.poll(() => names.allTextContents()).toEqual(WORDS.map(() => '文本节点'));
    expect(await fatalScreens(page)).toBe(0);
  });
});
