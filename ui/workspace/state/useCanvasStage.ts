// What the stage, its overlays and the cards need from the root, composed in one place: the view
// controls, the stage's own callbacks and the callbacks every card shares.
import { useCallback, useMemo, useRef, type MouseEvent } from 'react';
import type { StageHandlers } from '../../chrome/stage/CanvasStage';
import type { StageCardShared } from '../../chrome/stage/NodeCardLayer';
import type { UiSizes } from '../../chrome/uiPreferences';
import type { ModelDefinition } from '../../ai/catalog';
import type { ModelPreferences } from '../../ai/modelPreferences';
import type { CanvasEdge, CanvasNode, CanvasNodeKind } from '../../canvas/model';
import { nodeSizeFunctions } from '../../canvas/nodeSize';
import { now } from '../../foundation/clock';
import { addHistoryEntry, type HistoryEntry } from '../../libraries/history/historyItems';
import type { AssetAddition } from '../../libraries/assets/assetRecords';
import { PENDING_CARD_SEAMS } from './cardSeams';
import type { CanvasInteractionState } from '../../canvas/interactionState';
import { patchNodeIn } from '../../canvas/nodeEdits';
import { useBatchConnectDrag } from './useBatchConnectDrag';
import { useCanvasView } from './useCanvasView';
import { computeClickSelection, type StageClientRect } from '../../canvas/geometry';
import type { SnapContext } from '../pointer/moveSet';
import { useConnectionDrag } from '../pointer/useConnectionDrag';
import { useNodeDragSession } from '../pointer/useNodeDragSession';
import { createClickFlag, useStagePointer } from '../pointer/useStagePointer';
import type { NodePointerRoot } from '../../node-card/pointer/nodePointerRoot';
import type { NodeCardProps, ScreenRectangle } from '../../node-card/nodeCardProps';
import { useLatest } from '../../foundation/stateRefs';
import { useStageActions } from './useStageActions';
import type { WorkspaceDocument } from './useWorkspaceDocument';
import type { NoteData } from '../../canvas/model';
import type { GraphOperations } from '../graph/useGraphOperations';
import type { CanvasMedia } from '../media/useMediaRoot';

/** Operations of the graph and of the pointer that the stage offers once the root has them. */
export interface StageOperations {
  handlers?: StageHandlers;
  onDeleteEdge?(id: string, isBoxSelected: boolean): void;
  onGroupToggle?(isSameGroup: boolean): void;
  onColorChange?(color: string | null, close: boolean): void;
  onCopySelection?(): void;
  onBatchDownload?(): void;
  onBatchConnectMouseDown?(event: MouseEvent<HTMLElement>, stageRect: StageClientRect | null): void;
  onSelectionFrameMouseDown?(event: MouseEvent<HTMLDivElement>): void;
  onStartEditingGroup?(groupId: string, name: string): void;
  onCommitGroupName?(groupId: string, name: string | null): void;
  onUngroup?(groupId: string): void;
  onCreateNodeFromConnection?(type: CanvasNodeKind): void;
  onOpenShortcuts?(): void;
}

export interface UseCanvasStageArgs {
  document: WorkspaceDocument;
  interactionRef: { readonly current: CanvasInteractionState };
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  onCloseNote(id: string): void;
  onChangeNote(id: string, note: NoteData): void;
  onOpenNote(id: string): void;
  pushUndoSnapshot(): void;
  showToast(message: string): void;
  nodeScale: number;
  uiSizes: UiSizes;
  currentProjectId: string | null;
  models: readonly ModelDefinition[];
  graph: GraphOperations;
  setEdgesAndPersist(edges: CanvasEdge[]): void;
  media: Pick<CanvasMedia, 'onDownloadNode' | 'onBatchDownload' | 'onCommitImageComposite'>;
  /** True while Space is held: a background drag pans. */
  spaceHeldRef: { readonly current: boolean };
  /** The project the canvas shows now. */
  getCurrentProjectId(): string;
  saveProjectNow(): Promise<unknown>;
  promptPresets: NodeCardProps['promptPresets'];
  /** A generated result at the front of the asset library. */
  onAssetAdd(entry: AssetAddition): void;
}

/** What the chrome around the stage hears from its pointer handling. */
export interface StageChromeCallbacks {
  onStageClick?(event: MouseEvent<HTMLElement>): void;
  onSelectionClearedByClick?(): void;
  onOpenPresetManager?(anchor: ScreenRectangle): void;
}

