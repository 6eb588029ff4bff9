import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumFlags } from '../harness/browser';
import { bundleModuleAsGlobal } from '../harness/bundle';
import { repoRoot } from '../harness/processes';

// Refitting runs on real canvases: drawn in Chromium and read back pixel by pixel.
declare global {
  interface Window {
    __boardBitmaps: typeof import('../../../ui/storyboard/boardBitmaps');
  }
}

describe('refitting a board into another canvas size', () => {
  let browser: Browser;
  let page: Page;
  beforeAll(async () => {
    const script = await bundleModuleAsGlobal(join(repoRoot, 'ui/storyboard/boardBitmaps.ts'), '__boardBitmaps');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
    page = await browser.newPage();
    await page.setContent('<!doctype html><title>refit</title>');
    await page.addScriptTag({ content: script });
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('draws a 16:9 board into 9:16 scaled to fit, centred on white; an unreadable one comes back blank', async () => {
    const probes = await page.evaluate(async () => {
      const bitmaps = window.__boardBitmaps;
      // blue everywhere, a red block in the top left tenth
      const source = bitmaps.createBoardCanvas({ w: 1920, h: 1080 });
      const context = source.getContext('2d')!;
      context.fillStyle = '#0000ff';
      context.fillRect(0, 0, 1920, 1080);
      context.fillStyle = '#ff0000';
      context.fillRect(0, 0, 192, 108);
      const drawing = source.toDataURL('image/png');
      // a stored reference is read as bytes through the reader, like project media
      const bytes = new Uint8Array(await (await fetch(drawing)).arrayBuffer());
      const read = async (reference: string) => {
        if (reference !== 'assets/images/board.png') throw new Error('missing');
        return bytes;
      };
      const sample = async (dataUrl: string, points: [number, number][]) => {
        const picture = await createImageBitmap(await (await fetch(dataUrl)).blob());
        const canvas = bitmaps.createBoardCanvas({ w: picture.width, h: picture.height });
        const target = canvas.getContext('2d')!;
        target.drawImage(picture, 0, 0);
        return {
          size: [picture.width, picture.height],
          pixels: points.map(([x, y]) => Array.from(target.getImageData(x, y, 1, 1).data).join(',')),
        };
      };
      // scale 0.5625: the board spans y 656.25..1263.75 at full width; the red block ends at 108 × 60.75
      const points: [number, number][] = [
        [540, 100],
        [540, 640],
        [540, 960],
        [5, 900],
        [1075, 1250],
        [50, 680],
        [540, 1280],
        [540, 1800],
      ];
      return {
        refitted: await sample(await bitmaps.refitBoardBitmap(drawing, { w: 1080, h: 1920 }, read), points),
        fromReader: await sample(
          await bitmaps.refitBoardBitmap('assets/images/board.png', { w: 1080, h: 1920 }, read),
          points,
        ),
        unreadable: await sample(await bitmaps.refitBoardBitmap('assets/images/gone.png', { w: 1080, h: 1920 }, read), [
          [540, 960],
        ]),
        blank: await sample(bitmaps.renderBlankBoard({ w: 64, h: 32 }), [[10, 10]]),
      };
    });
    const white = '255,255,255,255';
    const blue = '0,0,255,255';
    const red = '255,0,0,255';
    const expected = [white, white, blue, blue, blue, red, white, white];
    expect(probes.refitted).toEqual({ size: [1080, 1920], pixels: expected });
    expect(probes.fromReader).toEqual({ size: [1080, 1920], pixels: expected });
    expect(probes.unreadable).toEqual({ size: [1080, 1920], pixels: [white] });
    expect(probes.blank).toEqual({ size: [64, 32], pixels: [white] });
  });
});
