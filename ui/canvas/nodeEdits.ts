// Edits the cards make to their own node: a field patch and a content change. No React here.
import type { CanvasNode, NodePatch } from './model';
import { nextAutoNodeName, shouldAutoRenameNode } from './names';

/** The patch merged in; a key given as `undefined` removes the field. A new model clears the unavailable flag. */
export function patchNode(node: CanvasNode, patch: NodePatch): CanvasNode {
  const next: Record<string, unknown> = { ...node };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  if ('generationModelId' in patch) next.historyModelUnavailable = false;
  return next as unknown as CanvasNode;
}

export function patchNodeIn(nodes: CanvasNode[], id: string, patch: NodePatch): CanvasNode[] {
  const index = nodes.findIndex((node) => node.id === id);
  if (index < 0) return nodes;
  const next = nodes.slice();
  next[index] = patchNode(nodes[index], patch);
  return next;
}

/** The node's content set; a non-blank text gives a node without a name of its own the next automatic name. */
export function changeNodeContent(nodes: CanvasNode[], id: string, content: string, date?: Date): CanvasNode[] {
  const index = nodes.findIndex((node) => node.id === id);
  if (index < 0) return nodes;
  const node = nodes[index];
  const rename = content.trim() !== '' && shouldAutoRenameNode(node);
  const next = nodes.slice();
  next[index] = {
    ...node,
    content,
    ...(rename ? { name: nextAutoNodeName(nodes, node.type, date) } : {}),
  };
  return next;
}

/** A grouped node outside the group under edit moves and selects as its group. */
export function isGroupNodeLocked(node: Pick<CanvasNode, 'groupId'>, editingGroupId: string | null): boolean {
  return Boolean(node.groupId) && node.groupId !== editingGroupId;
}
