// The root's graph operations as one hook: every callback reads the latest state through the
// mirrors, so the functions handed to the cards and the chrome never change.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type SetStateAction } from 'react';
import type { NodeInsertBatch } from '../../canvas/factories';
import { clientToWorld } from '../../canvas/geometry/viewport';
import type { ClientPoint, StageClientRect, StagePoint, StageSize, WorldPoint } from '../../canvas/geometry/space';
import { stagePoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode, CanvasNodeType } from '../../canvas/model';
import type { CanvasInteractionState } from '../../canvas/interactionState';
import { nodeHeight, nodeWidth, type DefaultNodeSizes } from '../../canvas/nodeSize';
import {
  clipboardHasContent,
  copyPastedProjectMedia,
  copySelection,
  COPIED_NODES_MESSAGE,
  isSameOrigin,
  PASTE_ERROR_MESSAGE,
  PASTE_LABEL,
  planPaste,
  type CanvasClipboard,
  type ProjectAssetCopier,
} from '../../canvas/graph/clipboard';
import { addEdgeIfAllowed as addEdgeToList } from '../../canvas/graph/connect';
import { deleteSelectionSafely, removeEdgesBetween, removeEdgesById } from '../../canvas/graph/deletion';
import { createDerivedImage, type DerivedPicture } from '../../canvas/graph/derivedImage';
import { planDragDuplicate } from '../../canvas/graph/duplicate';
import {
  colorNodes,
  groupNodes,
  groupOf,
  renameGroup,
  ungroupMembers,
  UNGROUP_FIELDS,
} from '../../canvas/graph/grouping';
import {
  commitGraphInsertSafely as commitInsert,
  type GraphInsertOptions,
  type GraphInsertProducer,
} from '../../canvas/graph/guardedInsert';
import {
  planNodeAtPoint,
  planNodeAtViewCenter,
  planNodeFromConnection,
  type PlacementContext,
} from '../../canvas/graph/placement';
import { checkReferenceCapacity } from '../../canvas/graph/referenceCapacity';
import { isVideoNode, planStillFrame, STILL_FRAME_LABEL, STILL_FRAME_STEM_PREFIX } from '../../canvas/graph/stillFrame';
import { createVideoClip, type ClipRange, type VideoClipTarget } from '../../canvas/graph/videoClip';
import type { RunGuarded } from '../../foundation/runGuarded';

type Ref<T> = { readonly current: T };

/** The part of the root's interaction state the graph operations read and write. */
export type GraphInteraction = Pick<
  CanvasInteractionState,
  | 'selectedNodeIds'
  | 'boxSelectedNodeIds'
  | 'boxSelectedEdgeIds'
  | 'marquee'
  | 'groupNameEdit'
  | 'isColorPickerOpen'
  | 'connectMenu'
  | 'openNoteIds'
>;

export interface GraphOperationsDeps {
  nodesRef: Ref<CanvasNode[]>;
  edgesRef: Ref<CanvasEdge[]>;
  panRef: Ref<StagePoint>;
  zoomRef: Ref<number>;
  stageSizeRef: Ref<StageSize | null>;
  setNodes(next: SetStateAction<CanvasNode[]>): void;
  /** Without the immediate edge save (the loop or the caller saves). */
  setEdges(next: CanvasEdge[]): void;
  setEdgesAndPersist(next: CanvasEdge[]): void;
  pushUndoSnapshot(): void;
  interactionRef: Ref<GraphInteraction>;
  updateInteraction(patch: Partial<GraphInteraction>): void;
  clearSelectionAndPopups(ids?: string[]): void;
  showToast(message: string): void;
  runGuarded: RunGuarded;
  getProjectId(): string;
  getSaveMode(): string;
  getAccountScope(): string;
  getDefaultSizes(): DefaultNodeSizes;
  getViewportCenterWorld(): WorldPoint;
  constrainNodeToViewport(x: number, y: number, width: number, height: number): { x: number; y: number };
  /** Saves the current project with this graph now; rejects when the save fails. */
  saveGraph(nodes: CanvasNode[], edges: CanvasEdge[]): Promise<void>;
  setExitSaveError(text: string | null): void;
  assetCopier: ProjectAssetCopier;
  /** Stores an inline picture; `stemPrefix` names the project file on the desktop. */
  storeDerivedPicture(content: string, name: string, stemPrefix?: string): Promise<string>;
  trimVideoClip: VideoClipTarget['trimVideoClip'];
  addHistoryItem: VideoClipTarget['addHistoryItem'];
  addAssetRecord: VideoClipTarget['addAssetRecord'];
}

