// The workspace root as one hook: it composes the state and services of the open project and
// returns the values and callbacks the chrome, the stage, the cards and the libraries hang on.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import { useUiPreferences } from '../../chrome/useUiPreferences';
import { useLanguage } from '../../foundation/language';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import { useDiagnostics } from '../../foundation/useDiagnostics';
import { useCloseSequence, useExitState } from '../../projects/guards/useCloseSequence';
import { useSaveGuards } from '../../projects/guards/useSaveGuards';
import { useSaveTargetActions } from '../../projects/guards/useSaveTargetActions';
import { useProjectLock } from '../../projects/locks/useProjectLock';
import { useProjectLockStore } from '../../projects/locks/useProjectLockStore';
import { getSavePath } from '../../projects/storageLocation';
import { useProjectStore } from '../../projects/useProjectStore';
import {
  NODE_IN_VIEW_PADDING,
  clampNodeIntoView,
  computeViewCenterWorld,
  fitViewportToNodesInArea,
  worldPoint,
  type WorldPoint,
} from '../../canvas/geometry';
import { useWorkspaceEditing } from '../graph/useWorkspaceEditing';
import { useProjectTransferActions } from '../useProjectTransferActions';
import { edgesWithExistingEnds } from '../../canvas/interactionState';
import { visibleModelList, type ModelDirectoryLoader } from './modelDirectory';
import { buildMediaLogDetails, type MediaLogInput } from './mediaLogDetails';
import { useLatest } from '../../foundation/stateRefs';
import { LEAVING_SAVE_LABEL, useAutosave } from './useAutosave';
import { useCanvasInteraction } from './useCanvasInteraction';
import { useCanvasStage } from './useCanvasStage';
import { useModelList } from './useModelList';
import { useProjectAdoption } from './useProjectAdoption';
import { useReviewDesk } from './useReviewDesk';
import { useSaveStatusDescription } from './useSaveStatusDescription';
import { useStorageTargetInfo } from './useStorageTargetInfo';
import { useToast } from './useToast';
import { useUndo } from './useUndo';
import { measureVisibleStageArea } from './viewActions';
import { useStartupSession, useWorkspaceStartup } from './useWorkspaceStartup';
import { useWorkspaceDocument } from './useWorkspaceDocument';
import { useRuntimeMediaPreviews } from '../../media/useRuntimeMediaPreviews';
import { useStoryboardEditor } from '../../storyboard/useStoryboardEditor';
import { useMediaRoot } from '../media/useMediaRoot';
import { usePromptPresets } from '../../libraries/presets/usePromptPresets';
import { useAssetLibrary } from '../../libraries/assets/useAssetLibrary';
import { useAssetViews } from '../../libraries/assets/useAssetViews';
import { useHistoryViews } from '../../libraries/history/useHistoryViews';
import { useCanvasDrops } from '../media/useCanvasDrops';
import { useLibraryState } from './useLibraryState';
import type { RoleCard } from '../../libraries/roles/roleCards';
import { defaultNodeSizes, nodeSizeFunctions } from '../../canvas/nodeSize';
import { useAgentExecutor } from '../../agent/useAgentExecutor';
import { useAgentChat } from '../../agent/chat/useAgentChat';
import { runAgentNode } from '../../agent/runAgentNode';
import { checkReferenceCapacity } from '../../canvas/graph/referenceCapacity';
import { prependHistoryItems } from '../../libraries/history/historyItems';

export const PRUNED_EDGES_LOG = 'Pruned dangling edges after node removal';

export interface CanvasWorkspaceOptions {
  /** Lists the cloud's models (the model directory); without it the directory stays empty. */
  loadModelDirectory?: ModelDirectoryLoader;
}

