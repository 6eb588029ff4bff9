import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { computeEdgeEnds, createEdgeEndContext } from './edgeEnds';
import { hitTestEdgesInBox } from './hitTest';
import { stageBox, stagePoint } from './space';

// default nodes are 320 × 180, placed by their centre: a spans x -160..160, y -90..90
const { getNodeWidth } = nodeSizeFunctions(1);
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
// an image grouped with a video that stands left of it and lower, a free text card leading in
const nodes = [
  node('text', -900, 0),
  node('video', -500, 300, 'g1'),
  node('image', 0, 0, 'g1'),
  node('b', 1000, 0, 'g2'),
  node('c', 1000, 600),
  node('bad', Number.NaN, 0),
];
const context = createEdgeEndContext(nodes, getNodeWidth);

describe('computeEdgeEnds', () => {
  it.each([
    ['a free node into a grouped one ends at that node', 'text', 'image', { x: -740, y: 0 }, { x: -160, y: 0 }],
    ['a grouped node into a free one starts at that node', 'image', 'c', { x: 160, y: 0 }, { x: 840, y: 600 }],
    ['between two groups it runs node to node', 'video', 'b', { x: -340, y: 300 }, { x: 840, y: 0 }],
    ['inside one group it runs handle to handle', 'video', 'image', { x: -340, y: 300 }, { x: -160, y: 0 }],
  ])('%s', (_name, source, target, start, end) => {
    const ends = computeEdgeEnds(edge(source, target), context);
    expect(ends?.start).toEqual(start);
    expect(ends?.end).toEqual(end);
    expect([ends?.startDirection, ends?.endDirection]).toEqual(['right', 'left']);
  });

  it.each([['missing'], ['bad']])('an edge to a node %s is not drawn', (target) => {
    expect(computeEdgeEnds(edge('image', target), context)).toBeNull();
  });

  it('the marquee hits an edge into a group where it is drawn', () => {
    const run = (box: ReturnType<typeof stageBox>) =>
      hitTestEdgesInBox({
        edges: [edge('text', 'image')],
        nodes,
        box,
        pan: stagePoint(0, 0),
        scale: 1,
        getNodeWidth,
      });
    // the drawn edge is the straight line y = 0 up to the image's left handle at -160
    expect(run(stageBox(-400, -5, -380, 5))).toEqual(new Set(['text-image']));
    // the group's frame starts 16 units left of the video, at -676: nothing is drawn there off the line
    expect(run(stageBox(-700, 120, -680, 160))).toEqual(new Set());
  });
});
