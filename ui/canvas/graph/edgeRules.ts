// The edge invariants while editing: both ends exist, they differ, one edge per ordered pair.
import type { CanvasEdge, CanvasNode } from '../model';

const pairKey = (edge: Pick<CanvasEdge, 'source' | 'target'>) => JSON.stringify([edge.source, edge.target]);

export function hasEdgeBetween(edges: readonly CanvasEdge[], edge: Pick<CanvasEdge, 'source' | 'target'>): boolean {
  return edges.some((each) => each.source === edge.source && each.target === edge.target);
}

/**
 * The new edges that keep the invariants next to `existing`, in order: self-loops, edges with a
 * missing end and repeats of an ordered pair (already present or earlier in the list) are dropped.
 */
export function edgesKeepingInvariants(
  nodes: readonly CanvasNode[],
  existing: readonly CanvasEdge[],
  added: readonly CanvasEdge[],
): CanvasEdge[] {
  const ids = new Set(nodes.map((node) => node.id));
  const pairs = new Set(existing.map(pairKey));
  const accepted: CanvasEdge[] = [];
  for (const edge of added) {
    if (edge.source === edge.target || !ids.has(edge.source) || !ids.has(edge.target)) continue;
    const key = pairKey(edge);
    if (pairs.has(key)) continue;
    pairs.add(key);
    accepted.push(edge);
  }
  return accepted;
}
