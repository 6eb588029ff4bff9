// Moving a set of nodes by one displacement, snapped to the alignment guides of the others, and
// the card drag session built on it. No React here.
import { snapThresholds, snapToAlignmentGuides, type AlignmentGuides } from '../../canvas/geometry';
import { isPartOfMultiSelection } from '../../canvas/geometry/hitTest';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';

export const NO_GUIDES: AlignmentGuides = Object.freeze({});

export interface SnapContext {
  zoom: number;
  snapOn: boolean;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}

/** The displacement corrected by the guides (when snapping is on) and the guides to show. */
export function snappedDisplacement(
  startNodes: readonly CanvasNode[],
  movingIds: ReadonlySet<string>,
  dx: number,
  dy: number,
  lockedGuides: AlignmentGuides,
  context: SnapContext,
): { dx: number; dy: number; guides: AlignmentGuides } {
  if (!context.snapOn) return { dx, dy, guides: NO_GUIDES };
  const { threshold, releaseThreshold } = snapThresholds(context.zoom);
  return snapToAlignmentGuides({
    nodes: startNodes,
    movingIds,
    dx,
    dy,
    threshold,
    releaseThreshold,
    lockedGuides,
    getNodeWidth: context.getNodeWidth,
    getNodeHeight: context.getNodeHeight,
  });
}

export type StartPositions = ReadonlyMap<string, { x: number; y: number }>;

export const startPositionsOf = (nodes: readonly CanvasNode[], ids: ReadonlySet<string>): StartPositions =>
  new Map(nodes.filter((node) => ids.has(node.id)).map((node) => [node.id, { x: node.x, y: node.y }]));

/** Every node of the set at its start plus (dx, dy); nodes deleted meanwhile stay deleted. */
export function placeMoved(nodes: CanvasNode[], starts: StartPositions, dx: number, dy: number): CanvasNode[] {
  let changed = false;
  const next = nodes.map((node) => {
    const start = starts.get(node.id);
    if (!start) return node;
    const x = start.x + dx;
    const y = start.y + dy;
    if (node.x === x && node.y === y) return node;
    changed = true;
    return { ...node, x, y };
  });
  return changed ? next : nodes;
}

export interface NodeDragSession {
  anchorNodeId: string;
  anchorStartX: number;
  anchorStartY: number;
  movingIds: ReadonlySet<string>;
  snapshotNodes: readonly CanvasNode[];
  startPositions: StartPositions;
}

/**
 * The session a card drag starts: the whole selection moves when the anchor is part of a
 * selection of two or more and not inside the group being edited, else the anchor alone.
 */
export function startNodeDragSession(
  nodes: readonly CanvasNode[],
  anchorId: string,
  selectedIds: readonly string[],
  editingGroupId: string | null,
): NodeDragSession | null {
  const anchor = nodes.find((node) => node.id === anchorId);
  if (!anchor) return null;
  const inEditedGroup = editingGroupId !== null && anchor.groupId === editingGroupId;
  const movingIds = new Set(isPartOfMultiSelection(selectedIds, anchorId) && !inEditedGroup ? selectedIds : [anchorId]);
  return {
    anchorNodeId: anchorId,
    anchorStartX: anchor.x,
    anchorStartY: anchor.y,
    movingIds,
    snapshotNodes: nodes.map((node) => ({ ...node })),
    startPositions: startPositionsOf(nodes, movingIds),
  };
}
