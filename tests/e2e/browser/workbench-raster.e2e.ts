import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumFlags } from '../harness/browser';
import { bundleModuleAsGlobal } from '../harness/bundle';
import { repoRoot } from '../harness/processes';

// Crop, rotate and flip run on real canvases: drawn in Chromium and read back pixel by pixel.
declare global {
  interface Window {
    __raster: typeof import('../../../ui/media-views/raster');
  }
}

describe('raster transforms of the media workbench', () => {
  let browser: Browser;
  let page: Page;
  beforeAll(async () => {
    const script = await bundleModuleAsGlobal(join(repoRoot, 'ui/media-views/raster.ts'), '__raster');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
    page = await browser.newPage();
    await page.setContent('<!doctype html><title>raster</title>');
    await page.addScriptTag({ content: script });
  });
  afterAll(async () => {
    await browser?.close();
  });

  const run = (operation: unknown, asAddress = false) =>
    page.evaluate(
      async ({ operation, asAddress }) => {
        // 400 × 300 in quarters: red top left, green top right, blue bottom left, white bottom right
        const source = document.createElement('canvas');
        source.width = 400;
        source.height = 300;
        const context = source.getContext('2d')!;
        for (const [colour, x, y] of [
          ['#ff0000', 0, 0],
          ['#00ff00', 200, 0],
          ['#0000ff', 0, 150],
          ['#ffffff', 200, 150],
        ] as const) {
          context.fillStyle = colour;
          context.fillRect(x, y, 200, 150);
        }
        const result = await window.__raster.transformImageRaster(
          asAddress ? source.toDataURL('image/png') : source,
          operation as Parameters<typeof window.__raster.transformImageRaster>[1],
        );
        const picture = await createImageBitmap(result.blob);
        const back = document.createElement('canvas');
        back.width = picture.width;
        back.height = picture.height;
        const reader = back.getContext('2d')!;
        reader.drawImage(picture, 0, 0);
        const at = (x: number, y: number) => Array.from(reader.getImageData(x, y, 1, 1).data).join(',');
        const [w, h] = [picture.width - 1, picture.height - 1];
        return {
          size: [result.width, result.height],
          mimeType: result.mimeType,
          decoded: [picture.width, picture.height],
          corners: [at(0, 0), at(w, 0), at(0, h), at(w, h)],
        };
      },
      { operation, asAddress },
    );

  const RED = '255,0,0,255';
  const GREEN = '0,255,0,255';
  const BLUE = '0,0,255,255';
  const WHITE = '255,255,255,255';

  it.each([
    // corners listed top left, top right, bottom left, bottom right
    ['a right turn', { type: 'rotate', degrees: 90 }, [300, 400], [BLUE, RED, WHITE, GREEN]],
    ['a left turn', { type: 'rotate', degrees: -90 }, [300, 400], [GREEN, WHITE, RED, BLUE]],
    ['a horizontal flip', { type: 'flip', axis: 'horizontal' }, [400, 300], [GREEN, RED, WHITE, BLUE]],
    ['a vertical flip', { type: 'flip', axis: 'vertical' }, [400, 300], [BLUE, WHITE, RED, GREEN]],
    [
      'a crop of the right half',
      { type: 'crop', rect: { x: 0.5, y: 0, width: 0.9, height: 1 } },
      [200, 300],
      [GREEN, GREEN, WHITE, WHITE],
    ],
    ['a zero-width crop', { type: 'crop', rect: { x: 0, y: 0, width: 0, height: 0 } }, [4, 3], [RED, RED, RED, RED]],
  ])('%s', async (_name, operation, size, corners) => {
    const probe = await run(operation);
    expect(probe.size).toEqual(size);
    expect(probe.decoded).toEqual(size);
    expect(probe.mimeType).toBe('image/png');
    expect(probe.corners).toEqual(corners);
  });

  it('loads an address first, and says so when it does not load', async () => {
    const probe = await run({ type: 'rotate', degrees: 90 }, true);
    expect(probe.size).toEqual([300, 400]);
    const failure = await page.evaluate(() =>
      window.__raster.transformImageRaster('data:image/png;base64,AAAA', { type: 'flip', axis: 'vertical' }).then(
        () => 'loaded',
        (error: Error) => error.message,
      ),
    );
    expect(failure).toBe('无法读取当前图片');
  });
});
