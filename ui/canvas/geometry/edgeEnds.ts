// Where an edge starts and ends. The drawing and the marquee hit test both read this, so an edge
// is hit where it is drawn: ends of a grouped node move out to the group's box.
import type { CanvasEdge, CanvasNode, EdgeHandle } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { hasFinitePosition, nodeWorldRect } from './bounds';
import { computeEdgeCurve, type EdgeCurve } from './edgeCurve';
import { worldBox, worldPoint, type WorldBox, type WorldPoint } from './space';

/** Room above a group's members for its title row. */
export const EDGE_GROUP_TITLE_ROOM = 30;
/** A grouped end sits this far outside its group's box. */
export const EDGE_GROUP_END_OFFSET = 16;

export interface EdgeEnds {
  start: WorldPoint;
  startDirection: EdgeHandle;
  end: WorldPoint;
  endDirection: EdgeHandle;
}

/** What the end computation needs of the graph, built once per drawing or hit test. */
export interface EdgeEndContext {
  nodesById: ReadonlyMap<string, CanvasNode>;
  groupBoxes: ReadonlyMap<string, WorldBox>;
  getNodeWidth: NodeSizeOf;
}

export type EdgeEndInput = Pick<CanvasEdge, 'source' | 'target'> & { sourceHandle?: string; targetHandle?: string };

export const handleDirection = (handle: string | undefined): EdgeHandle => (handle === 'left' ? 'left' : 'right');

/** Each group's members' union with the top raised for the title; only placed nodes count. */
export function groupEdgeBoxes(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
): Map<string, WorldBox> {
  const boxes = new Map<string, WorldBox>();
  for (const node of nodes) {
    if (!node.groupId || !hasFinitePosition(node)) continue;
    const rect = nodeWorldRect(node, getNodeWidth, getNodeHeight);
    const top = rect.top - EDGE_GROUP_TITLE_ROOM;
    const known = boxes.get(node.groupId);
    boxes.set(
      node.groupId,
      known
        ? worldBox(
            Math.min(known.left, rect.left),
            Math.min(known.top, top),
            Math.max(known.right, rect.right),
            Math.max(known.bottom, rect.bottom),
          )
        : worldBox(rect.left, top, rect.right, rect.bottom),
    );
  }
  return boxes;
}

export function createEdgeEndContext(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
): EdgeEndContext {
  const nodesById = new Map<string, CanvasNode>();
  for (const node of nodes) if (hasFinitePosition(node) && !nodesById.has(node.id)) nodesById.set(node.id, node);
  return { nodesById, groupBoxes: groupEdgeBoxes(nodes, getNodeWidth, getNodeHeight), getNodeWidth };
}

function handlePoint(node: CanvasNode, handle: EdgeHandle, getNodeWidth: NodeSizeOf): WorldPoint {
  const width = getNodeWidth(node);
  const half = Number.isFinite(width) && width > 0 ? width / 2 : 0;
  return worldPoint(node.x + (handle === 'left' ? -half : half), node.y);
}

const middle = (box: WorldBox) => (box.top + box.bottom) / 2;

/** The edge's two ends; null when a node is missing (such an edge is not drawn). */
export function computeEdgeEnds(edge: EdgeEndInput, context: EdgeEndContext): EdgeEnds | null {
  const source = context.nodesById.get(edge.source);
  const target = context.nodesById.get(edge.target);
  if (!source || !target) return null;
  const sameGroup = Boolean(source.groupId) && source.groupId === target.groupId;
  const sourceBox = !sameGroup && source.groupId ? context.groupBoxes.get(source.groupId) : undefined;
  const targetBox = !sameGroup && target.groupId ? context.groupBoxes.get(target.groupId) : undefined;
  const startHandle = handleDirection(edge.sourceHandle);
  const endHandle = handleDirection(edge.targetHandle);
  return {
    start: sourceBox
      ? worldPoint(sourceBox.right + EDGE_GROUP_END_OFFSET, middle(sourceBox))
      : handlePoint(source, startHandle, context.getNodeWidth),
    startDirection: sourceBox ? 'right' : startHandle,
    end: targetBox
      ? worldPoint(targetBox.left - EDGE_GROUP_END_OFFSET, middle(targetBox))
      : handlePoint(target, endHandle, context.getNodeWidth),
    endDirection: targetBox ? 'left' : endHandle,
  };
}

/** The drawn curve of the edge in world units; null when it is not drawn. */
export function computeEdgeWorldCurve(edge: EdgeEndInput, context: EdgeEndContext): EdgeCurve<WorldPoint> | null {
  const ends = computeEdgeEnds(edge, context);
  return ends ? computeEdgeCurve(ends.start, ends.startDirection, ends.end, ends.endDirection) : null;
}
