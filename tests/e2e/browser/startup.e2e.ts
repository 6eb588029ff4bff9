import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';

describe('interface in a browser page', () => {
  let app: BrowserApp;
  beforeAll(async () => {
    app = await launchBrowserApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('boots without the desktop shell and mounts #root', async () => {
    await app.page.waitForSelector('#root > *');
    expect(await app.page.title()).toBe('Zelk AI Studio');
    expect(await app.page.evaluate(() => '__ZELK_SHELL__' in window)).toBe(false);
  });
});
