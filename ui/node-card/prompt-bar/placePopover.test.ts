import { describe, expect, it } from 'vitest';
import { imageSizePopoverSize, modelDropdownSize, placePopover, type AnchorBox } from './placePopover';

const VIEW = { width: 1000, height: 800 };
const anchor = (left: number, top: number, width = 100, height = 30): AnchorBox => ({ left, top, width, height });

describe('placePopover', () => {
  it.each([
    [
      'opens below with room there',
      anchor(100, 100),
      [200, 300, 'left', undefined],
      { left: 100, top: 138, width: 200, maxHeight: 300, transformOrigin: 'top center' },
    ],
    [
      'forced up although below has more room',
      anchor(100, 300),
      [200, 300, 'left', 'up'],
      { left: 100, bottom: 508, maxHeight: 276, transformOrigin: 'bottom center' },
    ],
    [
      'taller than both rooms: the larger room above, cut to it',
      anchor(100, 500),
      [200, 700, 'left', undefined],
      { bottom: 308, maxHeight: 476 },
    ],
    [
      'right alignment clamped 16 px inside the window',
      anchor(900, 100, 80),
      [340, 244, 'right', undefined],
      { left: 640 },
    ],
    ['right alignment at the left edge', anchor(0, 100, 80), [340, 244, 'right', undefined], { left: 16 }],
    [
      'centre, rounded to half pixels',
      anchor(100.2, 100.2, 51),
      [196, 260, 'center', undefined],
      { left: 27.5, top: 138 },
    ],
    [
      'no room at all keeps the height',
      anchor(100, 0, 100, 800),
      [200, 300, 'left', 'down'],
      { top: 808, maxHeight: 300 },
    ],
  ] as const)('%s', (_name, box, [width, height, alignment, forced], expected) => {
    expect(placePopover(box, width, height, alignment, forced, VIEW).placement).toMatchObject({
      position: 'fixed',
      ...expected,
    });
  });

  it('shrinks to a window smaller than the popover, keeping the margins', () => {
    const { placement } = placePopover(anchor(10, 10, 20, 20), 340, 360, 'left', undefined, { width: 150, height: 90 });
    expect(placement).toMatchObject({ left: 16, width: 160, maxHeight: 80 });
  });

  it('sizes the model list by its longest name and caps its height', () => {
    const metrics = { buttonFontSize: 12, buttonIconSize: 14, buttonPadding: 6 };
    expect(modelDropdownSize({ ...metrics, longestNameLength: 10, count: 3 })).toEqual({
      width: 190,
      height: 3 * 42 + 16,
      alignment: 'center',
    });
    expect(modelDropdownSize({ ...metrics, longestNameLength: 40, count: 30 })).toMatchObject({
      width: 260,
      height: 244,
    });
    expect([4, 8, 9].map((count) => imageSizePopoverSize(count).width)).toEqual([252, 300, 340]);
  });
});
