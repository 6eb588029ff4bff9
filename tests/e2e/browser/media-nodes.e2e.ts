import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir } from '../harness/processes';

// Uploads picture bytes as the page's account and answers the stand-in's `/files/` address.
const uploadScript = async ({ base64 }: { base64: string }) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const response = await fetch('/api/beta/assets', {
    method: 'POST',
    body: bytes,
    headers: {
      Authorization: `Bearer ${localStorage.getItem('zelk_ai_studio_cloud_token')}`,
      'Content-Type': 'image/png',
      'X-Zelk-Project-Id': '1',
      'X-Zelk-File-Name': 'picture.png',
    },
  });
  return ((await response.json()) as { url: string }).url;
};

// The picture once it is drawn from a downloaded copy.
const shownFromCopy = () => {
  const image = document.querySelector<HTMLImageElement>('[data-node-id="i1"] img');
  return image && image.complete && image.naturalWidth > 0 && image.src.startsWith('blob:') ? image.src : null;
};

describe('media in node cards in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let dir: string;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    dir = await makeTempDir('media-nodes');
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    if (dir) await removeDir(dir);
  });

  it('shows a stand-in picture from a blob: address, and after a reload from the cache alone', async () => {
    const { page } = app;
    await registerThroughCard(page, '13800138039', 'media-nodes-pass');
    await page.waitForFunction(() => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null);
    const png = join(dir, 'picture.png');
    execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=64x48', '-frames:v', '1', png]);
    const url = await page.evaluate(uploadScript, { base64: (await readFile(png)).toString('base64') });
    expect(new URL(url).pathname).toMatch(/^\/files\//);

    const transfers: string[] = [];
    page.on('request', (request) => {
      const path = new URL(request.url()).pathname;
      if (path === '/api/ai/media/download' || path.startsWith('/files/')) transfers.push(path);
    });
    await page.evaluate((content) => {
      const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
      workspace.setNodes([{ id: 'i1', type: 'image', x: 300, y: 200, width: 320, height: 240, content }] as never);
    }, url);
    await showBrowserView(page, { zoom: 1, centerX: 300, centerY: 200 });
    await page.waitForFunction(shownFromCopy, undefined, { timeout: 30_000 });
    expect(transfers.length).toBeGreaterThan(0);

    // the recovery copy of the project is written shortly after the edit
    await page.waitForFunction(
      () => Object.keys(localStorage).some((key) => (localStorage.getItem(key) ?? '').includes('"i1"')),
      undefined,
      { timeout: 10_000 },
    );
    transfers.length = 0;
    await page.reload();
    await page.waitForFunction(shownFromCopy, undefined, { timeout: 30_000 });
    expect(transfers).toEqual([]);
  });
});
