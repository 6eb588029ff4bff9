// Ties the graph operations and the keyboard, wheel and gesture handling to the parts of the
// workspace root, so the root itself only adds one line.
import type { useUiPreferences } from '../../chrome/useUiPreferences';
import { getStorageNamespace } from '../../foundation/storage';
import { putBrowserMedia } from '../../media/browserMediaStore';
import { readProjectAsset, storeProjectAsset } from '../../projects/projectFiles';
import type { ProjectStore } from '../../projects/projectStoreTypes';
import { isDesktopShell } from '../../shell';
import type { AssetRecord } from '../../libraries/assets/assetRecords';
import { prependHistoryItems } from '../../libraries/history/historyItems';
import { trimVideoClip } from '../../tools/videoTrim';
import { computeViewCenterWorld, type WorldPoint } from '../../canvas/geometry';
import { defaultNodeSizes } from '../../canvas/nodeSize';
import { useCanvasShortcuts } from '../shortcuts/useCanvasShortcuts';
import { useLatest } from '../../foundation/stateRefs';
import type { useCanvasInteraction } from '../state/useCanvasInteraction';
import type { ProjectAdoption } from '../state/useProjectAdoption';
import type { useUndo } from '../state/useUndo';
import type { WorkspaceDocument } from '../state/useWorkspaceDocument';
import { storeDerivedPicture } from '../../canvas/graph/derivedImage';
import { useGraphOperations } from './useGraphOperations';
import type { RunGuarded } from '../../foundation/runGuarded';

export interface WorkspaceEditingParts {
  store: ProjectStore;
  document: WorkspaceDocument;
  undo: ReturnType<typeof useUndo>;
  interaction: ReturnType<typeof useCanvasInteraction>;
  adoption: Pick<ProjectAdoption, 'saveOwnSnapshot' | 'buildCanvasSnapshot'>;
  ui: ReturnType<typeof useUiPreferences>;
  setEdgesAndPersist(edges: WorkspaceDocument['edges']): void;
  setExitSaveError(text: string | null): void;
  showToast(message: string): void;
  runGuarded: RunGuarded;
  constrainNodeToViewport(x: number, y: number, width: number, height: number): WorldPoint;
  addAssetRecord(record: Omit<AssetRecord, 'id' | 'createdAt'>): void;
  /** Until the storyboard editor exists it is never open. */
  isStoryboardOpen?: () => boolean;
}

const assetCopier = { readProjectAsset, storeProjectAsset };

export function useWorkspaceEditing(parts: WorkspaceEditingParts) {
  const { document, undo, interaction } = parts;
  const { refs, set } = document;
  const latest = useLatest(parts);

  const graph = useGraphOperations({
    nodesRef: refs.nodes,
    edgesRef: refs.edges,
    panRef: refs.pan,
    zoomRef: refs.zoom,
    stageSizeRef: refs.stageSize,
    setNodes: set.nodes,
    setEdges: set.edges,
    setEdgesAndPersist: parts.setEdgesAndPersist,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    interactionRef: interaction.interactionRef,
    updateInteraction: interaction.updateInteraction,
    clearSelectionAndPopups: interaction.clearSelectionAndPopups,
    showToast: parts.showToast,
    runGuarded: parts.runGuarded,
    getProjectId: () => latest.current.store.currentProjectId,
    getSaveMode: () => latest.current.store.saveMode,
    getAccountScope: getStorageNamespace,
    getDefaultSizes: () => defaultNodeSizes(latest.current.ui.uiPreferences.node_scale),
    // before the stage is measured the window stands in for it
    getViewportCenterWorld: () =>
      computeViewCenterWorld(
        refs.stageSize.current ?? { width: window.innerWidth, height: window.innerHeight },
        refs.pan.current,
        refs.zoom.current,
      ),
    constrainNodeToViewport: parts.constrainNodeToViewport,
    saveGraph: (nodes, edges) => {
      const { store, adoption } = latest.current;
      return adoption.saveOwnSnapshot(store.currentProjectId, adoption.buildCanvasSnapshot({ nodes, edges }));
    },
    setExitSaveError: parts.setExitSaveError,
    assetCopier,
    storeDerivedPicture: (content, name, stemPrefix) =>
      storeDerivedPicture(
        content,
        name,
        {
          isDesktop: isDesktopShell(),
          projectId: latest.current.store.currentProjectId,
          storeProjectAsset,
          putBrowserMedia,
        },
        stemPrefix,
      ),
    trimVideoClip,
    addHistoryItem: (item) => set.historyItems((items) => prependHistoryItems(items, [item])),
    addAssetRecord: (record) => latest.current.addAssetRecord(record),
  });

  const shortcuts = useCanvasShortcuts({
    nodesRef: refs.nodes,
    panRef: refs.pan,
    zoomRef: refs.zoom,
    stageSizeRef: refs.stageSize,
    setNodes: set.nodes,
    setPan: set.pan,
    setZoom: set.zoom,
    queueViewport: set.queuedViewport,
    interactionRef: interaction.interactionRef,
    updateInteraction: interaction.updateInteraction,
    pushUndoSnapshot: undo.pushUndoSnapshot,
    undo: undo.undo,
    redo: undo.redo,
    showToast: parts.showToast,
    onOpenNote: interaction.onOpenNote,
    onCloseNote: interaction.onCloseNote,
    graph,
    getDefaultSizes: () => defaultNodeSizes(latest.current.ui.uiPreferences.node_scale),
    isStoryboardOpen: () => latest.current.isStoryboardOpen?.() ?? false,
    getRightSidebarWidth: () => latest.current.ui.uiPreferences.right_sidebar_width,
    setRightSidebarWidth: (width) => latest.current.ui.updateUiPreferences({ right_sidebar_width: width }),
    onStagePointerMove: graph.recordStagePointer,
  });

  return { graph, shortcuts };
}
