import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir } from '../harness/processes';

const WIDTH = 96;

// A file dropped from outside the page: a DOM drop carrying the file at the stage's centre.
const dropOnStage = ({ base64, name }: { base64: string; name: string }) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name, { type: 'image/png' }));
  const stage = document.querySelector('[data-canvas-stage]')!;
  const box = stage.getBoundingClientRect();
  const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 };
  for (const type of ['dragenter', 'dragover', 'drop']) {
    stage.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer, ...at }));
  }
};

// The one image node: its stored content and the picture it shows, once that has loaded.
const shownImage = () => {
  const node = window.__ZELK_CANVAS_AUTOMATION__
    ?.workspace()
    ?.read()
    .nodes.find((each) => each.type === 'image');
  const image = node && document.querySelector<HTMLImageElement>(`[data-node-id="${CSS.escape(node.id)}"] img`);
  return node && image?.complete && image.naturalWidth > 0
    ? { content: node.content ?? '', naturalWidth: image.naturalWidth }
    : null;
};

/** Downloads the project as a `.zelk` from the account menu and answers the one asset's bytes. */
async function savedZelkAsset(page: Page): Promise<Buffer> {
  await page.getByTestId('rail-account').click();
  const menu = page.getByTestId('zelk-menu');
  const entry = menu.getByRole('button', { name: '下载完整 .zelk', exact: true });
  if (!(await entry.isVisible())) await menu.getByRole('button', { name: '保存设置' }).click();
  const [download] = await Promise.all([page.waitForEvent('download'), entry.click()]);
  const bytes = await readFile((await download.path())!);
  // version 2: magic line, the manifest's length in 16 hex digits and a line feed, manifest, raw assets
  expect(bytes.subarray(0, 8).toString()).toBe('ZELKAI2\n');
  const manifestEnd = 25 + parseInt(bytes.subarray(8, 24).toString(), 16);
  const manifest = JSON.parse(bytes.subarray(25, manifestEnd).toString()) as { assets: Array<{ byteLength: number }> };
  expect(manifest.assets).toHaveLength(1);
  return bytes.subarray(manifestEnd, manifestEnd + manifest.assets[0].byteLength);
}

describe('file drops in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let dir: string;
  let png: Buffer;
  let pngPath: string;
  beforeAll(async () => {
    dir = await makeTempDir('file-drops');
    pngPath = join(dir, 'dropped.png');
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      `color=c=blue:s=${WIDTH}x54`,
      '-frames:v',
      '1',
      pngPath,
    ]);
    png = await readFile(pngPath);
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    // without the save picker, saves go through the browser's download from the next load on
    await app.page.addInitScript(() => delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker);
  }, 180_000);
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    if (dir) await removeDir(dir);
  });

  it('a dropped picture shows at once, stays in the browser store when the upload fails, and after a reload', async () => {
    const { page } = app;
    await registerThroughCard(page, '13800138061', 'file-drops-pass');
    await page.waitForFunction(() => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null);
    // the upload answers late, and then with a failure
    await cloud.control('faults', { path: '/api/beta/assets', delayMs: 4_000, status: 500, times: 1 });

    await page.evaluate(dropOnStage, { base64: png.toString('base64'), name: 'dropped.png' });
    const preview = await page.waitForFunction(shownImage, undefined, { timeout: 3_000 });
    expect(await preview.jsonValue()).toEqual({ content: expect.stringMatching(/^blob:/), naturalWidth: WIDTH });

    await page.waitForFunction(
      () =>
        window.__ZELK_CANVAS_AUTOMATION__
          ?.workspace()
          ?.read()
          .nodes.some((node) => node.content?.startsWith('browser-media://')),
      undefined,
      { timeout: 20_000 },
    );
    // the recovery copy holds the stored reference before the reload
    await page.waitForFunction(
      () => Object.keys(localStorage).some((key) => (localStorage.getItem(key) ?? '').includes('browser-media://')),
      undefined,
      { timeout: 10_000 },
    );
    await page.reload();
    const restored = await page.waitForFunction(shownImage, undefined, { timeout: 30_000 });
    expect(await restored.jsonValue()).toEqual({
      content: expect.stringMatching(/^browser-media:\/\//),
      naturalWidth: WIDTH,
    });
    expect(await savedZelkAsset(page)).toEqual(png);
  });

  it('a picture chosen in the node file input is uploaded, shown after a reload and downloads', async () => {
    const { page } = app;
    await page.evaluate(() =>
      window
        .__ZELK_CANVAS_AUTOMATION__!.workspace()!
        .setNodes([{ id: 'up', type: 'image', x: 200, y: 200, width: 320, height: 180 }]),
    );
    // a plain click asks for the card's bars; the action bar holds the hidden file input
    const card = page.locator('[data-testid="canvas-node"][data-node-id="up"]');
    await card.click();
    // the upload answers late, so the preview shows first
    await cloud.control('faults', { path: '/api/beta/assets', delayMs: 4_000, times: 1 });
    await card.locator('input[data-node-interaction="upload-input"]').setInputFiles(pngPath);
    const preview = await page.waitForFunction(shownImage, undefined, { timeout: 3_000 });
    expect(await preview.jsonValue()).toEqual({ content: expect.stringMatching(/^blob:/), naturalWidth: WIDTH });

    const uploaded = await page.waitForFunction(
      () => {
        const content = window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().nodes[0]?.content ?? '';
        return /^https?:\/\/[^/]+\/files\//.test(content) ? content : null;
      },
      undefined,
      { timeout: 20_000 },
    );
    const content = String(await uploaded.jsonValue());
    await page.waitForFunction(
      (stored) => Object.keys(localStorage).some((key) => (localStorage.getItem(key) ?? '').includes(stored)),
      content,
      { timeout: 10_000 },
    );
    await page.reload();
    const restored = await page.waitForFunction(shownImage, undefined, { timeout: 30_000 });
    expect(await restored.jsonValue()).toEqual({ content, naturalWidth: WIDTH });

    await card.click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      card.getByTestId('canvas-node-download-image').click(),
    ]);
    expect(await readFile((await download.path())!)).toEqual(png);
  });
});
