import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { computeEdgeCurve, edgeCurvePath, pointOnEdgeCurve } from './edgeCurve';
import {
  computeClickSelection,
  getEdgeMidpoint,
  hitTestEdgesInBox,
  hitTestNodesInBox,
  isPartOfMultiSelection,
  normalizeRect,
} from './hitTest';
import { stageBox, stagePoint, worldPoint, worldToStage } from './space';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...extra,
});
const edge = (id: string, source: string, target: string): CanvasEdge => ({
  id,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

describe('computeEdgeCurve', () => {
  it.each([
    ['a long edge takes the largest offset', 0, 1000, 'right', 'left', 120, 880],
    ['a short edge takes the smallest offset', 0, 20, 'right', 'left', 14, 6],
    ['in between the offset follows the distance', 0, 250, 'right', 'left', 70, 180],
    ['handles turned around', 0, 250, 'left', 'right', -70, 320],
  ] as const)('%s', (_name, x1, x2, d1, d2, control1X, control2X) => {
    const curve = computeEdgeCurve({ x: x1, y: 5 }, d1, { x: x2, y: 50 }, d2);
    expect(curve.control1).toEqual({ x: control1X, y: 5 });
    expect(curve.control2.x).toBeCloseTo(control2X, 9);
    expect(curve.control2.y).toBe(50);
    expect(pointOnEdgeCurve(curve, 0)).toEqual(curve.start);
    expect(pointOnEdgeCurve(curve, 1)).toEqual(curve.end);
  });

  it('writes SVG path data', () => {
    const curve = computeEdgeCurve({ x: 0, y: 0 }, 'right', { x: 20, y: 10 }, 'left');
    expect(edgeCurvePath(curve)).toBe('M 0 0 C 14 0, 6 10, 20 10');
  });
});

describe('hitTestNodesInBox', () => {
  const nodes = [node('a', 0, 0), node('b', 400, 0), node('c', 0, 400, { type: 'audio' }), node('d', Number.NaN, 0)];

  it.each([
    ['a box inside one node', stageBox(-10, -10, 10, 10), ['a']],
    ['a box sharing only an edge', stageBox(160, -5, 170, 5), ['a']],
    ['a box between nodes', stageBox(161, -5, 239, 5), []],
    ['a box over everything, in node order', stageBox(-1000, -1000, 1000, 1000), ['a', 'b', 'c']],
    ['a box touching the audio node at its own height', stageBox(-5, 472, 5, 480), ['c']],
  ])('%s', (_name, box, hits) => {
    expect(hitTestNodesInBox({ nodes, box, pan: stagePoint(0, 0), scale: 1, getNodeWidth, getNodeHeight })).toEqual(
      hits,
    );
  });

  it('works on screen rectangles', () => {
    // at zoom 0.5 with pan (100, 100), node b spans stage x 280..360
    const hits = hitTestNodesInBox({
      nodes,
      box: normalizeRect(stagePoint(350, 120), stagePoint(300, 80)),
      pan: stagePoint(100, 100),
      scale: 0.5,
      getNodeWidth,
      getNodeHeight,
    });
    expect(hits).toEqual(['b']);
  });
});

describe('hitTestEdgesInBox', () => {
  // a straight edge from a's right handle (160, 0) to b's left handle (840, 0)
  const nodes = [node('a', 0, 0), node('b', 1000, 0)];
  const edges = [edge('e1', 'a', 'b'), edge('', 'a', 'b'), edge('e3', 'a', 'missing')];
  const run = (box: ReturnType<typeof stageBox>, scale = 1, pan = stagePoint(0, 0)) =>
    hitTestEdgesInBox({ edges, nodes, box, pan, scale, getNodeWidth });
  const lastSampleX = pointOnEdgeCurve(computeEdgeCurve({ x: 160, y: 0 }, 'right', { x: 840, y: 0 }, 'left'), 0.95).x;

  it('hits an edge whose curve passes through the box and skips edges without id or end', () => {
    expect(run(stageBox(400, -5, 420, 5))).toEqual(new Set(['e1']));
    expect(run(stageBox(400, 10, 420, 20))).toEqual(new Set());
  });

  it('misses a marquee that touches only the last 5 % of the curve', () => {
    expect(run(stageBox(lastSampleX + 0.5, -5, 850, 5))).toEqual(new Set());
    expect(run(stageBox(lastSampleX - 0.5, -5, 850, 5))).toEqual(new Set(['e1']));
  });

  it('at any zoom hits the edge where it is drawn', () => {
    // a short edge whose drawn control offset is clamped to 14 world units (28 px at zoom 2)
    const shortNodes = [node('a', 0, 0), node('b', 340, 200)];
    const drawn = computeEdgeCurve(worldPoint(160, 0), 'right', worldPoint(180, 200), 'left');
    const pan = stagePoint(30, 40);
    const sample = worldToStage(pointOnEdgeCurve(drawn, 0.2), pan, 2);
    const box = stageBox(sample.x - 0.5, sample.y - 0.5, sample.x + 0.5, sample.y + 0.5);
    const hits = hitTestEdgesInBox({
      edges: [edge('e', 'a', 'b')],
      nodes: shortNodes,
      box,
      pan,
      scale: 2,
      getNodeWidth,
    });
    expect(hits).toEqual(new Set(['e']));
  });
});

describe('selection helpers', () => {
  it.each<[string, string[], string, boolean, string[]]>([
    ['additive adds', ['a'], 'b', true, ['a', 'b']],
    ['additive removes', ['a', 'b'], 'a', true, ['b']],
    ['a plain click inside a multi-selection keeps it', ['a', 'b'], 'b', false, ['a', 'b']],
    ['a plain click on the only selected node keeps it', ['a'], 'a', false, ['a']],
    ['a plain click elsewhere selects only that node', ['a', 'b'], 'c', false, ['c']],
    ['a plain click on an empty selection', [], 'c', false, ['c']],
  ])('computeClickSelection: %s', (_name, selected, id, additive, expected) => {
    expect(computeClickSelection(selected, id, additive)).toEqual(expected);
  });

  it('a kept selection is the same list', () => {
    const selected = ['a', 'b'];
    expect(computeClickSelection(selected, 'a', false)).toBe(selected);
  });

  it.each([
    [['a', 'b'], 'a', true],
    [['a'], 'a', false],
    [['a', 'b'], 'c', false],
  ])('isPartOfMultiSelection(%j, %s) = %s', (ids, id, expected) => {
    expect(isPartOfMultiSelection(ids, id)).toBe(expected);
  });

  it('getEdgeMidpoint is the middle of the two centres, or null', () => {
    const nodes = [node('a', 0, 0), node('b', 100, 50)];
    expect(getEdgeMidpoint({ source: 'a', target: 'b' }, nodes)).toEqual({ x: 50, y: 25 });
    expect(getEdgeMidpoint({ source: 'a', target: 'gone' }, nodes)).toBeNull();
  });
});
