import { describe, expect, it } from 'vitest';
import { gestureView, wheelView, zoomAtPoint, type WorkbenchView } from './workbenchView';

// where a picture point at `local` (relative to the picture's centre, at zoom 1) lands on screen
const screenOf = (view: WorkbenchView, local: { x: number; y: number }) => ({
  x: view.pan.x + local.x * view.zoom,
  y: view.pan.y + local.y * view.zoom,
});

describe('workbench zoom and pan', () => {
  it('keeps the picture point under the pointer for any zoom, pan and point', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 2 - 1;
    for (let run = 0; run < 200; run += 1) {
      const view = { zoom: 0.2 + Math.abs(random()) * 4.8, pan: { x: random() * 500, y: random() * 500 } };
      const pointer = { x: random() * 800, y: random() * 600 };
      const local = { x: (pointer.x - view.pan.x) / view.zoom, y: (pointer.y - view.pan.y) / view.zoom };
      const next = zoomAtPoint(view, 0.2 + Math.abs(random()) * 4.8, pointer);
      const landed = screenOf(next, local);
      expect(landed.x).toBeCloseTo(pointer.x, 6);
      expect(landed.y).toBeCloseTo(pointer.y, 6);
    }
  });

  it.each([
    ['Ctrl+wheel 100 at the centre', { zoom: 1, pan: { x: 0, y: 0 } }, 100, Math.exp(-0.6)],
    ['never below 0.2', { zoom: 0.3, pan: { x: 0, y: 0 } }, 500, 0.2],
    ['never above 5', { zoom: 4, pan: { x: 0, y: 0 } }, -500, 5],
  ])('%s', (_name, view, deltaY, zoom) => {
    const next = wheelView(view, { deltaX: 0, deltaY, deltaMode: 0, zoomKey: true }, { x: 0, y: 0 });
    expect(next.zoom).toBeCloseTo(zoom, 6);
    expect(next.pan).toEqual({ x: 0, y: 0 });
  });

  it.each([
    ['pixels', 0, { x: -3, y: -10 }],
    ['lines, about 16 pixels each', 1, { x: -48, y: -160 }],
  ])('a plain wheel in %s pans', (_name, deltaMode, pan) => {
    expect(
      wheelView({ zoom: 2, pan: { x: 0, y: 0 } }, { deltaX: 3, deltaY: 10, deltaMode, zoomKey: false }, { x: 0, y: 0 }),
    ).toEqual({
      zoom: 2,
      pan,
    });
  });

  it('scales a pinch from its starting zoom, never below 0.05 of it', () => {
    expect(gestureView({ zoom: 3, pan: { x: 0, y: 0 } }, 2, 1.5, { x: 0, y: 0 }).zoom).toBe(3);
    expect(gestureView({ zoom: 3, pan: { x: 0, y: 0 } }, 5, 0, { x: 0, y: 0 }).zoom).toBe(0.25);
  });
});