export function useGraphOperations(deps: GraphOperationsDeps) {
  // the dependencies are read at call time: the returned callbacks stay the same functions
  const depsRef = useRef(deps);
  useLayoutEffect(() => {
    depsRef.current = deps;
  });
  const [clipboard, setClipboard] = useState<CanvasClipboard | null>(null);
  const clipboardRef = useRef<CanvasClipboard | null>(null);
  const lastPointer = useRef<{ client: ClientPoint; rect: StageClientRect } | null>(null);

  const insertTarget = useMemo(() => {
    const d = () => depsRef.current;
    return {
      runGuarded: ((label, action, options) => d().runGuarded(label, action, options)) as RunGuarded,
      getProjectId: () => d().getProjectId(),
      getSaveMode: () => d().getSaveMode(),
      getNodes: () => d().nodesRef.current,
      getEdges: () => d().edgesRef.current,
      getSelectedCount: () => d().interactionRef.current.selectedNodeIds.length,
      getSelectedNodeIds: () => d().interactionRef.current.selectedNodeIds,
      getSelectedEdgeIds: () => d().interactionRef.current.boxSelectedEdgeIds,
      pushUndoSnapshot: () => d().pushUndoSnapshot(),
      setNodes: (nodes: CanvasNode[]) => d().setNodes(nodes),
      setEdgesAndPersist: (edges: CanvasEdge[]) => d().setEdgesAndPersist(edges),
      setGraph: (nodes: CanvasNode[], edges: CanvasEdge[]) => {
        d().setNodes(nodes);
        d().setEdges(edges);
      },
      closeNotes: (ids: readonly string[]) => {
        const open = d().interactionRef.current.openNoteIds;
        if (ids.some((id) => open.has(id))) {
          d().updateInteraction({ openNoteIds: new Set([...open].filter((id) => !ids.includes(id))) });
        }
      },
      clearSelectionAndPopups: (ids: string[] = []) => d().clearSelectionAndPopups(ids),
      saveGraph: (nodes: CanvasNode[], edges: CanvasEdge[]) => d().saveGraph(nodes, edges),
      setExitSaveError: (text: string | null) => d().setExitSaveError(text),
    };
  }, []);

  const placementContext = useCallback((): PlacementContext => {
    const d = depsRef.current;
    const sizes = d.getDefaultSizes();
    return {
      nodes: d.nodesRef.current,
      sizes,
      getNodeWidth: (node) => nodeWidth(node, sizes),
      getNodeHeight: (node) => nodeHeight(node, sizes),
      constrain: (point, width, height) => d.constrainNodeToViewport(point.x, point.y, width, height),
    };
  }, []);

  const commitGraphInsertSafely = useCallback(
    (label: string, producer: GraphInsertProducer, options?: GraphInsertOptions) =>
      commitInsert(insertTarget, label, producer, options),
    [insertTarget],
  );

  const createNodeAtViewCenter = useCallback(
    (type: CanvasNodeType) =>
      commitGraphInsertSafely(`create ${type} node`, () =>
        planNodeAtViewCenter(type, depsRef.current.getViewportCenterWorld(), placementContext()),
      ),
    [commitGraphInsertSafely, placementContext],
  );

  const createNodeAtPoint = useCallback(
    (type: CanvasNodeType, stageX: number, stageY: number) =>
      commitGraphInsertSafely(`create ${type} node at point`, () => {
        const d = depsRef.current;
        if (!d.stageSizeRef.current) return null;
        return planNodeAtPoint(type, stagePoint(stageX, stageY), d.panRef.current, d.zoomRef.current);
      }),
    [commitGraphInsertSafely],
  );

  const createNodeFromConnection = useCallback(
    async (type: CanvasNodeType): Promise<NodeInsertBatch | null> => {
      const d = depsRef.current;
      const menu = d.interactionRef.current.connectMenu;
      if (!menu?.isOpen) return null;
      const origin = {
        sourceIds: menu.sourceIds && menu.sourceIds.length > 0 ? menu.sourceIds : [menu.source],
        sourceHandle: menu.sourceHandle,
        x: menu.x,
        y: menu.y,
      };
      const plan = planNodeFromConnection(type, origin, d.edgesRef.current, placementContext());
      if (plan.message !== undefined) {
        d.showToast(plan.message);
        return null;
      }
      return commitGraphInsertSafely(`create ${type} node from connection`, () => plan.batch);
    },
    [commitGraphInsertSafely, placementContext],
  );

  /** A connection by hand: a repeat changes nothing, a full video target says why. */
  const addEdgeIfAllowed = useCallback((edges: CanvasEdge[], edge: CanvasEdge): CanvasEdge[] => {
    const result = addEdgeToList(depsRef.current.nodesRef.current, edges, edge);
    if (result.message) depsRef.current.showToast(result.message);
    return result.edges;
  }, []);

  const deleteSelection = useCallback(() => deleteSelectionSafely(insertTarget), [insertTarget]);

  const onRemoveEdge = useCallback((a: string, b: string) => {
    const d = depsRef.current;
    d.pushUndoSnapshot();
    d.setEdgesAndPersist(removeEdgesBetween(d.edgesRef.current, a, b));
  }, []);

  /** An edge's delete button: that edge, or every box-selected edge. */
  const onDeleteEdge = useCallback((edgeId: string, wholeBoxSelection = false) => {
    const d = depsRef.current;
    const ids = wholeBoxSelection ? d.interactionRef.current.boxSelectedEdgeIds : new Set([edgeId]);
    d.pushUndoSnapshot();
    d.setEdgesAndPersist(removeEdgesById(d.edgesRef.current, ids));
    d.updateInteraction({ boxSelectedEdgeIds: new Set() });
  }, []);

  const copySelectionToClipboard = useCallback((): CanvasClipboard | null => {
    const d = depsRef.current;
    const copied = copySelection(d.nodesRef.current, d.edgesRef.current, d.interactionRef.current.selectedNodeIds, {
      projectId: d.getProjectId(),
      accountScope: d.getAccountScope(),
    });
    if (copied) {
      clipboardRef.current = copied;
      setClipboard(copied);
    }
    return copied;
  }, []);

  /** The toolbar's copy tells how many nodes it took. */
  const onCopySelection = useCallback(() => {
    const copied = copySelectionToClipboard();
    if (!copied) return false;
    depsRef.current.showToast(COPIED_NODES_MESSAGE(copied.nodes.length));
    return true;
  }, [copySelectionToClipboard]);

  /** Where the pointer was last seen over the stage; paste puts the copies there. */
  const recordStagePointer = useCallback((client: ClientPoint, rect: StageClientRect) => {
    lastPointer.current = { client, rect };
  }, []);

  const pasteClipboard = useCallback(async () => {
    const held = clipboardRef.current;
    if (!clipboardHasContent(held)) return null;
    return commitGraphInsertSafely(
      PASTE_LABEL,
      async () => {
        const d = depsRef.current;
        const seen = lastPointer.current;
        const point = seen
          ? clientToWorld({ client: seen.client, rect: seen.rect, pan: d.panRef.current, scale: d.zoomRef.current })
          : null;
        const context = placementContext();
        const batch = planPaste(held, {
          pointer: point?.isInsideCanvas ? point.world : null,
          zoom: d.zoomRef.current,
          getNodeWidth: context.getNodeWidth,
          getNodeHeight: context.getNodeHeight,
        });
        const here = { projectId: d.getProjectId(), accountScope: d.getAccountScope() };
        if (isSameOrigin(held.origin, here)) return batch;
        const nodes = await copyPastedProjectMedia(batch.nodes, held.origin.projectId, here.projectId, d.assetCopier);
        return { ...batch, nodes };
      },
      { errorMessage: PASTE_ERROR_MESSAGE },
    );
  }, [commitGraphInsertSafely, placementContext]);

  const onDuplicateForDrag = useCallback((nodeId: string, withEdges: boolean): string | null => {
    const d = depsRef.current;
    const plan = planDragDuplicate(d.nodesRef.current, d.edgesRef.current, nodeId, withEdges);
    if (!plan) return null;
    d.pushUndoSnapshot();
    d.setNodes([...d.nodesRef.current, plan.node]);
    if (plan.edges.length > 0) d.setEdges([...d.edgesRef.current, ...plan.edges]);
    d.updateInteraction({ selectedNodeIds: [plan.node.id] });
    return plan.node.id;
  }, []);

  const groupSelection = useCallback(() => {
    const d = depsRef.current;
    const selected = d.interactionRef.current.selectedNodeIds;
    if (selected.length < 2) return;
    d.setNodes(groupNodes(d.nodesRef.current, selected));
    d.updateInteraction({ boxSelectedNodeIds: [] });
  }, []);

  /** The key: the one selected node's group loses its membership and title; the tint stays. */
  const ungroupByKey = useCallback((nodeId: string) => {
    const d = depsRef.current;
    d.setNodes(ungroupMembers(d.nodesRef.current, groupOf(d.nodesRef.current, nodeId), UNGROUP_FIELDS.byKey));
    d.updateInteraction({ boxSelectedNodeIds: [], selectedNodeIds: [] });
  }, []);

  /** The toolbar: groups the selection, or dissolves the first selected node's group with its tint. */
  const onGroupToggle = useCallback(
    (grouped: boolean) => {
      const d = depsRef.current;
      if (!grouped) {
        groupSelection();
        return;
      }
      const first = d.interactionRef.current.selectedNodeIds[0];
      d.setNodes(ungroupMembers(d.nodesRef.current, groupOf(d.nodesRef.current, first), UNGROUP_FIELDS.byToolbar));
      d.updateInteraction({ boxSelectedNodeIds: [], selectedNodeIds: [] });
    },
    [groupSelection],
  );

  /** The group frame's button. */
  const onUngroup = useCallback((groupId: string) => {
    const d = depsRef.current;
    d.setNodes(ungroupMembers(d.nodesRef.current, groupId, UNGROUP_FIELDS.byFrame));
    d.updateInteraction({ selectedNodeIds: [], boxSelectedNodeIds: [], marquee: null });
  }, []);

  const onStartEditingGroup = useCallback((groupId: string, name: string) => {
    depsRef.current.updateInteraction({ groupNameEdit: { groupId, draft: name } });
  }, []);

  const onCommitGroupName = useCallback((groupId: string, name: string | null) => {
    const d = depsRef.current;
    const edit = d.interactionRef.current.groupNameEdit;
    if (name !== null && edit && edit.groupId === groupId) d.setNodes(renameGroup(d.nodesRef.current, groupId, name));
    d.updateInteraction({ groupNameEdit: null });
  }, []);

  const onColorChange = useCallback((color: string, closePicker = false) => {
    const d = depsRef.current;
    d.setNodes(colorNodes(d.nodesRef.current, d.interactionRef.current.selectedNodeIds, color));
    if (closePicker) d.updateInteraction({ isColorPickerOpen: false });
  }, []);

  const onCreateDerivedImage = useCallback(
    (nodeId: string, picture: DerivedPicture) => {
      const d = depsRef.current;
      const context = placementContext();
      return createDerivedImage(
        {
          getProjectId: d.getProjectId,
          getNodes: () => depsRef.current.nodesRef.current,
          getEdges: () => depsRef.current.edgesRef.current,
          getNodeWidth: context.getNodeWidth,
          getNodeHeight: context.getNodeHeight,
          constrain: context.constrain,
          pushUndoSnapshot: d.pushUndoSnapshot,
          setNodes: d.setNodes,
          setEdgesAndPersist: d.setEdgesAndPersist,
          clearSelectionAndPopups: d.clearSelectionAndPopups,
          storePicture: d.storeDerivedPicture,
        },
        nodeId,
        picture,
      );
    },
    [placementContext],
  );

  /** A frame of a video as a new image node beside it; the video stays selected. */
  const onCreateStillFrame = useCallback(
    async (nodeId: string, frame: { dataUrl: string; width: number; height: number }) =>
      (await commitGraphInsertSafely(
        STILL_FRAME_LABEL,
        async () => {
          const d = depsRef.current;
          const source = d.nodesRef.current.find((node) => node.id === nodeId);
          if (!isVideoNode(source)) return null;
          const content = await d.storeDerivedPicture(frame.dataUrl, source.name ?? '', STILL_FRAME_STEM_PREFIX);
          const now = depsRef.current.nodesRef.current.find((node) => node.id === nodeId);
          if (!isVideoNode(now)) return null;
          return planStillFrame(now, { content, width: frame.width, height: frame.height }, placementContext());
        },
        { suppressToast: true },
      )) !== null,
    [commitGraphInsertSafely, placementContext],
  );

  const onCreateVideoClip = useCallback(
    (nodeId: string, range: ClipRange) => {
      const d = () => depsRef.current;
      return createVideoClip(
        {
          getProjectId: () => d().getProjectId(),
          getNodes: () => d().nodesRef.current,
          getEdges: () => d().edgesRef.current,
          setEdges: (edges) => d().setEdges(edges),
          placement: placementContext,
          commitInsert: commitGraphInsertSafely,
          trimVideoClip: (...args) => d().trimVideoClip(...args),
          addHistoryItem: (item) => d().addHistoryItem(item),
          addAssetRecord: (record) => d().addAssetRecord(record),
          showToast: (message) => d().showToast(message),
        },
        nodeId,
        range,
      );
    },
    [placementContext, commitGraphInsertSafely],
  );

  return {
    clipboard,
    hasClipboard: clipboardHasContent(clipboard),
    commitGraphInsertSafely,
    createNodeAtViewCenter,
    createNodeAtPoint,
    createNodeFromConnection,
    addEdgeIfAllowed,
    checkReferenceCapacity,
    deleteSelection,
    onRemoveEdge,
    onDeleteEdge,
    onCopySelection,
    copySelection: copySelectionToClipboard,
    pasteClipboard,
    recordStagePointer,
    onDuplicateForDrag,
    groupSelection,
    ungroupByKey,
    onGroupToggle,
    onUngroup,
    onStartEditingGroup,
    onCommitGroupName,
    onColorChange,
    onCreateDerivedImage,
    onCreateStillFrame,
    onCreateVideoClip,
  };
}

export type GraphOperations = ReturnType<typeof useGraphOperations>;