export function useCanvasStage(args: UseCanvasStageArgs) {
  const { document, interactionRef, updateInteraction, pushUndoSnapshot, showToast, uiSizes } = args;
  const { refs, set } = document;
  const { getNodeWidth, getNodeHeight } = useMemo(() => nodeSizeFunctions(args.nodeScale), [args.nodeScale]);
  const selectedIdsRef = useMemo(
    () => ({
      get current(): readonly string[] {
        return interactionRef.current.selectedNodeIds;
      },
    }),
    [interactionRef],
  );
  const view = useCanvasView({ document, selectedIdsRef, getNodeWidth, getNodeHeight, pushUndoSnapshot });
  const actions = useStageActions({
    nodesRef: refs.nodes,
    setNodes: set.nodes,
    setNodesQuietly: set.nodesQuietly,
    updateInteraction,
    showToast,
  });

  const setNodes = set.nodes;
  const onSelectNode = useCallback(
    (id: string, event: MouseEvent) =>
      updateInteraction((state) => {
        const additive = event.shiftKey || event.ctrlKey || event.metaKey;
        const selectedNodeIds = computeClickSelection(state.selectedNodeIds, id, additive);
        return selectedNodeIds === state.selectedNodeIds ? state : { ...state, selectedNodeIds };
      }),
    [updateInteraction],
  );
  const onResize = useCallback(
    (id: string, width: number, height: number) => setNodes((nodes) => patchNodeIn(nodes, id, { width, height })),
    [setNodes],
  );

  // the stage element, for turning client points into stage and world points at event time
  const stageElementRef = useRef<HTMLElement | null>(null);
  const bindStageElement = useCallback((element: HTMLElement | null) => {
    stageElementRef.current = element;
  }, []);
  const getStageRect = useCallback((): StageClientRect | null => {
    const rect = stageElementRef.current?.getBoundingClientRect();
    return rect ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
  }, []);
  const clickFlag = useMemo(() => createClickFlag(), []);
  const chromeRef = useRef<StageChromeCallbacks>({});
  const setChromeCallbacks = useCallback((callbacks: StageChromeCallbacks) => {
    chromeRef.current = callbacks;
  }, []);
  const sizesRef = useLatest({ getNodeWidth, getNodeHeight });
  const snapContext = useCallback(
    (): SnapContext => ({
      zoom: refs.zoom.current,
      snapOn: view.alignmentSnapRef.current,
      getNodeWidth: sizesRef.current.getNodeWidth,
      getNodeHeight: sizesRef.current.getNodeHeight,
    }),
    [refs, view.alignmentSnapRef, sizesRef],
  );

  const { onUpdatePosition, onMoveEnd } = useNodeDragSession({
    nodesRef: refs.nodes,
    interactionRef,
    setNodes,
    alignmentGuidesRef: view.alignmentGuidesRef,
    setAlignmentGuides: view.setAlignmentGuides,
    snapContext,
  });
  const connection = useConnectionDrag({
    edgesRef: refs.edges,
    panRef: refs.pan,
    zoomRef: refs.zoom,
    interactionRef,
    updateInteraction,
    getStageRect,
    pushUndoSnapshot,
    addEdgeIfAllowed: args.graph.addEdgeIfAllowed,
    setEdgesAndPersist: args.setEdgesAndPersist,
  });
  const stagePointer = useStagePointer({
    nodesRef: refs.nodes,
    edgesRef: refs.edges,
    panRef: refs.pan,
    zoomRef: refs.zoom,
    interactionRef,
    updateInteraction,
    setNodes,
    pushUndoSnapshot,
    setPan: set.pan,
    spaceHeldRef: args.spaceHeldRef,
    alignmentSnapRef: view.alignmentSnapRef,
    setAlignmentGuides: view.setAlignmentGuides,
    getNodeWidth,
    getNodeHeight,
    getStageRect,
    clickFlag,
    onStageClick: (event) => chromeRef.current.onStageClick?.(event),
    onSelectionClearedByClick: () => chromeRef.current.onSelectionClearedByClick?.(),
  });

  const onResizeFrame = useCallback(
    (id: string, frame: { width: number; height: number; x: number; y: number }) =>
      setNodes((nodes) => patchNodeIn(nodes, id, frame)),
    [setNodes],
  );
  const pointerRoot = useMemo(
    (): NodePointerRoot => ({
      onResizeFrame,
      getNodeWidth,
      getNodeHeight,
      getZoom: () => refs.zoom.current,
    }),
    [onResizeFrame, getNodeWidth, getNodeHeight, refs],
  );

  const setHistoryItems = set.historyItems;
  const onHistoryAdd = useCallback(
    (entry: HistoryEntry) => setHistoryItems((items) => addHistoryEntry(items, entry, now())),
    [setHistoryItems],
  );

  const { onCloseNote, onChangeNote, onOpenNote, currentProjectId, models, graph } = args;
  const { getCurrentProjectId, saveProjectNow, promptPresets } = args;
  const onOpenPresetManager = useCallback(
    (anchor: ScreenRectangle) => chromeRef.current.onOpenPresetManager?.(anchor),
    [],
  );
  const { onUpdateNode, onEditorPromptChange, onContentChange, onEnterGroupEdit, onOpenDoodleEditor } = actions;
  const cardShared = useMemo(
    (): StageCardShared => ({
      ...PENDING_CARD_SEAMS,
      onDownloadNode: args.media.onDownloadNode,
      onCommitImageComposite: args.media.onCommitImageComposite,
      onMoveEnd,
      onConnectStart: connection.onConnectStart,
      onConnectEnd: connection.onConnectEnd,
      currentProjectId: currentProjectId ?? '',
      getCurrentProjectId,
      saveProjectNow,
      onHistoryAdd,
      onAssetAdd: args.onAssetAdd,
      canvasTheme: view.canvasTheme,
      models,
      projectModelPreferences: document.modelPreferences as ModelPreferences,
      promptPresets,
      onOpenPresetManager,
      sizeConfig: uiSizes.sizeConfig,
      edges: document.edges as CanvasEdge[],
      allNodes: document.nodes as CanvasNode[],
      showToast,
      onEnterGroupEdit,
      onUpdatePosition,
      onBeforeMove: pushUndoSnapshot,
      onResize,
      onOpenNote,
      onUpdateNode,
      onEditorPromptChange,
      onRemoveEdge: graph.onRemoveEdge,
      onDuplicateForDrag: graph.onDuplicateForDrag,
      onCreateDerivedImage: graph.onCreateDerivedImage,
      onCreateStillFrame: graph.onCreateStillFrame,
      onCreateVideoClip: graph.onCreateVideoClip,
      onSelectNode,
      onContentChangeOf: onContentChange,
      onCloseNoteOf: onCloseNote,
      onChangeNoteOf: onChangeNote,
      onOpenDoodleEditor,
    }),
    [
      args.media.onDownloadNode,
      args.media.onCommitImageComposite,
      currentProjectId,
      getCurrentProjectId,
      saveProjectNow,
      onHistoryAdd,
      args.onAssetAdd,
      view.canvasTheme,
      models,
      document.modelPreferences,
      promptPresets,
      onOpenPresetManager,
      uiSizes.sizeConfig,
      document.edges,
      document.nodes,
      showToast,
      onEnterGroupEdit,
      onUpdatePosition,
      onMoveEnd,
      connection.onConnectStart,
      connection.onConnectEnd,
      pushUndoSnapshot,
      onResize,
      onOpenNote,
      onUpdateNode,
      onEditorPromptChange,
      graph.onRemoveEdge,
      graph.onDuplicateForDrag,
      graph.onCreateDerivedImage,
      graph.onCreateStillFrame,
      graph.onCreateVideoClip,
      onSelectNode,
      onContentChange,
      onCloseNote,
      onChangeNote,
      onOpenDoodleEditor,
    ],
  );

  const onBatchConnectMouseDown = useBatchConnectDrag({
    nodesRef: refs.nodes,
    edgesRef: refs.edges,
    panRef: refs.pan,
    zoomRef: refs.zoom,
    interactionRef,
    updateInteraction,
    pushUndoSnapshot,
    addEdgeIfAllowed: graph.addEdgeIfAllowed,
    setEdgesAndPersist: args.setEdgesAndPersist,
    armClickFlag: clickFlag.arm,
  });
  const { handlers, onSelectionFrameMouseDown } = stagePointer;

  const operations = useMemo(
    (): StageOperations => ({
      handlers,
      onDeleteEdge: graph.onDeleteEdge,
      onBatchConnectMouseDown,
      onSelectionFrameMouseDown,
      onGroupToggle: graph.onGroupToggle,
      // the palette's first entry means no colour: stored as an empty colour, drawn as none
      onColorChange: (color, close) => graph.onColorChange(color ?? '', close),
      onCopySelection: () => void graph.onCopySelection(),
      onBatchDownload: args.media.onBatchDownload,
      onStartEditingGroup: graph.onStartEditingGroup,
      onCommitGroupName: graph.onCommitGroupName,
      onUngroup: graph.onUngroup,
      onCreateNodeFromConnection: (type) => {
        void graph
          .createNodeFromConnection(type)
          .finally(() => updateInteraction((state) => ({ ...state, connectMenu: null, batchConnection: null })));
      },
    }),
    [
      graph,
      updateInteraction,
      handlers,
      onBatchConnectMouseDown,
      onSelectionFrameMouseDown,
      args.media.onBatchDownload,
    ],
  );

  return {
    view,
    actions,
    cardShared,
    operations,
    getNodeWidth,
    getNodeHeight,
    pointerRoot,
    bindStageElement,
    getStageRect,
    setChromeCallbacks,
  };
}

export type CanvasStageApi = ReturnType<typeof useCanvasStage>;
