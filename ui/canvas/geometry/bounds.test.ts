import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { fitViewportToNodes, getNodesBounds, getNodesExtent, intervalGap, resetViewportToNodes } from './bounds';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const sizes = { getNodeWidth, getNodeHeight };
const node = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...extra,
});
const canvas = { width: 1600, height: 900 };

describe('bounds and extents', () => {
  it('spans the nodes with their own or default sizes and skips nodes without a position', () => {
    const nodes = [
      node('a', 0, 0),
      node('b', 1000, 500, { width: 100, height: 40 }),
      node('c', 0, 0, { type: 'audio' }),
      node('d', Number.NaN, 3),
    ];
    expect(getNodesBounds(nodes, getNodeWidth, getNodeHeight)).toEqual({
      left: -160,
      centerX: 445,
      right: 1050,
      top: -90,
      centerY: 215,
      bottom: 520,
    });
    expect(getNodesExtent(nodes, getNodeWidth, getNodeHeight)).toEqual({
      minX: -160,
      maxX: 1050,
      minY: -90,
      maxY: 520,
    });
  });

  it('has no bounds and a zero extent without placed nodes', () => {
    expect(getNodesBounds([], getNodeWidth, getNodeHeight)).toBeNull();
    expect(getNodesBounds([node('a', Infinity, 0)], getNodeWidth, getNodeHeight)).toBeNull();
    expect(getNodesExtent([], getNodeWidth, getNodeHeight)).toEqual({ minX: 0, maxX: 0, minY: 0, maxY: 0 });
  });

  it.each([
    [0, 10, 20, 30, 10],
    [20, 30, 0, 10, 10],
    [0, 10, 10, 20, 0],
    [0, 10, 5, 6, 0],
  ])('intervalGap(%i, %i, %i, %i) = %i', (a1, a2, b1, b2, gap) => {
    expect(intervalGap(a1, a2, b1, b2)).toBe(gap);
  });
});

describe('fitViewportToNodes and resetViewportToNodes', () => {
  it.each<[string, CanvasNode[], { zoom: number; centerX: number; centerY: number }]>([
    ['no nodes', [], { zoom: 1, centerX: 0, centerY: 0 }],
    // min(1600 / 480, 900 / 340, 2) = 2
    ['one default node', [node('a', 10, 20)], { zoom: 2, centerX: 10, centerY: 20 }],
    [
      'a spread that needs less than 0.1',
      [node('a', 0, 0), node('b', 40_000, 0)],
      { zoom: 1600 / (40_320 + 160), centerX: 20_000, centerY: 0 },
    ],
    [
      'a huge node',
      [node('a', 0, 0, { width: 1e12, height: 10 })],
      { zoom: 1600 / (1e12 + 160), centerX: 0, centerY: 0 },
    ],
  ])('fit with %s', (_name, targetNodes, viewport) => {
    const fitted = fitViewportToNodes({ targetNodes, canvas, ...sizes });
    expect(fitted.zoom).toBeCloseTo(viewport.zoom, 12);
    expect([fitted.centerX, fitted.centerY]).toEqual([viewport.centerX, viewport.centerY]);
  });

  it('fit never zooms in beyond the given maximum', () => {
    expect(fitViewportToNodes({ targetNodes: [node('a', 0, 0, { width: 1, height: 1 })], canvas, ...sizes }).zoom).toBe(
      2,
    );
    const tight = { targetNodes: [node('a', 0, 0)], canvas, ...sizes, padding: 0 };
    expect(fitViewportToNodes({ ...tight, maxScale: 3 }).zoom).toBe(3);
    expect(fitViewportToNodes({ ...tight, maxScale: 10 }).zoom).toBe(5);
  });

  it('fit on a stage without a size keeps a usable zoom', () => {
    expect(fitViewportToNodes({ targetNodes: [node('a', 5, 6)], canvas: { width: 0, height: 0 }, ...sizes })).toEqual({
      zoom: 1,
      centerX: 5,
      centerY: 6,
    });
  });

  it('reset centres at zoom 1', () => {
    expect(resetViewportToNodes([node('a', 0, 0), node('b', 100, 50)], getNodeWidth, getNodeHeight)).toEqual({
      zoom: 1,
      centerX: 50,
      centerY: 25,
    });
    expect(resetViewportToNodes([], getNodeWidth, getNodeHeight)).toEqual({ zoom: 1, centerX: 0, centerY: 0 });
  });
});