export function useCanvasWorkspace({ loadModelDirectory }: CanvasWorkspaceOptions = {}) {
  const { t } = useLanguage();
  const store = useProjectStore();
  const { toastMessage, showToast, getMediaImportMessage, runGuarded } = useToast(t);
  const ui = useUiPreferences();
  const sessionReady = useStartupSession();
  const modelList = useModelList({ sessionReady, loadModelDirectory });
  const document = useWorkspaceDocument(modelList.models);
  const { refs, set } = document;
  const undo = useUndo(document);
  const exit = useExitState();
  // previews of imported media until their stored files render; unmounting revokes every one
  const previews = useRuntimeMediaPreviews();

  const interaction = useCanvasInteraction({
    nodes: document.nodes,
    edges: document.edges,
    nodesRef: refs.nodes,
    setNodesQuietly: set.nodesQuietly,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    showToast,
  });

  const adoption = useProjectAdoption({
    store,
    document,
    modelsRef: modelList.modelsRef,
    clearUndoHistory: undo.clearUndoHistory,
    onProjectLoaded: interaction.clearSelectionAndPopups,
    setExitSaveError: exit.setExitSaveError,
    showToast,
  });
  const { persistCurrentProject } = adoption;

  const { updateInteraction } = interaction;
  const setDoodleEditorNodeId = useCallback(
    (id: string | null) =>
      updateInteraction((state) => (state.doodleEditorNodeId === id ? state : { ...state, doodleEditorNodeId: id })),
    [updateInteraction],
  );
  const storyboard = useStoryboardEditor({
    requestedNodeId: interaction.interaction.doodleEditorNodeId,
    setRequestedNodeId: setDoodleEditorNodeId,
    nodes: document.nodes,
    nodesRef: refs.nodes,
    setNodes: set.nodes,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    currentProjectId: store.currentProjectId,
    nodeHeight: ui.uiSizes.sizeConfig.nodeHeight,
    showToast,
  });
  const { saveOpenEditor } = storyboard;

  const autosave = useAutosave({ store, document, adoption, autosaveLabel: t('saveRetryNeeded') });
  const { setEdgesAndPersist } = autosave;

  // edges whose end is gone leave with the node; an empty canvas simply has no edges. The latest
  // nodes are read, not the rendered ones: this effect can run after a later insert already set a
  // node and its edge, and would take that edge for one whose end is gone
  useEffect(() => {
    const { nodes: latestNodes, edges: latestEdges } = refs;
    const nodes = latestNodes.current;
    const edges = latestEdges.current;
    const kept = edgesWithExistingEnds(nodes, edges);
    if (kept === edges) return;
    if (nodes.length > 0) {
      logWarn(LOG_CATEGORIES.nodeDelete, PRUNED_EDGES_LOG, { removedEdgeCount: edges.length - kept.length });
    }
    setEdgesAndPersist(kept);
  }, [document.nodes, refs, setEdgesAndPersist]);

  // the lock flow needs the switch and the switch closes the lock's dialog: tied through a ref
  const lockStore = useProjectLockStore();
  const closeUnlockDialog = useRef<() => void>(() => undefined);
  const switchAndLoad = adoption.switchToProjectAndResetViewport;
  const switchToProjectAndResetViewport = useCallback(
    async (projectId: string) => {
      const result = await switchAndLoad(projectId);
      closeUnlockDialog.current();
      return result;
    },
    [switchAndLoad],
  );
  const lock = useProjectLock({
    currentProjectId: store.currentProjectId,
    projectName: store.projectName,
    ...lockStore,
    switchToProjectAndResetViewport,
    showToast,
  });
  const { cancelProjectUnlock } = lock;
  useLayoutEffect(() => {
    closeUnlockDialog.current = cancelProjectUnlock;
  }, [cancelProjectUnlock]);

  const guards = useSaveGuards({
    persistCurrentProject,
    t,
    setExitSaveError: exit.setExitSaveError,
    setShowExitConfirm: exit.setShowExitConfirm,
  });
  // an open storyboard editor saves into its node before the project is saved for closing
  const { requestAppClose } = guards;
  const requestAppCloseAfterEditor = useCallback(
    async (request: { reason: string }) => {
      await saveOpenEditor();
      return requestAppClose(request);
    },
    [saveOpenEditor, requestAppClose],
  );
  const close = useCloseSequence({
    showExitConfirm: exit.showExitConfirm,
    setShowExitConfirm: exit.setShowExitConfirm,
    setExitSaveError: exit.setExitSaveError,
    requestAppClose: requestAppCloseAfterEditor,
    saveBeforeConfirmedClose: guards.saveBeforeConfirmedClose,
  });

  const saveBeforeAccountChange = useCallback(async () => {
    await saveOpenEditor();
    return persistCurrentProject(LEAVING_SAVE_LABEL, { suppressToast: true });
  }, [saveOpenEditor, persistCurrentProject]);
  const diagnostics = useDiagnostics({
    currentProjectId: store.currentProjectId,
    saveError: store.saveError,
    saveMode: store.saveMode,
    showToast,
    getSavePath,
  });
  const storageTarget = useStorageTargetInfo(store.currentProjectId, store.saveMode, store.saveStatus);
  const saveTargetActions = useSaveTargetActions({
    currentProjectId: store.currentProjectId,
    saveMode: store.saveMode,
    storageTargetInfo: storageTarget.storageTargetInfo,
    refreshStorageTargetInfo: storageTarget.refreshStorageTargetInfo,
    runGuarded,
    showToast,
    t,
  });

  const nodeScale = ui.uiPreferences.node_scale;
  const fitViewToNodes = useCallback(() => {
    const stage = refs.stageSize.current;
    const nodes = refs.nodes.current;
    if (!stage || nodes.length === 0) return;
    const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(nodeScale);
    set.queuedViewport(
      fitViewportToNodesInArea({
        targetNodes: nodes,
        stage,
        area: measureVisibleStageArea(stage),
        getNodeWidth,
        getNodeHeight,
      }),
    );
  }, [refs, set, nodeScale]);
  const transfer = useProjectTransferActions({
    store,
    untitledName: t('untitledProject'),
    persistCurrentProject,
    saveBeforeCreateProject: guards.saveBeforeCreateProject,
    buildCanvasSnapshot: adoption.buildCanvasSnapshot,
    loadProjectOntoCanvas: adoption.loadProjectOntoCanvas,
    fitViewToNodes,
    modelPreferencesRef: refs.modelPreferences,
    setModelPreferences: set.modelPreferences,
    showToast,
  });

  const saveStatusDescription = useSaveStatusDescription(store.saveStatus, store.saveMode, store.saveError, t);

  const visibleModels = useMemo(
    () => visibleModelList(modelList.models, document.modelPreferences, modelList.modelDirectory),
    [modelList.models, document.modelPreferences, modelList.modelDirectory],
  );

  const getViewportCenterWorld = useCallback(
    () => computeViewCenterWorld(refs.stageSize.current ?? undefined, refs.pan.current, refs.zoom.current),
    [refs],
  );
  /** The point moved so a node of this size lies inside the view; unchanged while the stage is unmeasured. */
  const constrainNodeToViewport = useCallback(
    (x: number, y: number, width: number, height: number): WorldPoint => {
      const stage = refs.stageSize.current;
      if (!stage) return worldPoint(x, y);
      return clampNodeIntoView({
        center: worldPoint(x, y),
        width,
        height,
        canvas: stage,
        pan: refs.pan.current,
        scale: refs.zoom.current,
        padding: NODE_IN_VIEW_PADDING,
      });
    },
    [refs],
  );
  const { canvasProjectId } = adoption;
  const getCurrentProjectId = useCallback(() => canvasProjectId() ?? '', [canvasProjectId]);
  const saveProjectNow = useCallback(
    () => persistCurrentProject(t('saveRetryNeeded'), { suppressToast: true }),
    [persistCurrentProject, t],
  );
  const assetLibrary = useAssetLibrary(store.currentProjectId);
  const assetViews = useAssetViews({
    library: assetLibrary,
    currentProjectId: store.currentProjectId,
    saveMode: store.saveMode,
    previews,
    runGuarded,
    showToast,
    getMediaImportMessage,
  });
  const historyViews = useHistoryViews(document.historyItems);
  const storyboardOpenRef = useLatest(storyboard.isOpen);
  const editing = useWorkspaceEditing({
    store,
    document,
    undo,
    interaction,
    adoption,
    ui,
    setEdgesAndPersist,
    setExitSaveError: exit.setExitSaveError,
    showToast,
    runGuarded,
    constrainNodeToViewport,
    addAssetRecord: assetLibrary.addAssetRecord,
    isStoryboardOpen: () => storyboardOpenRef.current,
  });
  const review = useReviewDesk({
    nodes: document.nodes,
    nodesRef: refs.nodes,
    setNodes: set.nodes,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    reviewNodeIds: editing.shortcuts.reviewNodeIds,
    setReviewNodeIds: editing.shortcuts.setReviewNodeIds,
  });
  useWorkspaceStartup({
    saveBeforeAccountChange,
    accountBarCover: {
      isReviewDeskOpen: review.isOpen,
      isAssistantOpen: editing.shortcuts.isAssistantOpen,
      isImmersive: false,
      rightSidebarWidth: ui.uiPreferences.right_sidebar_width,
    },
  });
  const storeRef = useLatest(store);
  const uiRef = useLatest(ui);
  const media = useMediaRoot({
    document,
    undoHistory: undo.undoHistory,
    previews,
    getProjectId: () => storeRef.current.currentProjectId,
    getSelectedNodeIds: () => interaction.interactionRef.current.selectedNodeIds,
    showToast,
  });
  const presets = usePromptPresets(t);
  const stage = useCanvasStage({
    media,
    document,
    interactionRef: interaction.interactionRef,
    updateInteraction: interaction.updateInteraction,
    onOpenNote: interaction.onOpenNote,
    onCloseNote: interaction.onCloseNote,
    onChangeNote: interaction.onChangeNote,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    showToast,
    nodeScale: ui.uiPreferences.node_scale,
    uiSizes: ui.uiSizes,
    currentProjectId: store.currentProjectId,
    models: modelList.models,
    graph: editing.graph,
    setEdgesAndPersist,
    spaceHeldRef: editing.shortcuts.spaceHeldRef,
    getCurrentProjectId,
    saveProjectNow,
    promptPresets: presets.promptPresets,
    onAssetAdd: assetLibrary.onAssetAdd,
  });

  const setHistoryItems = set.historyItems;
  const agent = useAgentExecutor({
    nodes: document.nodes,
    edges: document.edges,
    historyItems: document.historyItems,
    getAssets: () => assetLibrary.visibleAssets,
    models: modelList.models,
    getProjectId: getCurrentProjectId,
    getViewportCenterWorld,
    commitGraphInsertSafely: editing.graph.commitGraphInsertSafely,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    setNodes: set.nodes,
    setEdges: set.edges,
    validateConnection: checkReferenceCapacity,
    runNode: (command, working) =>
      runAgentNode(command, working, {
        getModels: () => modelList.modelsRef.current,
        getProjectId: getCurrentProjectId,
        setNodes: set.nodes,
        prependHistoryItems: (entries) => setHistoryItems((items) => prependHistoryItems(items, entries)),
        onAssetAdd: assetLibrary.onAssetAdd,
        saveNow: saveProjectNow,
      }),
  });

  const chat = useAgentChat({
    models: modelList.models,
    t,
    getCanvasSummary: agent.getCanvasSummary,
    executeCanvasCommands: agent.executeCommands,
    getProjectId: getCurrentProjectId,
  });

  const mediaLogDetails = useCallback(
    (input: MediaLogInput) =>
      buildMediaLogDetails(input, {
        projectId: storeRef.current.currentProjectId,
        saveMode: storeRef.current.saveMode,
      }),
    [storeRef],
  );

  const library = useLibraryState<RoleCard>({ showToast, getMediaImportMessage });
  const drops = useCanvasDrops({
    t,
    document,
    undoHistory: undo.undoHistory,
    previews,
    graph: editing.graph,
    getProjectId: () => storeRef.current.currentProjectId,
    getStageRect: stage.getStageRect,
    getDefaultSizes: () => defaultNodeSizes(uiRef.current.uiPreferences.node_scale),
    getViewportCenterWorld,
    constrainNodeToViewport,
    runGuarded,
    showToast,
    getMediaImportMessage,
    buildMediaLogDetails: mediaLogDetails,
    isStoryboardOpen: () => storyboardOpenRef.current,
    onSelectAsset: library.setSelectedAssetId,
  });

  /** The exit dialog's "configure the path": the dialog and the popups close (the menu opens it later). */
  const { setShowExitConfirm } = exit;
  const { clearSelectionAndPopups } = interaction;
  const openSaveSettings = useCallback(() => {
    setShowExitConfirm(false);
    clearSelectionAndPopups();
  }, [setShowExitConfirm, clearSelectionAndPopups]);

  return {
    t,
    store,
    document,
    ui,
    models: modelList.models,
    setModels: modelList.setModels,
    modelDirectory: modelList.modelDirectory,
    visibleModels,
    interaction,
    stage,
    undo,
    adoption,
    autosave,
    lock,
    lockStore,
    guards,
    close,
    exit,
    diagnostics,
    storageTarget,
    saveTargetActions,
    transfer,
    saveStatusDescription,
    toastMessage,
    showToast,
    getMediaImportMessage,
    previews,
    media,
    runGuarded,
    persistCurrentProject,
    setEdgesAndPersist,
    switchToProjectAndResetViewport,
    getViewportCenterWorld,
    constrainNodeToViewport,
    editing,
    buildMediaLogDetails: mediaLogDetails,
    openSaveSettings,
    storyboard,
    review,
    presets,
    assetLibrary,
    assetViews,
    historyViews,
    drops,
    library,
    agent,
    chat,
  };
}

export type CanvasWorkspaceApi = ReturnType<typeof useCanvasWorkspace>;
