import { describe, expect, it } from 'vitest';
import {
  chooseReviewLayout,
  clampReviewCardAspect,
  isCompactReview,
  nextReviewFocus,
  oneRowWidthTerm,
  parseAspectRatioText,
  placeFixedReviewCard,
  placeOrbitCard,
  readNodeAspectRatio,
  resolveReviewKey,
  reviewMediaAspectRatio,
  starPressRating,
  twoRowWidthTerm,
} from './reviewLayout';

const ratio = (aspectRatio: string) => ({ aspectRatio });

describe('aspect ratios', () => {
  it.each([
    ['16:9', 16 / 9],
    ['16 / 9', 16 / 9],
    [' 2.35:1 ', 2.35],
    ['auto', null],
    ['.5:1', null],
    ['1e3:1', null],
    ['0:1', null],
    ['1:0', null],
    ['16:9:1', null],
    ['', null],
  ])('%j parses to %s', (text, expected) => {
    const parsed = parseAspectRatioText(text);
    if (expected === null) expect(parsed).toBeNull();
    else expect(parsed).toBeCloseTo(expected, 10);
  });

  it.each([
    [{ aspectRatio: 'auto', width: 200, height: 100 }, 2],
    [{ aspectRatio: 'auto', width: 0, height: 100 }, null],
    [{ width: Number.NaN, height: 100 }, null],
    [{ aspectRatio: '3:1' }, 3],
  ])('reads %j as %s, falling back to the box', (node, expected) => {
    expect(readNodeAspectRatio(node)).toBe(expected);
  });

  it('sizes 3:1 as 1.9, 1:3 as 9/16 and a node without a ratio as 4/3', () => {
    expect(clampReviewCardAspect(ratio('3:1'))).toBe(1.9);
    expect(clampReviewCardAspect(ratio('1:3'))).toBe(0.5625);
    expect(clampReviewCardAspect({})).toBeCloseTo(4 / 3, 10);
    expect(reviewMediaAspectRatio('single', ratio('3:1'))).toBe('1.9');
    expect(reviewMediaAspectRatio('orbit', ratio('3:1'))).toBe('16 / 9');
  });
});

describe('layouts', () => {
  it.each([
    [[], 'single'],
    [[ratio('16:9')], 'single'],
    [[ratio('16:9'), ratio('1:1')], 'pair'],
    [[ratio('1:1'), ratio('9:16'), ratio('3:4')], 'trio-row'],
    [[ratio('1:1'), ratio('9:16'), {}], 'trio'],
    // sized as 1.9 but counted with its real ratio
    [[ratio('1:1'), ratio('1:3'), ratio('3:1')], 'trio'],
    [[ratio('1:1'), ratio('1:1'), ratio('1:1'), ratio('3:4')], 'quad-row'],
    [Array.from({ length: 4 }, () => ratio('16:9')), 'quad-grid'],
    [Array.from({ length: 5 }, () => ratio('1:1')), 'orbit'],
  ])('%j gives %s', (nodes, layout) => {
    expect(chooseReviewLayout(nodes)).toBe(layout);
  });

  it.each([
    [4 / 3, 'calc(133.333vh - 226.667px)', 'calc(66.667vh - 181.333px)'],
    [16 / 9, 'calc(177.778vh - 302.222px)', 'calc(88.889vh - 241.778px)'],
    [9 / 16, 'calc(56.25vh - 95.625px)', 'calc(28.125vh - 76.5px)'],
  ])('width terms for %s', (aspect, oneRow, twoRow) => {
    expect(oneRowWidthTerm(aspect)).toBe(oneRow);
    expect(twoRowWidthTerm(aspect)).toBe(twoRow);
  });

  it('places a quad-grid of 16:9 cards in a 2 × 2 grid', () => {
    const placements = [0, 1, 2, 3].map((i) => placeFixedReviewCard(i, 'quad-grid', ratio('16:9')));
    expect(placements.map((p) => p.transform)).toEqual([
      'translate(calc(-100% - 24px), calc(-100% - 12px))',
      'translate(24px, calc(-100% - 12px))',
      'translate(calc(-100% - 24px), 12px)',
      'translate(24px, 12px)',
    ]);
    expect(placements[0]).toMatchObject({
      left: '50%',
      top: 'calc(50% + 16px)',
      zIndex: 100,
      width: 'max(72px, min(42vw, calc(88.889vh - 241.778px)))',
      blurPx: 0,
      scale: 1,
    });
    expect(placements[3].zIndex).toBe(103);
  });

  it('centres a quad-row at quarters of the width with narrow cards', () => {
    const placements = [0, 1, 2, 3].map((i) => placeFixedReviewCard(i, 'quad-row', ratio('1:1')));
    expect(placements.map((p) => p.left)).toEqual(['12.5%', '37.5%', '62.5%', '87.5%']);
    expect(placements[0].width).toBe('max(58px, min(22vw, calc(100vh - 170px)))');
  });
});

