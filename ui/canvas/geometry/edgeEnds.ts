// Where an edge starts and ends. The drawing and the marquee hit test both read this, so an edge
// is hit where it is drawn. Every end sits on its own node's handle, grouped or not: a group's
// frame is a tint around its members, and an edge leading to its outer border would point at no card.
import type { CanvasEdge, CanvasNode, EdgeHandle } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { hasFinitePosition } from './bounds';
import { computeEdgeCurve, type EdgeCurve } from './edgeCurve';
import { worldPoint, type WorldPoint } from './space';

export interface EdgeEnds {
  start: WorldPoint;
  startDirection: EdgeHandle;
  end: WorldPoint;
  endDirection: EdgeHandle;
}

/** What the end computation needs of the graph, built once per drawing or hit test. */
export interface EdgeEndContext {
  nodesById: ReadonlyMap<string, CanvasNode>;
  getNodeWidth: NodeSizeOf;
}

export type EdgeEndInput = Pick<CanvasEdge, 'source' | 'target'> & { sourceHandle?: string; targetHandle?: string };

export const handleDirection = (handle: string | undefined): EdgeHandle => (handle === 'left' ? 'left' : 'right');

export function createEdgeEndContext(nodes: readonly CanvasNode[], getNodeWidth: NodeSizeOf): EdgeEndContext {
  const nodesById = new Map<string, CanvasNode>();
  for (const node of nodes) if (hasFinitePosition(node) && !nodesById.has(node.id)) nodesById.set(node.id, node);
  return { nodesById, getNodeWidth };
}

function handlePoint(node: CanvasNode, handle: EdgeHandle, getNodeWidth: NodeSizeOf): WorldPoint {
  const width = getNodeWidth(node);
  const half = Number.isFinite(width) && width > 0 ? width / 2 : 0;
  return worldPoint(node.x + (handle === 'left' ? -half : half), node.y);
}

/** The edge's two ends; null when a node is missing (such an edge is not drawn). */
export function computeEdgeEnds(edge: EdgeEndInput, context: EdgeEndContext): EdgeEnds | null {
  const source = context.nodesById.get(edge.source);
  const target = context.nodesById.get(edge.target);
  if (!source || !target) return null;
  const startDirection = handleDirection(edge.sourceHandle);
  const endDirection = handleDirection(edge.targetHandle);
  return {
    start: handlePoint(source, startDirection, context.getNodeWidth),
    startDirection,
    end: handlePoint(target, endDirection, context.getNodeWidth),
    endDirection,
  };
}

/** The drawn curve of the edge in world units; null when it is not drawn. */
export function computeEdgeWorldCurve(edge: EdgeEndInput, context: EdgeEndContext): EdgeCurve<WorldPoint> | null {
  const ends = computeEdgeEnds(edge, context);
  return ends ? computeEdgeCurve(ends.start, ends.startDirection, ends.end, ends.endDirection) : null;
}
