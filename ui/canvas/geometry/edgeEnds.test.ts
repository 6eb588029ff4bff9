import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { computeEdgeEnds, createEdgeEndContext } from './edgeEnds';
import { hitTestEdgesInBox } from './hitTest';
import { stageBox, stagePoint } from './space';

// default nodes are 320 × 180: a spans x -160..160, y -90..90
const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, groupId?: string): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...(groupId ? { groupId } : {}),
});
const edge = (source: string, target: string): CanvasEdge => ({
  id: `${source}-${target}`,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});
const nodes = [
  node('a', 0, 0, 'g1'),
  node('a2', 0, 400, 'g1'),
  node('b', 1000, 0, 'g2'),
  node('c', 1000, 600),
  node('bad', Number.NaN, 0),
];
const context = createEdgeEndContext(nodes, getNodeWidth, getNodeHeight);

describe('computeEdgeEnds', () => {
  it.each([
    // g1's box: x -160..160, y -120..490 (top raised by 30), centre line 185
    ['between two groups it runs frame to frame', 'a', 'b', { x: 176, y: 185 }, { x: 824, y: -15 }],
    ['inside one group it runs handle to handle', 'a', 'a2', { x: 160, y: 0 }, { x: -160, y: 400 }],
    ['a grouped source to a free node', 'a2', 'c', { x: 176, y: 185 }, { x: 840, y: 600 }],
  ])('%s', (_name, source, target, start, end) => {
    const ends = computeEdgeEnds(edge(source, target), context);
    expect(ends?.start).toEqual(start);
    expect(ends?.end).toEqual(end);
  });

  it.each([['missing'], ['bad']])('an edge to a node %s is not drawn', (target) => {
    expect(computeEdgeEnds(edge('a', target), context)).toBeNull();
  });

  it('the marquee hits a grouped edge where it is drawn, not along the handles', () => {
    const run = (box: ReturnType<typeof stageBox>) =>
      hitTestEdgesInBox({
        edges: [edge('a', 'b')],
        nodes,
        box,
        pan: stagePoint(0, 0),
        scale: 1,
        getNodeWidth,
        getNodeHeight,
      });
    // the drawn curve leaves the frame at (176, 185); the handles would start at (160, 0)
    expect(run(stageBox(170, 180, 185, 190))).toEqual(new Set(['a-b']));
    expect(run(stageBox(155, -5, 170, 5))).toEqual(new Set());
  });
});
