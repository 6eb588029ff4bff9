// Groups as node fields: membership (`groupId`), title (`groupName`) and frame tint (`groupColor`).
// Each ungroup path clears its own set of fields.
import { randomBase36 } from '../../foundation/ids';
import { COPY_ID_LENGTH } from '../factories';
import type { CanvasNode } from '../model';

type GroupField = 'groupId' | 'groupName' | 'groupColor';

/** The key and the frame's button keep the tint; the toolbar clears it too. */
export const UNGROUP_FIELDS = {
  byKey: ['groupId', 'groupName'],
  byFrame: ['groupId', 'groupName'],
  byToolbar: ['groupId', 'groupName', 'groupColor'],
} as const satisfies Record<string, readonly GroupField[]>;

export const createGroupId = () => randomBase36(COPY_ID_LENGTH);

function updateWhere(
  nodes: CanvasNode[],
  matches: (node: CanvasNode) => boolean,
  update: (node: CanvasNode) => CanvasNode,
): CanvasNode[] {
  let changed = false;
  const next = nodes.map((node) => {
    if (!matches(node)) return node;
    changed = true;
    return update(node);
  });
  return changed ? next : nodes;
}

const without = (node: CanvasNode, fields: readonly GroupField[]) => {
  const copy = { ...node };
  for (const field of fields) delete copy[field];
  return copy;
};

/** One new group for the selected nodes; their names and tints stay. Needs two or more. */
export function groupNodes(
  nodes: CanvasNode[],
  selectedIds: readonly string[],
  groupId = createGroupId(),
): CanvasNode[] {
  const selected = new Set(selectedIds);
  if (nodes.filter((node) => selected.has(node.id)).length < 2) return nodes;
  return updateWhere(
    nodes,
    (node) => selected.has(node.id),
    (node) => ({ ...node, groupId }),
  );
}

export function ungroupMembers(nodes: CanvasNode[], groupId: string | undefined, fields: readonly GroupField[]) {
  if (!groupId) return nodes;
  return updateWhere(
    nodes,
    (node) => node.groupId === groupId,
    (node) => without(node, fields),
  );
}

export const groupOf = (nodes: readonly CanvasNode[], nodeId: string | undefined) =>
  nodes.find((node) => node.id === nodeId)?.groupId;

export function renameGroup(nodes: CanvasNode[], groupId: string, name: string): CanvasNode[] {
  return updateWhere(
    nodes,
    (node) => node.groupId === groupId,
    (node) => ({ ...node, groupName: name }),
  );
}

export function colorNodes(nodes: CanvasNode[], selectedIds: readonly string[], color: string): CanvasNode[] {
  const selected = new Set(selectedIds);
  return updateWhere(
    nodes,
    (node) => selected.has(node.id),
    (node) => ({ ...node, groupColor: color }),
  );
}
