import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { findFreeNodeSpot, ringOffsets } from './freeSpot';

const node = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...extra,
});
// cells of a 320 × 180 node with gap 24
const CW = 344;
const CH = 204;
const opts = { gap: 24 };

describe('ringOffsets', () => {
  it('orders ring 1 nearest first, upper before lower, left before right', () => {
    expect(ringOffsets(1)).toEqual([
      [0, -1],
      [-1, 0],
      [1, 0],
      [0, 1],
      [-1, -1],
      [1, -1],
      [-1, 1],
      [1, 1],
    ]);
    expect(ringOffsets(0)).toEqual([[0, 0]]);
    expect(ringOffsets(17)).toHaveLength(8 * 17);
  });
});

describe('findFreeNodeSpot', () => {
  it.each([
    ['an empty canvas takes the start exactly', [], { x: 100, y: 50 }],
    ['an occupied centre goes up first', [node('a', 100, 50)], { x: 100, y: 50 - CH }],
    ['then left', [node('a', 100, 50), node('b', 100, 50 - CH)], { x: 100 - CW, y: 50 }],
    ['then right', [node('a', 100, 50), node('b', 100, 50 - CH), node('c', 100 - CW, 50)], { x: 100 + CW, y: 50 }],
    [
      'then below, before any corner',
      [node('a', 100, 50), node('b', 100, 50 - CH), node('c', 100 - CW, 50), node('d', 100 + CW, 50)],
      { x: 100, y: 50 + CH },
    ],
  ])('%s', (_name, nodes, expected) => {
    expect(findFreeNodeSpot(100, 50, nodes, opts)).toEqual(expected);
  });

  it('counts sizes, the audio default and the gap; nodes without a finite centre take no room', () => {
    // a 320 × 144 audio node 300 below: |dy| 300 is not < (144 + 180) / 2 + 24 = 186, so the start is free
    expect(findFreeNodeSpot(0, 0, [node('a', 0, 300, { type: 'audio' })], opts)).toEqual({ x: 0, y: 0 });
    // 2 units closer than the sum of the halves and the gap: taken
    expect(findFreeNodeSpot(0, 0, [node('a', 0, 184, { type: 'audio' })], opts)).not.toEqual({ x: 0, y: 0 });
    expect(findFreeNodeSpot(0, 0, [node('a', 0, 0, { width: 10, height: 10 })], { gap: 0 })).not.toEqual({
      x: 0,
      y: 0,
    });
    expect(findFreeNodeSpot(0, 0, [node('a', Number.NaN, 0)], opts)).toEqual({ x: 0, y: 0 });
  });

  it('tests constrained points and falls back to the first free raw point when none is free', () => {
    const nodes = [node('a', 0, 0)];
    // everything is pushed onto the occupied start point
    const toStart = () => ({ x: 0, y: 0 });
    expect(findFreeNodeSpot(0, 0, nodes, { ...opts, constrain: toStart })).toEqual({ x: 0, y: -CH });
    // the view ends 100 above the start: the upper cell is pulled down onto the node, so left wins
    const belowTop = (point: { x: number; y: number }) => ({ x: point.x, y: Math.max(point.y, -100) });
    expect(findFreeNodeSpot(0, 0, nodes, { ...opts, constrain: belowTop })).toEqual({ x: -CW, y: 0 });
  });

  it('goes below the lowest node when 18 rings are full', () => {
    const wall = node('wall', 0, 0, { width: 100_000, height: 100_000 });
    const low = node('low', 500, 60_000, { width: 100, height: 200 });
    expect(findFreeNodeSpot(0, 0, [wall, low], opts)).toEqual({ x: 500, y: 60_000 + (200 + 180) / 2 + 24 });
  });
});
