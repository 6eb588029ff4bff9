// The floating toolbar over a multi-selection: when it shows, the same-group rule, its placement.
import { getNodesBounds, type StagePoint } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';

/** The first entry means "no colour". */
export const GROUP_COLOR_PALETTE = [
  null,
  '#3b82f6',
  '#8b5cf6',
  '#ec4899',
  '#f97316',
  '#eab308',
  '#22c55e',
  '#06b6d4',
  '#ef4444',
  '#64748b',
  '#a855f7',
  '#14b8a6',
] as const;

export const CUSTOM_COLOR_INITIAL = '#3b82f6';

/** Room above a same-group selection for the group's title row; else a small gap. */
export const TOOLBAR_OFFSET_SAME_GROUP = 56;
export const TOOLBAR_OFFSET = 16;
/** Nearer the stage's top than this, the arrange menu opens downwards. */
export const ARRANGE_MENU_FLIP_TOP = 168;

/** The selected nodes that exist, in selection order. */
export function selectedNodesOf(selectedIds: readonly string[], nodes: readonly CanvasNode[]): CanvasNode[] {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  return selectedIds.flatMap((id) => byId.get(id) ?? []);
}

/** The first selected node has a group and every selected node shares it. */
export function isSameGroupSelection(selectedIds: readonly string[], nodes: readonly CanvasNode[]): boolean {
  const selected = selectedNodesOf(selectedIds, nodes);
  const first = nodes.find((node) => node.id === selectedIds[0]);
  const groupId = first?.groupId;
  return (
    Boolean(groupId) && selected.length === selectedIds.length && selected.every((node) => node.groupId === groupId)
  );
}

/** The toolbar's anchor in stage pixels (centre of its bottom edge); null when it is not drawn. */
export function selectionToolbarAnchor(options: {
  selectedIds: readonly string[];
  nodes: readonly CanvasNode[];
  pan: StagePoint;
  zoom: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): { left: number; top: number; isSameGroup: boolean } | null {
  const { selectedIds, nodes, pan, zoom, getNodeWidth, getNodeHeight } = options;
  if (selectedIds.length < 2) return null;
  const selected = selectedNodesOf(selectedIds, nodes);
  const bounds = getNodesBounds(selected, getNodeWidth, getNodeHeight);
  if (!bounds) return null;
  const isSameGroup = isSameGroupSelection(selectedIds, nodes);
  const offset = isSameGroup ? TOOLBAR_OFFSET_SAME_GROUP : TOOLBAR_OFFSET;
  return { left: pan.x + bounds.centerX * zoom, top: pan.y + (bounds.top - offset) * zoom, isSameGroup };
}
