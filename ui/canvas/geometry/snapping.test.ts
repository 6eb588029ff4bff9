import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { snapThresholds, snapToAlignmentGuides, type AlignmentGuides } from './snapping';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...extra,
});

// S spans x -160..160; M is 200 wide, so its left edge starts at 400 and only left meets left.
const stationary = node('s', 0, 0);
const moving = node('m', 500, 300, { width: 200 });

/** Drags M so that its left edge sits `offset` world units right of S's left edge. */
function dragTo(offset: number, zoom = 1, lockedGuides?: AlignmentGuides, nodes = [stationary, moving]) {
  const { threshold, releaseThreshold } = snapThresholds(zoom);
  return snapToAlignmentGuides({
    nodes,
    movingIds: ['m'],
    dx: -560 + offset,
    dy: 0,
    threshold,
    releaseThreshold,
    lockedGuides,
    getNodeWidth,
    getNodeHeight,
  });
}

const snapped: AlignmentGuides = { vertical: -160, verticalSourceIndex: 0 };

describe('snapToAlignmentGuides', () => {
  it('snaps a left edge within 6 screen pixels and shows the guide', () => {
    const result = dragTo(5);
    expect(result).toEqual({ dx: -560, dy: 0, guides: snapped });
  });

  it.each<[string, number, number, AlignmentGuides | undefined, boolean]>([
    ['8 px away without a lock: free', 8, 1, undefined, false],
    ['8 px away while locked: held', 8, 1, snapped, true],
    ['-9 px away while locked: held', -9, 1, snapped, true],
    ['11 px away while locked: released', 11, 1, snapped, false],
    ['zoom 2, 4 world units = 8 px: free', 4, 2, undefined, false],
    ['zoom 2, 2.5 world units = 5 px: snaps', 2.5, 2, undefined, true],
    ['zoom 2, 6 world units = 12 px while locked: released', 6, 2, snapped, false],
    ['a lock on a line that no longer exists: free', 3, 1, { vertical: -170, verticalSourceIndex: 0 }, true],
    ['a lock with an invalid source index: free', 8, 1, { vertical: -160, verticalSourceIndex: 7 as 0 }, false],
  ])('%s', (_name, offset, zoom, locked, isSnapped) => {
    const result = dragTo(offset, zoom, locked);
    if (isSnapped) {
      expect(result.dx).toBeCloseTo(-560, 9);
      expect(result.guides).toEqual(snapped);
    } else {
      expect(result.dx).toBe(-560 + offset);
      expect(result.guides).toEqual({});
    }
  });

  it('a locked guide holds even when another line is nearer', () => {
    const neighbour = node('n', -57, 600, { width: 200 }); // left edge at -157
    const nodes = [stationary, neighbour, moving];
    // M's left edge at -152: 8 from the locked -160, 5 from the neighbour's -157
    expect(dragTo(8, 1, snapped, nodes).guides).toEqual(snapped);
    expect(dragTo(8, 1, undefined, nodes).guides).toEqual({ vertical: -157, verticalSourceIndex: 0 });
  });

  it('snaps both axes and reports each source line', () => {
    const result = snapToAlignmentGuides({
      nodes: [stationary, node('m', 500, 500, { width: 200, height: 100 })],
      movingIds: ['m'],
      dx: -497,
      dy: -355,
      threshold: 6,
      getNodeWidth,
      getNodeHeight,
    });
    // M's centre lands 3 right of S's centre, its top 5 below S's bottom
    expect(result).toEqual({
      dx: -500,
      dy: -360,
      guides: { vertical: 0, verticalSourceIndex: 1, horizontal: 90, horizontalSourceIndex: 0 },
    });
  });

  it.each([
    ['a neighbour more than 240 away across the axis offers no lines', 600, 180, false],
    ['a tall moving set widens the range to 0.75 of its height', 900, 800, true],
  ])('%s', (_name, y, height, expected) => {
    const tall = node('m', 500, y, { width: 200, height });
    const result = dragTo(2, 1, undefined, [stationary, tall]);
    expect(result.guides.vertical !== undefined).toBe(expected);
  });

  it('only the 24 nearest neighbours offer lines', () => {
    const near = Array.from({ length: 24 }, (_, index) => node(`near${index}`, 5000 + index * 400, 300));
    const far = node('far', 0, 300 + 230); // overlaps less: still in range, but the 25th by distance
    const result = dragTo(2, 1, undefined, [...near, far, moving]);
    expect(result.guides).toEqual({});
    expect(dragTo(2, 1, undefined, [...near.slice(1), far, moving]).guides).toEqual(snapped);
  });

  it.each([
    ['no moving node', ['nothing']],
    ['no stationary node', ['s', 'm']],
  ])('with %s the drag is unchanged', (_name, movingIds) => {
    const result = snapToAlignmentGuides({
      nodes: [stationary, moving],
      movingIds,
      dx: 3,
      dy: 4,
      threshold: 6,
      getNodeWidth,
      getNodeHeight,
    });
    expect(result).toEqual({ dx: 3, dy: 4, guides: {} });
  });

  it('ignores nodes without a position and answers finite values for a NaN drag', () => {
    const result = snapToAlignmentGuides({
      nodes: [node('bad', Number.NaN, 0), moving],
      movingIds: ['m'],
      dx: Number.NaN,
      dy: 1,
      threshold: 6,
      getNodeWidth,
      getNodeHeight,
    });
    expect(result).toEqual({ dx: 0, dy: 1, guides: {} });
  });
});
