import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromiumFlags } from '../harness/browser';
import { bundleModuleAsGlobal } from '../harness/bundle';
import { repoRoot } from '../harness/processes';

// Layer pictures and the layer stack on real canvases: drawn in Chromium and read back pixel by pixel.
declare global {
  interface Window {
    __layers: typeof import('../../../ui/media-views/mediaLayers');
  }
}

const RED = '255,0,0,255';
const BLUE = '0,0,255,255';
const CLEAR = '0,0,0,0';

describe('rendering of drawing layers', () => {
  let browser: Browser;
  let page: Page;
  beforeAll(async () => {
    const script = await bundleModuleAsGlobal(join(repoRoot, 'ui/media-views/mediaLayers.ts'), '__layers');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
    page = await browser.newPage();
    await page.setContent('<!doctype html><title>layers</title>');
    await page.addScriptTag({ content: script });
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('renders a rectangle drawn in a 200 × 100 box at twice the size, outline only', async () => {
    const read = await page.evaluate(async () => {
      const layers = window.__layers;
      const outline = layers.rectOutline({ x: 20, y: 20 }, { x: 180, y: 80 });
      const stroke = { id: 's', kind: 'rect' as const, points: outline, color: '#ff0000', size: 3, opacity: 1 };
      const layer = { id: 'l', name: 'l', dataUrl: '', visible: true, strokes: [] };
      const address = await layers.renderLayerPicture({
        layer,
        strokes: [stroke],
        surface: { width: 200, height: 100 },
        size: { width: 400, height: 200 },
      });
      const picture = await layers.loadPicture(address);
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [picture.naturalWidth, picture.naturalHeight];
      const context = canvas.getContext('2d')!;
      context.drawImage(picture, 0, 0);
      const at = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data).join(',');
      return {
        size: [canvas.width, canvas.height],
        edge: at(200, 40),
        corner: at(40, 40),
        inside: at(200, 100),
        outside: at(10, 10),
      };
    });
    expect(read).toEqual({ size: [400, 200], edge: RED, corner: RED, inside: CLEAR, outside: CLEAR });
  });

  it('stacks visible layers bottom first and skips hidden, remote and broken pictures', async () => {
    const read = await page.evaluate(async () => {
      const fill = (colour: string, width: number) => {
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [100, 100];
        const context = canvas.getContext('2d')!;
        context.fillStyle = colour;
        context.fillRect(0, 0, width, 100);
        return canvas.toDataURL('image/png');
      };
      const layer = (id: string, dataUrl: string, visible = true) => ({ id, name: id, dataUrl, visible, strokes: [] });
      const canvas = document.createElement('canvas');
      [canvas.width, canvas.height] = [100, 100];
      const context = canvas.getContext('2d')!;
      await window.__layers.drawLayersOnCanvas(context, [
        layer('bottom', fill('#ff0000', 100)),
        layer('broken', 'data:image/png;base64,AAAA'),
        layer('top', fill('#0000ff', 50)),
        layer('hidden', fill('#00ff00', 100), false),
        layer('remote', 'https://example.invalid/x.png'),
      ]);
      const at = (x: number, y: number) => Array.from(context.getImageData(x, y, 1, 1).data).join(',');
      return [at(25, 50), at(75, 50)];
    });
    expect(read).toEqual([BLUE, RED]);
  });

  it('draws a stored picture without strokes under the new strokes, and the strokes alone when it is broken', async () => {
    const read = await page.evaluate(async () => {
      const layers = window.__layers;
      const blue = document.createElement('canvas');
      [blue.width, blue.height] = [10, 10];
      const paint = blue.getContext('2d')!;
      paint.fillStyle = '#0000ff';
      paint.fillRect(0, 0, 10, 10);
      const stroke = {
        id: 's',
        kind: 'freehand' as const,
        points: [
          { x: 0, y: 50 },
          { x: 100, y: 50 },
        ],
        color: '#ff0000',
        size: 4,
        opacity: 1,
      };
      const render = async (dataUrl: string) => {
        const address = await layers.renderLayerPicture({
          layer: { id: 'l', name: 'l', dataUrl, visible: true, strokes: [] },
          strokes: [stroke],
          surface: { width: 100, height: 100 },
          size: { width: 100, height: 100 },
        });
        const picture = await layers.loadPicture(address);
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [100, 100];
        const context = canvas.getContext('2d')!;
        context.drawImage(picture, 0, 0);
        return [10, 50].map((y) => Array.from(context.getImageData(50, y, 1, 1).data).join(','));
      };
      return [await render(blue.toDataURL('image/png')), await render('data:image/png;base64,AAAA')];
    });
    expect(read).toEqual([
      [BLUE, RED],
      [CLEAR, RED],
    ]);
  });
});
