import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumFlags } from '../harness/browser';
import { bundleModuleAsGlobal } from '../harness/bundle';
import { repoRoot } from '../harness/processes';

// Note strokes burnt into pictures on real canvases: painted in Chromium and read back pixel by pixel.
declare global {
  interface Window {
    __notePainting: typeof import('../../../ui/media-views/notePainting');
    __noteExport: typeof import('../../../ui/media-views/noteExport');
  }
}

const WHITE = '255,255,255,255';
const NOTE_RED = '255,49,88,255';
const BLUE = '0,0,255,255';

describe('note strokes painted into a picture', () => {
  let browser: Browser;
  let page: Page;
  beforeAll(async () => {
    const painting = await bundleModuleAsGlobal(join(repoRoot, 'ui/media-views/notePainting.ts'), '__notePainting');
    const exporting = await bundleModuleAsGlobal(join(repoRoot, 'ui/media-views/noteExport.ts'), '__noteExport');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
    page = await browser.newPage();
    await page.setContent('<!doctype html><title>notes</title>');
    await page.addScriptTag({ content: painting });
    await page.addScriptTag({ content: exporting });
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('paints outlines, fills, lines and arrows, and never a selection', async () => {
    // box units straight onto pixels of a 200 × 200 white canvas, lines twice their size
    const probe = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 200;
      canvas.height = 200;
      const context = canvas.getContext('2d')!;
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, 200, 200);
      const base = { color: '#ff3158', size: 2, opacity: 1 };
      window.__notePainting.paintNoteStrokes(
        context,
        [
          {
            ...base,
            id: 'r',
            kind: 'rect',
            points: [
              { x: 20, y: 20 },
              { x: 80, y: 80 },
            ],
          },
          {
            ...base,
            id: 'f',
            kind: 'rect',
            points: [
              { x: 120, y: 20 },
              { x: 180, y: 80 },
            ],
            filled: true,
            fillOpacity: 1,
          },
          {
            ...base,
            id: 's',
            kind: 'selection',
            points: [
              { x: 20, y: 120 },
              { x: 80, y: 180 },
            ],
            filled: true,
          },
          {
            ...base,
            id: 'p',
            kind: 'freehand',
            points: [
              { x: 100, y: 100 },
              { x: 100, y: 190 },
            ],
          },
          {
            ...base,
            id: 'a',
            kind: 'arrow',
            points: [
              { x: 120, y: 150 },
              { x: 190, y: 150 },
            ],
          },
          { ...base, id: 'e', kind: 'freehand', points: [] },
        ],
        { scaleX: 1, scaleY: 1, offsetX: 0, offsetY: 0, strokeScaleX: 2, strokeScaleY: 2 },
      );
      const at = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data).join(',');
      return {
        outline: at(20, 50),
        hollow: at(50, 50),
        filled: at(150, 50),
        selection: [at(20, 150), at(50, 150)],
        line: at(100, 150),
        besideLine: at(104, 150),
        arrowShaft: at(150, 150),
        arrowWing: at(183, 146),
      };
    });
    expect(probe).toEqual({
      outline: NOTE_RED,
      hollow: WHITE,
      filled: NOTE_RED,
      selection: [WHITE, WHITE],
      line: NOTE_RED,
      besideLine: WHITE,
      arrowShaft: NOTE_RED,
      arrowWing: NOTE_RED,
    });
  });

  it('burns a rectangle around the node into a copy of its picture, at the picture size', async () => {
    const probe = await page.evaluate(async () => {
      // a blue 400 × 200 picture contained in a square node: bands above and below it
      const source = document.createElement('canvas');
      source.width = 400;
      source.height = 200;
      const paint = source.getContext('2d')!;
      paint.fillStyle = '#0000ff';
      paint.fillRect(0, 0, 400, 200);
      // the node spans x 96.8–903.2 and y 142.9–857.1 of the box; its middle band holds the picture
      const content = await window.__noteExport.renderAnnotatedCopy({
        kind: 'image',
        address: source.toDataURL('image/png'),
        strokes: [
          {
            id: 'r',
            kind: 'rect',
            points: [
              { x: 96.774, y: 400 },
              { x: 903.226, y: 600 },
            ],
            color: '#ff3158',
            size: 4,
            opacity: 1,
          },
          {
            id: 's',
            kind: 'selection',
            points: [
              { x: 300, y: 450 },
              { x: 700, y: 550 },
            ],
            color: '#ff3158',
            size: 4,
            opacity: 1,
          },
        ],
        surface: { width: 400 * 1.24, height: 400 * 1.4 },
      });
      const picture = await createImageBitmap(await (await fetch(content)).blob());
      const back = document.createElement('canvas');
      back.width = picture.width;
      back.height = picture.height;
      const reader = back.getContext('2d')!;
      reader.drawImage(picture, 0, 0);
      const at = (x: number, y: number) => Array.from(reader.getImageData(x, y, 1, 1).data).join(',');
      return {
        size: [picture.width, picture.height],
        leftEdge: at(1, 100),
        centre: at(200, 100),
        selection: at(100, 80),
      };
    });
    expect(probe).toEqual({ size: [400, 200], leftEdge: NOTE_RED, centre: BLUE, selection: BLUE });
  });

  it('says which picture did not load', async () => {
    const failure = await page.evaluate(() =>
      window.__noteExport
        .renderAnnotatedCopy({ kind: 'image', address: 'data:image/png;base64,AAAA', strokes: [] })
        .then(
          () => 'loaded',
          (error: Error) => error.message,
        ),
    );
    expect(failure).toBe('标注图片读取失败');
  });
});
