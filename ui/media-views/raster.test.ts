import { describe, expect, it } from 'vitest';
import {
  cropPixelRect,
  moveCropRect,
  presetAspectRatio,
  presetCropRect,
  resizeCropRectAtRatio,
  resizeCropRectFree,
  type CropRect,
} from './raster';

const near = (rect: CropRect) =>
  Object.fromEntries(Object.entries(rect).map(([key, value]) => [key, +value.toFixed(6)]));

describe('preset rectangles', () => {
  it.each([
    ['16:9 on a square', 1, 16 / 9, { x: 0, y: 0.21875, width: 1, height: 0.5625 }],
    ['9:16 on a square', 1, 9 / 16, { x: 0.21875, y: 0, width: 0.5625, height: 1 }],
    ['1:1 on 2:1', 2, 1, { x: 0.25, y: 0, width: 0.5, height: 1 }],
    ['the same ratio', 4 / 3, 4 / 3 + 0.00005, { x: 0, y: 0, width: 1, height: 1 }],
    ['no target ratio ("free")', 1.5, null, { x: 0, y: 0, width: 1, height: 1 }],
    ['a broken picture ratio', Number.NaN, 1, { x: 0, y: 0, width: 1, height: 1 }],
  ])('%s', (_name, picture, target, expected) => {
    expect(near(presetCropRect(picture, target))).toEqual(expected);
  });

  it('holds the picture ratio for "original" and none for "free"', () => {
    expect(presetAspectRatio('original', 1.25)).toBe(1.25);
    expect(presetAspectRatio('free', 1.25)).toBeNull();
    expect(presetAspectRatio('16:9', 1.25)).toBeCloseTo(16 / 9);
    expect(presetCropRect(1.25, presetAspectRatio('original', 1.25))).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });
});

describe('crop pixel rectangle', () => {
  it.each([
    ['width above 1 - x uses 1 - x', { x: 0.5, y: 0, width: 0.9, height: 1 }, 400, 300, [200, 0, 200, 300]],
    ['a zero width gives one pixel', { x: 0.25, y: 0.25, width: 0, height: 0.5 }, 400, 300, [100, 75, 4, 150]],
    ['rounding never passes the edge', { x: 0.1005, y: 0, width: 0.8995, height: 1 }, 1000, 10, [101, 0, 899, 10]],
    ['x at 1 keeps a column', { x: 1, y: 1, width: 1, height: 1 }, 1000, 1000, [990, 990, 10, 10]],
    ['a 1 × 1 source', { x: 0.5, y: 0.5, width: 0.5, height: 0.5 }, 1, 1, [0, 0, 1, 1]],
    ['16:9 of 300 × 400 after a turn', presetCropRect(300 / 400, 16 / 9), 300, 400, [0, 116, 300, 169]],
  ])('%s', (_name, rect, width, height, [left, top, w, h]) => {
    const area = cropPixelRect(rect, width, height);
    expect(area).toEqual({ left, top, width: w, height: h });
    expect(area.left + area.width).toBeLessThanOrEqual(width);
    expect(area.top + area.height).toBeLessThanOrEqual(height);
  });
});

describe('overlay gestures', () => {
  const start = { x: 0.2, y: 0.2, width: 0.4, height: 0.4 };

  it.each([
    ['inside', 0.1, 0.1, { x: 0.3, y: 0.3 }],
    ['past the right and bottom edges', 0.9, 0.9, { x: 0.6, y: 0.6 }],
    ['past the left and top edges', -0.9, -0.9, { x: 0, y: 0 }],
  ])('a move %s', (_name, dx, dy, expected) => {
    expect(near(moveCropRect(start, dx, dy))).toEqual({ ...expected, width: 0.4, height: 0.4 });
  });

  it.each([
    ['south-east shrunk far', 'south-east', -1, -1, { x: 0.2, y: 0.2, width: 0.05, height: 0.05 }],
    ['north-west pushed far', 'north-west', 1, 1, { x: 0.55, y: 0.55, width: 0.05, height: 0.05 }],
    ['north-east out of the box', 'north-east', 1, -1, { x: 0.2, y: 0, width: 0.8, height: 0.6 }],
    ['south-west by a little', 'south-west', -0.1, 0.1, { x: 0.1, y: 0.2, width: 0.5, height: 0.5 }],
  ] as const)('free resize: %s', (_name, handle, dx, dy, expected) => {
    expect(near(resizeCropRectFree(start, handle, dx, dy))).toEqual(expected);
  });

  const square = { width: 500, height: 500 };
  it.each([
    ['mostly sideways follows the width', { x: 0.8, y: 0.65 }, { x: 0.2, y: 0.2, width: 0.6, height: 0.6 }],
    ['mostly downward follows the height', { x: 0.65, y: 0.9 }, { x: 0.2, y: 0.2, width: 0.7, height: 0.7 }],
    ['beyond the box stops at the nearer edge', { x: 2, y: 2 }, { x: 0.2, y: 0.2, width: 0.8, height: 0.8 }],
    ['towards the anchor stops at the minimum', { x: 0, y: 0 }, { x: 0.2, y: 0.2, width: 0.05, height: 0.05 }],
  ])('1:1 south-east: %s', (_name, pointer, expected) => {
    expect(near(resizeCropRectAtRatio(start, 'south-east', pointer, 1, square))).toEqual(expected);
  });

  it('1:1 north-west dragged mostly upward follows the vertical movement', () => {
    const moved = resizeCropRectAtRatio(start, 'north-west', { x: 0.15, y: 0 }, 1, square);
    expect(near(moved)).toEqual({ x: 0, y: 0, width: 0.6, height: 0.6 });
  });

  it('16:9 in a wide box keeps its pixel ratio, and changes nothing when no size fits', () => {
    const box = { width: 800, height: 400 };
    const moved = resizeCropRectAtRatio(
      { x: 0, y: 0, width: 0.5, height: 0.5625 },
      'south-east',
      { x: 0.8, y: 0 },
      16 / 9,
      box,
    );
    expect((moved.width * box.width) / (moved.height * box.height)).toBeCloseTo(16 / 9);
    // east of the anchor there is less room than the minimum width
    expect(
      resizeCropRectAtRatio({ x: 0.96, y: 0.2, width: 0.04, height: 0.04 }, 'south-east', { x: 1, y: 1 }, 1, square),
    ).toEqual({
      x: 0.96,
      y: 0.2,
      width: 0.04,
      height: 0.04,
    });
  });
});
