import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { mediaInBrowser } from '../harness/media';

describe('the browser media store in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('puts, reads back after a reload and deletes records', async () => {
    const { page } = app;
    const reserved = await mediaInBrowser<string>(page, 'put', { text: 'voice', name: '***', mimeType: 'audio/wav' });
    expect(reserved).toMatch(/^browser-media:\/\/\d+-[0-9a-z]{6}-asset$/);
    const long = await mediaInBrowser<string>(page, 'put', {
      text: 'picture',
      name: `${'n'.repeat(60)}.png`,
      mimeType: 'image/png',
    });
    expect(long.endsWith(`-${'n'.repeat(44)}.png`)).toBe(true);
    await page.reload();
    expect(await mediaInBrowser(page, 'get', { reference: long })).toEqual({ text: 'picture', type: 'image/png' });
    await mediaInBrowser(page, 'delete', { reference: long });
    expect(await mediaInBrowser(page, 'get', { reference: long })).toBeNull();
    expect(await mediaInBrowser(page, 'get', { reference: reserved })).toEqual({ text: 'voice', type: 'audio/wav' });
  });

  it('downloads cloud media through the proxy once, then from the cache', async () => {
    const { page } = app;
    await registerThroughCard(page, '13800138001', 'media-pass');
    const url = await mediaInBrowser<string>(page, 'upload', {
      text: 'png bytes',
      name: '图 1.png',
      mimeType: 'image/png',
    });
    expect(url.startsWith(`${cloud.url}/files/`)).toBe(true);
    expect(await mediaInBrowser(page, 'download', { url })).toEqual({
      text: 'png bytes',
      type: 'image/png',
      // the test server's proxy drops Content-Length, so the declared total may be unknown (0)
      last: [9, expect.any(Number), false],
    });
    await page.reload();
    expect(await mediaInBrowser(page, 'download', { url })).toEqual({
      text: 'png bytes',
      type: 'image/png',
      last: [9, 9, true],
    });
  });
});