describe('the ring', () => {
  const rows = (count: number) =>
    Array.from({ length: count }, (_, i) => {
      const p = placeOrbitCard(i, count, 0);
      return [
        parseFloat(p.left).toFixed(3),
        parseFloat(p.top).toFixed(3),
        p.zIndex,
        p.blurPx.toFixed(3),
        Number(p.scale.toFixed(4)),
      ];
    });

  it('places five cards', () => {
    expect(rows(5)).toEqual([
      ['50.000', '53.500', 500, '0.000', 1],
      ['16.000', '42.500', 240, '0.350', 0.65],
      ['42.583', '31.765', 100, '2.400', 0.2],
      ['57.417', '31.765', 100, '2.400', 0.2],
      ['84.000', '42.500', 240, '0.350', 0.65],
    ]);
  });

  it('places eight cards', () => {
    expect(rows(8)).toEqual([
      ['50.000', '55.000', 500, '0.000', 1],
      ['23.130', '51.339', 310, '0.350', 0.65],
      ['12.000', '42.500', 240, '0.881', 0.35],
      ['35.458', '30.952', 170, '1.869', 0.275],
      ['50.000', '30.000', 100, '2.400', 0.2],
      ['64.542', '30.952', 170, '1.869', 0.275],
      ['88.000', '42.500', 240, '0.881', 0.35],
      ['76.870', '51.339', 310, '0.350', 0.65],
    ]);
  });

  it('brings the focused card to the front, focus taken modulo the count', () => {
    expect(placeOrbitCard(3, 5, 8)).toEqual(placeOrbitCard(0, 5, 0));
    expect(placeOrbitCard(4, 5, -1).zIndex).toBe(500);
  });

  it('is compact above eight cards', () => {
    expect(isCompactReview(8)).toBe(false);
    expect(isCompactReview(9)).toBe(true);
  });
});

describe('focus, stars and keys', () => {
  it.each([
    [-1, 4, 0, 3],
    [4, 4, 3, 0],
    [1, 4, 0, 1],
    [0, 4, 0, null],
    [1, 0, 0, null],
  ])('moving to %s of %s from %s gives %s', (target, count, current, expected) => {
    expect(nextReviewFocus(target, count, current)).toBe(expected);
  });

  it.each([
    [5, 5, undefined],
    [5, 3, 3],
    [undefined, 2, 2],
  ])('a star press on rating %s with star %s gives %s', (current, star, expected) => {
    expect(starPressRating(current, star)).toBe(expected);
  });

  const key = (k: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    ...mods,
  });

  it.each([
    [key('Escape'), false, { type: 'close' }],
    [key('b', { ctrlKey: true }), false, { type: 'close' }],
    [key('B', { metaKey: true, shiftKey: true }), true, { type: 'close' }],
    [key('b', { metaKey: true, altKey: true }), true, { type: 'none' }],
    [key('b'), true, { type: 'none' }],
    [key('ArrowLeft'), false, { type: 'previous' }],
    [key('ArrowRight'), true, { type: 'next' }],
    [key('ArrowDown'), true, { type: 'discard', discarded: true }],
    [key('ArrowUp'), true, { type: 'discard', discarded: false }],
    [key('ArrowDown'), false, { type: 'none' }],
    [key('4'), true, { type: 'rate', rating: 4 }],
    [key('0'), true, { type: 'rate', rating: undefined }],
    [key('6'), true, { type: 'none' }],
    [key('4'), false, { type: 'none' }],
    [key('4', { ctrlKey: true }), true, { type: 'none' }],
    [key('4', { metaKey: true }), true, { type: 'none' }],
    [key('4', { altKey: true }), true, { type: 'none' }],
  ])('%j with a focused node %s resolves to %j', (event, hasFocused, action) => {
    expect(resolveReviewKey(event, hasFocused)).toEqual(action);
  });
});
