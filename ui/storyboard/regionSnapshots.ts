// Undo steps as the pixels of the changed region, taken before the change: no encoding on the
// input path. In the desktop web view one PNG encoding of a busy 1920 × 1080 board blocks the main
// thread for over a second, whether asked for as a data URL or a blob.
import { context2d, copyCanvas } from './boardBitmaps';
import type { Point, Rect } from './editorView';

export interface RegionSnapshot {
  x: number;
  y: number;
  pixels: ImageData;
}

/** Whole-pixel region inside the canvas, at least 1 × 1. */
export function clipRegion(rect: Rect, canvas: { width: number; height: number }): Rect {
  const left = Math.max(0, Math.min(canvas.width - 1, Math.floor(rect.x)));
  const top = Math.max(0, Math.min(canvas.height - 1, Math.floor(rect.y)));
  const right = Math.max(left + 1, Math.min(canvas.width, Math.ceil(rect.x + rect.width)));
  const bottom = Math.max(top + 1, Math.min(canvas.height, Math.ceil(rect.y + rect.height)));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The box a stroke through these points covers at this width (round caps), with a pixel to spare. */
export function strokeRegion(points: readonly Point[], width: number): Rect {
  const reach = width / 2 + 1;
  const xs = points.map((point) => point.x);
  const ys = points.map((point) => point.y);
  const x = Math.min(...xs) - reach;
  const y = Math.min(...ys) - reach;
  return { x, y, width: Math.max(...xs) + reach - x, height: Math.max(...ys) + reach - y };
}

export function unionRegion(a: Rect, b: Rect): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}

export const wholeCanvas = (canvas: { width: number; height: number }): Rect => ({
  x: 0,
  y: 0,
  width: canvas.width,
  height: canvas.height,
});

/** A copy of the drawing as it was when a gesture began (a plain draw, no encoding). */
export const captureBefore = (surface: HTMLCanvasElement) => copyCanvas(surface);

export function snapshotRegion(source: HTMLCanvasElement, region: Rect): RegionSnapshot {
  const clipped = clipRegion(region, source);
  return {
    x: clipped.x,
    y: clipped.y,
    pixels: context2d(source).getImageData(clipped.x, clipped.y, clipped.width, clipped.height),
  };
}

/** Puts the snapshot's pixels back and answers the pixels they replaced (the opposite step). */
export function restoreRegion(surface: HTMLCanvasElement, snapshot: RegionSnapshot): RegionSnapshot {
  const { x, y, pixels } = snapshot;
  const replaced = snapshotRegion(surface, { x, y, width: pixels.width, height: pixels.height });
  context2d(surface).putImageData(pixels, x, y);
  return replaced;
}
