// The end of a batch-connect drag from the selection toolbar: connect to the card under the
// pointer, do nothing over one of the sources, or open the connection menu at the drop point.
// No React here.
import { DATA_ATTRIBUTES } from '../../foundation/testIds';

export type BatchConnectRelease =
  { kind: 'connect'; targetId: string } | { kind: 'over-source' } | { kind: 'open-menu' };

/** The node id of the card under the pointer, if any. */
export function nodeIdUnder(target: EventTarget | null): string | null {
  if (!target || typeof (target as Element).closest !== 'function') return null;
  const card = (target as Element).closest(`[${DATA_ATTRIBUTES.nodeId}]`);
  return card?.getAttribute(DATA_ATTRIBUTES.nodeId) ?? null;
}

/** The hovered target while dragging: a card that is not one of the sources. */
export function batchHoverTarget(sourceIds: readonly string[], nodeId: string | null): string | null {
  return nodeId !== null && !sourceIds.includes(nodeId) ? nodeId : null;
}

export function batchConnectRelease(
  sourceIds: readonly string[],
  nodeId: string | null,
  knownIds: ReadonlySet<string>,
): BatchConnectRelease {
  if (nodeId === null || !knownIds.has(nodeId)) return { kind: 'open-menu' };
  if (sourceIds.includes(nodeId)) return { kind: 'over-source' };
  return { kind: 'connect', targetId: nodeId };
}
