import { describe, expect, it } from 'vitest';
import { NO_SHIFT, promptBarShift, type ScreenBox } from './barPlacement';

const view = { width: 800, height: 600 };
const bar = (left: number, top: number): ScreenBox => ({ left, top, width: 560, height: 150 });
const node = (left: number, top: number): ScreenBox => ({ left, top, width: 320, height: 180 });

describe('prompt bar placement', () => {
  it.each([
    // name, bar as drawn, node, expected shift
    ['room below: stays under its node', bar(120, 206), node(240, 20), { dx: 0, dy: 0 }],
    ['cut by the bottom edge: flips above its node', bar(120, 486), node(240, 300), { dx: 0, dy: -342 }],
    ['near the right edge: moves left inside the window', bar(500, 206), node(620, 20), { dx: -276, dy: 0 }],
    ['near the left edge: moves right inside the window', bar(-200, 206), node(-80, 20), { dx: 216, dy: 0 }],
    // a node as tall as the window: neither side fits, so the bar moves up to the bottom margin
    [
      'no room either side: kept inside the window',
      bar(120, 566),
      { left: 240, top: 0, width: 320, height: 560 },
      { dx: 0, dy: -132 },
    ],
  ])('%s', (_name, drawn, card, expected) => {
    expect(promptBarShift({ bar: drawn, current: NO_SHIFT, node: card, view })).toEqual(expected);
  });

  it('measures from where the bar would be unshifted, so a second pass keeps the shift', () => {
    const first = promptBarShift({ bar: bar(120, 486), current: NO_SHIFT, node: node(240, 300), view });
    const moved = bar(120 + first.dx, 486 + first.dy);
    expect(promptBarShift({ bar: moved, current: first, node: node(240, 300), view })).toEqual(first);
  });

  it('keeps clear of the rail at the left edge', () => {
    const rail = { left: 16, top: 150, width: 44, height: 300 };
    const shift = promptBarShift({
      bar: bar(-200, 206),
      current: NO_SHIFT,
      node: node(-80, 20),
      view,
      obstacles: [rail],
    });
    expect(shift).toEqual({ dx: 16 + 44 + 8 + 200, dy: 0 });
  });

  it('stays above the bottom-left controls where it would cover them, not where it passes beside them', () => {
    const controls = { left: 16, top: 540, width: 300, height: 44 };
    const under = promptBarShift({
      bar: bar(120, 390),
      current: NO_SHIFT,
      node: { left: 240, top: 194, width: 320, height: 180 },
      view,
      obstacles: [controls],
    });
    // 390 + 150 reaches into the 8 px kept above the controls: flipped above the node, 16 px gap kept
    expect(under.dy).toBe(194 - 16 - 150 - 390);
    const beside = promptBarShift({
      bar: { left: 400, top: 380, width: 300, height: 150 },
      current: NO_SHIFT,
      node: { left: 400, top: 194, width: 300, height: 180 },
      view,
      obstacles: [controls],
    });
    expect(beside).toEqual(NO_SHIFT);
  });
});
