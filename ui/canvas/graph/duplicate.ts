// The copy an Alt-drag leaves in place of the dragged node.
import { randomBase36 } from '../../foundation/ids';
import { cloneNodeForCopy, COPY_ID_LENGTH } from '../factories';
import type { CanvasEdge, CanvasNode } from '../model';

export function planDragDuplicate(
  nodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  nodeId: string,
  withEdges: boolean,
): { node: CanvasNode; edges: CanvasEdge[] } | null {
  const original = nodes.find((node) => node.id === nodeId);
  if (!original) return null;
  const node = cloneNodeForCopy(original);
  node.id = randomBase36(COPY_ID_LENGTH);
  delete node.groupId;
  delete node.groupName;
  const copiedEdges = withEdges
    ? edges
        .filter((edge) => edge.source === nodeId || edge.target === nodeId)
        .map((edge) => ({
          ...edge,
          id: randomBase36(COPY_ID_LENGTH),
          source: edge.source === nodeId ? node.id : edge.source,
          target: edge.target === nodeId ? node.id : edge.target,
        }))
    : [];
  return { node, edges: copiedEdges };
}
