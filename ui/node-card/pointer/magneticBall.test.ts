import { describe, expect, it } from 'vitest';
import {
  attractsBall,
  burstLength,
  burstParticles,
  chargedScale,
  clampBallOffset,
  handleHitArea,
} from './magneticBall';

describe('the magnetic ball', () => {
  it.each([
    ['right, inside', 'right', 10, -20, { x: 10, y: -20 }],
    ['right, pulled across the edge', 'right', -15, 5, { x: 0, y: 5 }],
    ['left, pulled across the edge', 'left', 30, 5, { x: 0, y: 5 }],
    ['left, far out on the axis', 'left', -200, 0, { x: -63, y: 0 }],
    ['right, far above the edge', 'right', 0, -500, { x: 0, y: -63 }],
    ['right, corner shortened to the radius', 'right', 63, 63, { x: 63 / Math.SQRT2, y: 63 / Math.SQRT2 }],
  ] as const)('clamps its offset: %s', (_name, side, dx, dy, expected) => {
    const offset = clampBallOffset(side, dx, dy, 63);
    expect(offset.x).toBeCloseTo(expected.x, 9);
    expect(offset.y).toBeCloseTo(expected.y, 9);
  });

  it.each([
    ['left', -30, 0, true],
    ['left', 30, 0, false],
    ['right', 30, 40, true],
    ['right', 40, 50, false],
  ] as const)('on the %s side the pointer at (%i, %i) attracts it: %s', (side, dx, dy, attracts) => {
    expect(attractsBall(side, dx, dy, 63)).toBe(attracts);
  });

  it('charges from 0.7 to the burst scale in 1.6 s and never beyond', () => {
    expect([0, 1, 1.6, 5].map(chargedScale)).toEqual([0.7, 1.2, 1.5, 1.5]);
  });

  it('bursts into six particles within their ranges and returns after the slowest one', () => {
    const lowest = burstParticles(() => 0);
    expect(lowest).toHaveLength(6);
    expect(lowest[0]).toEqual({ dx: 14, dy: 0, size: 2, duration: 0.4 });
    const highest = burstParticles(() => 0.999999);
    expect(highest[0].size).toBeCloseTo(16, 4);
    expect(Math.hypot(highest[0].dx, highest[0].dy)).toBeCloseTo(54, 4);
    expect(burstLength([...lowest, { ...lowest[0], duration: 0.55 }], 60)).toBeCloseTo(610, 9);
  });

  it('keeps the hit area at least 88 px wide and twice as high', () => {
    expect(handleHitArea(63)).toEqual({ width: 88, height: 176 });
    expect(handleHitArea(120)).toEqual({ width: 120, height: 240 });
  });
});
