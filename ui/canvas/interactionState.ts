// The transient interaction state the root holds (selection, connection gestures, popups, open
// notes) and the rules that keep it consistent with the graph. No React here.
import type { CanvasEdge, CanvasNode } from './model';

export interface MarqueeRect {
  startX: number;
  startY: number;
  endX: number;
  endY: number;
}

/** A connection being dragged from a handle, in world units. */
export interface PendingConnection {
  source: string;
  sourceHandle: string;
  startX: number;
  startY: number;
  endX: number;
  endY: number;
}

export interface ConnectMenuState {
  isOpen: boolean;
  source: string;
  sourceHandle: string;
  x: number;
  y: number;
  startX: number;
  startY: number;
  sourceIds?: string[];
}

export interface BatchConnection {
  sourceIds: string[];
  endX: number;
  endY: number;
}

export interface GroupNameEdit {
  groupId: string;
  draft: string;
}

export interface TemplateSaveDraft {
  nodeIds: string[];
  name: string;
}

export interface CanvasInteractionState {
  selectedNodeIds: string[];
  /** The marquee result with two or more nodes (shows a drag frame). */
  boxSelectedNodeIds: string[];
  boxSelectedEdgeIds: ReadonlySet<string>;
  marquee: MarqueeRect | null;
  /** The group being edited inside. */
  editingGroupId: string | null;
  groupNameEdit: GroupNameEdit | null;
  isColorPickerOpen: boolean;
  pendingConnection: PendingConnection | null;
  connectionTargetId: string | null;
  connectMenu: ConnectMenuState | null;
  batchConnection: BatchConnection | null;
  batchConnectionTargetId: string | null;
  templateSaveDraft: TemplateSaveDraft | null;
  doodleEditorNodeId: string | null;
  isAddNodeMenuOpen: boolean;
  /** Where the double-click add menu opens, in stage pixels (already kept inside the stage). */
  addNodeMenuPoint: { x: number; y: number } | null;
  /** The rail's add-node panel: closed with the other selection-bound popups. */
  isAddNodePanelOpen: boolean;
  /** A card asked for the media workbench; the workbench takes it from here once it exists. */
  openNoteIds: ReadonlySet<string>;
  hiddenNoteControlIds: ReadonlySet<string>;
}

export const EMPTY_ID_SET: ReadonlySet<string> = new Set();

export function createInteractionState(): CanvasInteractionState {
  return {
    selectedNodeIds: [],
    boxSelectedNodeIds: [],
    boxSelectedEdgeIds: EMPTY_ID_SET,
    marquee: null,
    editingGroupId: null,
    groupNameEdit: null,
    isColorPickerOpen: false,
    pendingConnection: null,
    connectionTargetId: null,
    connectMenu: null,
    batchConnection: null,
    batchConnectionTargetId: null,
    templateSaveDraft: null,
    doodleEditorNodeId: null,
    isAddNodeMenuOpen: false,
    addNodeMenuPoint: null,
    isAddNodePanelOpen: false,
    openNoteIds: EMPTY_ID_SET,
    hiddenNoteControlIds: EMPTY_ID_SET,
  };
}

/** Clears every selection-bound popup and gesture; the node selection becomes `ids`. */
export function clearSelectionAndPopups(state: CanvasInteractionState, ids: string[] = []): CanvasInteractionState {
  // open notes and their hidden controls outlive a selection change
  return {
    ...createInteractionState(),
    selectedNodeIds: ids,
    openNoteIds: state.openNoteIds,
    hiddenNoteControlIds: state.hiddenNoteControlIds,
  };
}

/** The edges whose ends still exist (all of them when none is dangling: same list). */
export function edgesWithExistingEnds(nodes: readonly CanvasNode[], edges: CanvasEdge[]): CanvasEdge[] {
  if (nodes.length === 0) return edges.length === 0 ? edges : [];
  const ids = new Set(nodes.map((node) => node.id));
  const kept = edges.filter((edge) => ids.has(edge.source) && ids.has(edge.target));
  return kept.length === edges.length ? edges : kept;
}

const keepIds = (ids: string[], known: ReadonlySet<string>) => {
  const kept = ids.filter((id) => known.has(id));
  return kept.length === ids.length ? ids : kept;
};

const keepSet = (ids: ReadonlySet<string>, known: ReadonlySet<string>): ReadonlySet<string> => {
  for (const id of ids) if (!known.has(id)) return new Set([...ids].filter((each) => known.has(each)));
  return ids;
};

const orNull = (id: string | null, known: ReadonlySet<string>) => (id !== null && !known.has(id) ? null : id);

/** The state after the nodes changed: nothing refers to a node that is gone. Same record when nothing changed. */
export function pruneForNodes(state: CanvasInteractionState, nodes: readonly CanvasNode[]): CanvasInteractionState {
  const known = new Set(nodes.map((node) => node.id));
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const selectedNodeIds = keepIds(state.selectedNodeIds, known);
  const connectMenuSources = state.connectMenu
    ? [state.connectMenu.source, ...(state.connectMenu.sourceIds ?? [])]
    : [];
  const groupNameEdit =
    state.groupNameEdit && nodes.some((node) => node.groupId === state.groupNameEdit!.groupId)
      ? state.groupNameEdit
      : null;
  const firstGroup = selectedNodeIds.length > 0 ? byId.get(selectedNodeIds[0])?.groupId : undefined;
  const pickerStays =
    state.isColorPickerOpen &&
    selectedNodeIds.length > 0 &&
    selectedNodeIds.every((id) => byId.get(id)?.groupId === firstGroup);
  let templateSaveDraft = state.templateSaveDraft;
  if (templateSaveDraft) {
    const nodeIds = keepIds(templateSaveDraft.nodeIds, known);
    templateSaveDraft =
      nodeIds.length === 0
        ? null
        : nodeIds === templateSaveDraft.nodeIds
          ? templateSaveDraft
          : { ...templateSaveDraft, nodeIds };
  }
  const next: CanvasInteractionState = {
    ...state,
    selectedNodeIds,
    boxSelectedNodeIds: keepIds(state.boxSelectedNodeIds, known),
    connectMenu: connectMenuSources.every((id) => known.has(id)) ? state.connectMenu : null,
    batchConnection: state.batchConnection?.sourceIds.every((id) => known.has(id)) ? state.batchConnection : null,
    pendingConnection:
      state.pendingConnection && !known.has(state.pendingConnection.source) ? null : state.pendingConnection,
    connectionTargetId: orNull(state.connectionTargetId, known),
    batchConnectionTargetId: orNull(state.batchConnectionTargetId, known),
    groupNameEdit,
    isColorPickerOpen: pickerStays,
    templateSaveDraft,
    doodleEditorNodeId: orNull(state.doodleEditorNodeId, known),
    openNoteIds: keepSet(state.openNoteIds, known),
    hiddenNoteControlIds: keepSet(state.hiddenNoteControlIds, known),
  };
  return (Object.keys(next) as (keyof CanvasInteractionState)[]).every((key) => next[key] === state[key])
    ? state
    : next;
}

/** Box-selected edges that are gone leave the selection. */
export function pruneForEdges(state: CanvasInteractionState, edges: readonly CanvasEdge[]): CanvasInteractionState {
  if (state.boxSelectedEdgeIds.size === 0) return state;
  const kept = keepSet(state.boxSelectedEdgeIds, new Set(edges.map((edge) => edge.id)));
  return kept === state.boxSelectedEdgeIds ? state : { ...state, boxSelectedEdgeIds: kept };
}
