import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { mediaInBrowser } from '../harness/media';

describe('the browser media store in Chromium', () => {
  let app: BrowserApp;
  beforeAll(async () => {
    app = await launchBrowserApp();
  });
  afterAll(async () => {
    await app?.close();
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
});
