// When a node card is drawn again. Every prop compares by identity: the root replaces a node's
// record on each edit and hands the cards stable callbacks, so a card never keeps a stale field or
// callback. Two props differ: the size settings compare field by field, and the node list, new on
// every edit anywhere, counts only through the nodes a card reads from it (both ends of its edges
// and its chosen frames). A keystroke in one card's prompt then redraws that card, not every card.
import type { CanvasNode } from '../canvas/model';
import type { NodeCardProps, NodeCardSizeConfig } from './nodeCardProps';
import { nodesById } from '../canvas/graph/nodeIndex';

export const NODE_CARD_SIZE_CONFIG_FIELDS = [
  'nodeWidth',
  'nodeHeight',
  'audioHeight',
  'fontSize',
  'promptBarWidth',
  'promptBorderRadius',
  'hitRadius',
  'magneticBallSize',
  'promptFontSize',
  'nodeBorderRadius',
  'promptBtnIconSize',
  'promptBtnPadding',
  'promptBtnFontSize',
  'promptDropdownItemPadding',
] as const satisfies readonly (keyof NodeCardSizeConfig)[];

const COMPARED_APART = new Set<string>(['allNodes', 'sizeConfig'] satisfies (keyof NodeCardProps)[]);

/** The ids of the nodes a card reads from the node list: both ends of its edges and its frames. */
export function cardNeighbourIds(node: CanvasNode, edges: NodeCardProps['edges']): Set<string> {
  const ids = new Set<string>();
  for (const edge of edges) {
    if (edge.target === node.id) ids.add(edge.source);
    if (edge.source === node.id) ids.add(edge.target);
  }
  if (node.videoFirstFrameNodeId) ids.add(node.videoFirstFrameNodeId);
  if (node.videoLastFrameNodeId) ids.add(node.videoLastFrameNodeId);
  return ids;
}

/** True when every node the card of `node` reads is the same record (or absent) in both lists. */
export function sameNodesRead(
  node: CanvasNode,
  edges: NodeCardProps['edges'],
  previous: readonly CanvasNode[],
  next: readonly CanvasNode[],
): boolean {
  if (previous === next) return true;
  const before = nodesById(previous);
  const after = nodesById(next);
  for (const id of cardNeighbourIds(node, edges)) if (before.get(id) !== after.get(id)) return false;
  return true;
}

function sameIdentities(previous: NodeCardProps, next: NodeCardProps): boolean {
  const before = previous as unknown as Record<string, unknown>;
  const after = next as unknown as Record<string, unknown>;
  for (const key of Object.keys(after)) if (!COMPARED_APART.has(key) && before[key] !== after[key]) return false;
  for (const key of Object.keys(before)) if (!(key in after) && before[key] !== undefined) return false;
  return true;
}

/** The memo comparator: true when the card may keep its last drawing. */
export function areNodeCardPropsEqual(previous: NodeCardProps, next: NodeCardProps): boolean {
  if (!sameIdentities(previous, next)) return false;
  for (const field of NODE_CARD_SIZE_CONFIG_FIELDS) {
    if (previous.sizeConfig[field] !== next.sizeConfig[field]) return false;
  }
  return sameNodesRead(next.node, next.edges, previous.allNodes, next.allNodes);
}
