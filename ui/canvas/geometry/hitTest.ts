// Marquee hit tests for nodes and edges, and selection on click.
import type { CanvasEdge, CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { hasFinitePosition, nodeWorldRect } from './bounds';
import type { EdgeCurve } from './edgeCurve';
import { createEdgeEndContext, computeEdgeWorldCurve } from './edgeEnds';
import {
  boxesTouch,
  stageBox,
  worldBoxToStage,
  worldPoint,
  worldToStage,
  type StageBox,
  type StagePoint,
  type WorldPoint,
} from './space';

/** Parameter step between the sample points of an edge's curve. */
export const EDGE_HIT_SAMPLE_STEP = 0.05;

/** An edge as the hit test reads it; stored edges always run right to left. */
export type EdgeLike = Pick<CanvasEdge, 'id' | 'source' | 'target'> & { sourceHandle?: string; targetHandle?: string };

/** The box spanned by two stage points, in either order. */
export function normalizeRect(a: StagePoint, b: StagePoint): StageBox {
  return stageBox(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.max(a.x, b.x), Math.max(a.y, b.y));
}

/** Ids of the nodes whose screen rectangle touches the box (a shared edge counts), in node order. */
export function hitTestNodesInBox(options: {
  nodes: readonly CanvasNode[];
  box: StageBox;
  pan: StagePoint;
  scale: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): string[] {
  const { nodes, box, pan, scale, getNodeWidth, getNodeHeight } = options;
  const hits: string[] = [];
  for (const node of nodes) {
    if (!hasFinitePosition(node)) continue;
    if (boxesTouch(worldBoxToStage(nodeWorldRect(node, getNodeWidth, getNodeHeight), pan, scale), box)) {
      hits.push(node.id);
    }
  }
  return hits;
}

/** The box around the control points; the whole curve lies inside it. */
function controlHull({ start, control1, control2, end }: EdgeCurve<StagePoint>): StageBox {
  return stageBox(
    Math.min(start.x, control1.x, control2.x, end.x),
    Math.min(start.y, control1.y, control2.y, end.y),
    Math.max(start.x, control1.x, control2.x, end.x),
    Math.max(start.y, control1.y, control2.y, end.y),
  );
}

/** Whether the curve's point at t lies in the box; written out because it runs for every sample. */
function curveSampleInBox(curve: EdgeCurve<StagePoint>, t: number, box: StageBox): boolean {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  const { start, control1, control2, end } = curve;
  const x = a * start.x + b * control1.x + c * control2.x + d * end.x;
  const y = a * start.y + b * control1.y + c * control2.y + d * end.y;
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

/**
 * Ids of the edges whose curve has a sample point inside the box (edges included). The curve is
 * the drawn one (grouped ends at the group boxes), built in world units and mapped to the stage,
 * so the hit test and the drawing agree at every zoom. Samples run from t = 0 in steps of 0.05
 * while t ≤ 1; floating-point accumulation makes that 20 samples that stop short of the end point.
 */
export function hitTestEdgesInBox(options: {
  edges: readonly EdgeLike[];
  nodes: readonly CanvasNode[];
  box: StageBox;
  pan: StagePoint;
  scale: number;
  getNodeWidth: NodeSizeOf;
}): Set<string> {
  const { edges, nodes, box, pan, scale, getNodeWidth } = options;
  const context = createEdgeEndContext(nodes, getNodeWidth);
  const hits = new Set<string>();
  for (const edge of edges) {
    if (!edge.id) continue;
    const drawn = computeEdgeWorldCurve(edge, context);
    if (!drawn) continue;
    // A Bézier curve maps to the stage through its control points, so sampling happens there.
    const curve: EdgeCurve<StagePoint> = {
      start: worldToStage(drawn.start, pan, scale),
      control1: worldToStage(drawn.control1, pan, scale),
      control2: worldToStage(drawn.control2, pan, scale),
      end: worldToStage(drawn.end, pan, scale),
    };
    if (!boxesTouch(controlHull(curve), box)) continue;
    for (let t = 0; t <= 1; t += EDGE_HIT_SAMPLE_STEP) {
      if (curveSampleInBox(curve, t, box)) {
        hits.add(edge.id);
        break;
      }
    }
  }
  return hits;
}

/** The midpoint between the centres of the edge's two nodes; null when either is missing. */
export function getEdgeMidpoint(
  edge: Pick<CanvasEdge, 'source' | 'target'>,
  nodes: readonly CanvasNode[],
): WorldPoint | null {
  const source = nodes.find((node) => node.id === edge.source);
  const target = nodes.find((node) => node.id === edge.target);
  if (!source || !target || !hasFinitePosition(source) || !hasFinitePosition(target)) return null;
  return worldPoint((source.x + target.x) / 2, (source.y + target.y) / 2);
}

/**
 * The selection after a click on a node. Additive clicks toggle it; a plain click keeps a
 * multi-selection that contains the node (so it can be dragged as a whole), else selects only it.
 * A kept selection is the same list.
 */
export function computeClickSelection(selectedIds: string[], id: string, additive: boolean): string[] {
  if (additive) {
    return selectedIds.includes(id) ? selectedIds.filter((selected) => selected !== id) : [...selectedIds, id];
  }
  if (isPartOfMultiSelection(selectedIds, id) || (selectedIds.length === 1 && selectedIds[0] === id)) {
    return selectedIds;
  }
  return [id];
}

export function isPartOfMultiSelection(selectedIds: readonly string[], id: string): boolean {
  return selectedIds.length >= 2 && selectedIds.includes(id);
}
