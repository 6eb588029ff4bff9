import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { fitMediaDisplaySize } from './mediaSize';

describe('fitMediaDisplaySize', () => {
  it.each([
    // target 180, longest side 600
    [1920, 1080, 320, 180],
    [1080, 1920, 180, 320],
    [1000, 1000, 180, 180],
    [2520, 1080, 420, 180],
    [4000, 1000, 600, 150],
    [1001, 1000, 180, 180],
    // a regular ratio whose long term alone exceeds the cap still fits under it
    [100, 1001, 60, 600],
    [1001, 100, 600, 60],
  ])('%i x %i fits as %i x %i', (width, height, fittedWidth, fittedHeight) => {
    expect(fitMediaDisplaySize(width, height, 180, 600)).toEqual({ width: fittedWidth, height: fittedHeight });
  });

  it('without a longest side a regular ratio stays a whole multiple of its terms', () => {
    expect(fitMediaDisplaySize(100, 1001)).toEqual({ width: 200, height: 2002 });
    expect(fitMediaDisplaySize(1600, 900)).toEqual({ width: 320, height: 180 });
  });

  it.each([
    ['NaN sides', Number.NaN, Number.NaN],
    ['zero sides', 0, 0],
    ['negative sides', -5, -8],
    ['infinite sides', Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY],
  ])('answers a square for %s', (_name, width, height) => {
    expect(fitMediaDisplaySize(width, height, 180, 600)).toEqual({ width: 180, height: 180 });
  });

  it('never exceeds the longest side and keeps the orientation', () => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 100_000 }), fc.integer({ min: 1, max: 100_000 }), (width, height) => {
        const size = fitMediaDisplaySize(width, height, 180, 600);
        expect(Math.max(size.width, size.height)).toBeLessThanOrEqual(600);
        expect(Math.min(size.width, size.height)).toBeGreaterThanOrEqual(1);
        if (width > height) expect(size.width).toBeGreaterThanOrEqual(size.height);
        if (width < height) expect(size.width).toBeLessThanOrEqual(size.height);
      }),
    );
  });
});
