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
    [
      'moved up when the room below is short',
      { x: 100, y: 600 },
      280,
      500,
      1,
      18,
      152,
      undefined,
      [118, 284, 500, 500],
    ],
    ['moved up to stay above the bottom limit', { x: 100, y: 300 }, 280, 300, 1, 18, 152, 500, [118, 200, 300, 300]],
    ['cut only by the room above the bottom limit', { x: 100, y: 300 }, 280, 500, 1, 18, 152, 500, [118, 16, 484, 484]],
    ['moved up from the very bottom', { x: 100, y: 790 }, 280, 500, 1, 18, 152, undefined, [118, 284, 500, 500]],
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

  it('a window shorter than the panel cuts it below the top margin, its content at least 96', () => {
    const short = { width: 1000, height: 300 };
    expect(computeFloatingPanelBox({ x: 100, y: 200 }, 280, 500, 1, 18, 152, undefined, short)).toMatchObject({
      top: 16,
      shellHeight: 268,
      contentHeight: 268,
    });
    const tiny = { width: 1000, height: 100 };
    expect(computeFloatingPanelBox({ x: 100, y: 50 }, 280, 500, 1, 18, 152, undefined, tiny)).toMatchObject({
      top: 16,
      shellHeight: 68,
      contentHeight: 96,
    });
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
