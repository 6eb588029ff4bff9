import { describe, expect, it } from 'vitest';
import { computeFloatingPanelBox, placeFloatingPanel } from './floatingPanel';

const view = { width: 1000, height: 800 };

describe('floating panel placement', () => {
  it.each([
    // anchor, width, height, scale, gap, minimum, bottom limit → left, top, shell height, content height
    ['beside its anchor', { x: 100, y: 200 }, 280, 300, 1, 18, 56, undefined, [118, 200, 300, 300]],
    ['pushed left at the right edge', { x: 900, y: 200 }, 280, 300, 1, 18, 56, undefined, [704, 200, 300, 300]],
    ['kept off the top and left edges', { x: -50, y: -40 }, 280, 300, 1, 18, 56, undefined, [16, 16, 300, 300]],
    ['without an anchor', null, 280, 300, 1, 18, 56, undefined, [96, 96, 300, 300]],
    ['cut to the room of a short window', { x: 100, y: 600 }, 280, 500, 1, 18, 152, undefined, [118, 600, 184, 184]],
    ['cut to the bottom limit', { x: 100, y: 300 }, 280, 500, 1, 18, 152, 500, [118, 300, 200, 200]],
    [
      'content at least 96 when the room is tiny',
      { x: 100, y: 740 },
      280,
      500,
      1,
      18,
      152,
      undefined,
      [118, 740, 44, 96],
    ],
    [
      'no room at all keeps the requested height',
      { x: 100, y: 790 },
      280,
      500,
      1,
      18,
      152,
      undefined,
      [118, 790, 500, 500],
    ],
    [
      'scaled: content height in unscaled pixels',
      { x: 100, y: 100 },
      200,
      300,
      2,
      10,
      50,
      undefined,
      [110, 100, 600, 300],
    ],
  ] as const)('%s', (_name, anchor, width, height, scale, gap, minimum, bottom, expected) => {
    const box = computeFloatingPanelBox(anchor, width, height, scale, gap, minimum, bottom, view);
    expect([box.left, box.top, box.shellHeight, box.contentHeight]).toEqual(expected);
    expect(box.shellWidth).toBe(Math.round(width * scale));
  });

  it('a minimum larger than the request wins while it fits', () => {
    expect(computeFloatingPanelBox({ x: 0, y: 100 }, 200, 100, 1, 0, 180, undefined, view).shellHeight).toBe(180);
  });

  it('gives the shell a fixed box and the content its unscaled width', () => {
    const placed = placeFloatingPanel(
      { anchor: { x: 900, y: 200 }, width: 280, height: 300, gap: 18, borderRadius: 24 },
      view,
    );
    expect(placed.shellStyle).toEqual({
      position: 'fixed',
      left: 704,
      top: 200,
      width: 280,
      height: 300,
      maxHeight: 300,
      borderRadius: 24,
    });
    expect(placed.contentStyle).toEqual({ width: 280, height: 300 });
  });
});
