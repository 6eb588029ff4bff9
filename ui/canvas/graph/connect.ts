// Making one connection by hand: repeats are ignored, the video models' reference limits refuse.
import type { CanvasEdge, CanvasNode } from '../model';
import { edgesKeepingInvariants } from './edgeRules';
import { checkReferenceCapacity } from './referenceCapacity';

export interface EdgeAddition {
  edges: CanvasEdge[];
  /** The capacity refusal to show; null when the edge went in or was dropped silently. */
  message: string | null;
}

export function addEdgeIfAllowed(nodes: readonly CanvasNode[], edges: CanvasEdge[], edge: CanvasEdge): EdgeAddition {
  // a repeat, a self-loop or an edge to a missing node changes nothing and says nothing
  if (edgesKeepingInvariants(nodes, edges, [edge]).length === 0) return { edges, message: null };
  const message = checkReferenceCapacity(nodes, edges, edge);
  return message ? { edges, message } : { edges: [...edges, edge], message: null };
}
