import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { arrangeSelection, type ArrangeMode } from './arrange';
import { worldBox } from './space';

const sizes = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, width = 100, height = 50): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  width,
  height,
});
const positions = (nodes: CanvasNode[]) => Object.fromEntries(nodes.map((item) => [item.id, [item.x, item.y]]));

describe('arrangeSelection', () => {
  // selection bounding box: x -50..450, y -25..225 → centre (200, 100)
  const nodes = [node('c', 400, 0), node('a', 0, 200), node('b', 200, 100), node('other', 999, 999)];
  const arrange = (mode: ArrangeMode, extra: Partial<Parameters<typeof arrangeSelection>[0]> = {}) =>
    arrangeSelection({ nodes, selectedIds: ['a', 'b', 'c'], mode, gap: 10, ...sizes, ...extra });

  it('lines up a row by x around the centre', () => {
    // total width 3 × 100 + 2 × 10 = 320, from 40
    expect(positions(arrange('horizontal'))).toEqual({
      a: [90, 100],
      b: [200, 100],
      c: [310, 100],
      other: [999, 999],
    });
  });

  it('lines up a column by y around the centre', () => {
    // total height 3 × 50 + 2 × 10 = 170, from 15
    expect(positions(arrange('vertical'))).toEqual({ c: [200, 40], b: [200, 100], a: [200, 160], other: [999, 999] });
  });

  it('arranges five nodes as a grid of three columns and two rows', () => {
    const five = [node('a', 0, 0), node('b', 10, 0), node('c', 20, 0), node('d', 0, 10, 200, 80), node('e', 10, 10)];
    const result = arrangeSelection({
      nodes: five,
      selectedIds: five.map((item) => item.id),
      mode: 'grid',
      gap: 10,
      ...sizes,
    });
    const xs = new Set(result.map((item) => item.x));
    const ys = new Set(result.map((item) => item.y));
    expect([xs.size, ys.size]).toEqual([3, 2]);
    // column 0 is as wide as d (200), row 1 as tall as d (80); the block is centred on (0, 10):
    // columns 200 + 100 + 100 + 2 × 10 = 420 wide from -210, rows 50 + 80 + 10 = 140 high from -60
    expect(positions(result)).toEqual({
      a: [-110, -35],
      b: [50, -35],
      c: [160, -35],
      d: [-110, 40],
      e: [50, 40],
    });
  });

  it.each([
    // the row spans x 40..360 and y 75..125
    ['left', worldBox(100, -1000, 2000, 1000), 'x', 60],
    ['right', worldBox(-2000, -1000, 300, 1000), 'x', -60],
    ['top', worldBox(-2000, 80, 2000, 1000), 'y', 5],
    ['bottom', worldBox(-2000, -1000, 2000, 100), 'y', -25],
    ['a block larger than the bounds: near edge first', worldBox(100, -1000, 200, 1000), 'x', 60],
  ] as const)('keeps the block inside view bounds from the %s', (_name, viewportBounds, axis, shift) => {
    const plain = arrange('horizontal');
    const shifted = arrange('horizontal', { viewportBounds });
    for (const [index, item] of shifted.slice(0, 3).entries()) {
      expect(item[axis] - plain[index][axis]).toBeCloseTo(shift, 9);
    }
  });

  it.each([
    ['no selection', []],
    ['a single node', ['a']],
    ['ids that do not exist', ['x', 'y']],
  ])('with %s returns the very same list', (_name, selectedIds) => {
    expect(arrangeSelection({ nodes, selectedIds, mode: 'grid', ...sizes })).toBe(nodes);
  });

  it('leaves unselected nodes as they are and places nodes without a position', () => {
    const broken = { ...node('n', Number.NaN, Number.NaN), width: undefined, height: undefined };
    const list = [node('a', 0, 0), broken, node('z', 5, 5)];
    const result = arrangeSelection({ nodes: list, selectedIds: ['a', 'n'], mode: 'horizontal', gap: 32, ...sizes });
    expect(result[2]).toBe(list[2]);
    // centred on a, the only placed node; n sorts last and takes the default width 320
    expect(positions(result)).toEqual({ a: [-176, 0], n: [66, 0], z: [5, 5] });
  });
});
