// The root of the signed-in interface: holds the open project and hands values and callbacks down
// to the chrome around the canvas and to the canvas column.
import { Suspense, useEffect, useMemo } from 'react';
import { useAccountContactSync } from '../account/useAccountContactSync';
import { useAppProfile } from '../account/useAppProfile';
import { createProjectActions } from '../chrome/projectActions';
import { Toast } from '../chrome/Toast';
import { useChromeState } from '../chrome/useChromeState';
import { useExportFolderActions } from '../chrome/useExportFolderActions';
import { TEST_IDS } from '../foundation/testIds';
import { getSavePath } from '../projects/storageLocation';
import { storageFolderShown } from '../account/menuPathLabels';
import { StoryboardEditorLayer } from '../storyboard/StoryboardEditorLayer';
import { AssistantDock } from './AssistantDock';
import { registerMountedWorkspace } from './mountedWorkspace';
import { ReviewDeskLayer } from './ReviewDeskLayer';
import { useCanvasWorkspace, type CanvasWorkspaceApi, type CanvasWorkspaceOptions } from './state/useCanvasWorkspace';
import { useLatest } from '../foundation/stateRefs';
import { transferMenuProps } from './useProjectTransferActions';
import { useWorkspaceLibraries } from './useWorkspaceLibraries';
import { DoubleClickAddMenu, WorkspaceChrome } from './WorkspaceChrome';
import { WorkspaceLibraryLayers } from './WorkspaceLibraryLayers';
import { WorkspaceStage } from './WorkspaceStage';
import { LazyExitConfirmDialog } from './workspaceViewLoaders';

export type CanvasWorkspaceProps = CanvasWorkspaceOptions;

function useMountedWorkspaceHandle(workspace: CanvasWorkspaceApi) {
  const { document, undo, adoption, setEdgesAndPersist, persistCurrentProject, switchToProjectAndResetViewport } =
    workspace;
  const { onCreateVideoClip } = workspace.editing.graph;
  const { refs, set, getCurrentViewport } = document;
  const { canvasProjectId, isCanvasCurrent } = adoption;
  const { undoHistory, pushUndoSnapshot, undo: undoStep, redo: redoStep } = undo;
  const { interactionRef } = workspace.interaction;
  useEffect(
    () =>
      registerMountedWorkspace({
        read: () => ({
          projectId: canvasProjectId(),
          nodes: refs.nodes.current,
          edges: refs.edges.current,
          viewport: getCurrentViewport(),
          zoom: refs.zoom.current,
          pan: { x: refs.pan.current.x, y: refs.pan.current.y },
          inSyncProjectId: isCanvasCurrent() ? canvasProjectId() : null,
          undoSize: undoHistory.undoSize,
          redoSize: undoHistory.redoSize,
          selectedNodeIds: interactionRef.current.selectedNodeIds,
        }),
        setNodes: set.nodes,
        setHistoryItems: set.historyItems,
        showViewport: set.queuedViewport,
        setEdgesAndPersist,
        pushUndoSnapshot,
        undo: undoStep,
        redo: redoStep,
        persistCurrentProject: (label) => persistCurrentProject(label, { suppressToast: true }),
        switchToProjectAndResetViewport,
        onCreateVideoClip,
      }),
    [
      refs,
      set,
      interactionRef,
      getCurrentViewport,
      canvasProjectId,
      isCanvasCurrent,
      undoHistory,
      pushUndoSnapshot,
      undoStep,
      redoStep,
      setEdgesAndPersist,
      persistCurrentProject,
      switchToProjectAndResetViewport,
      onCreateVideoClip,
    ],
  );
}

function useProjectActions(workspace: CanvasWorkspaceApi) {
  const latest = useLatest(workspace);
  return useMemo(
    () =>
      createProjectActions({
        currentProjectId: () => latest.current.store.currentProjectId,
        projects: () => latest.current.store.projects,
        saveBeforeSwitchProject: () => latest.current.guards.saveBeforeSwitchProject(),
        saveBeforeDeleteProject: () => latest.current.guards.saveBeforeDeleteProject(),
        saveBeforeCreateProject: () => latest.current.guards.saveBeforeCreateProject(),
        needsUnlock: (projectId) => {
          const { lock, lockStore } = latest.current;
          return lockStore.hasLock(projectId) && !lock.unlockedProjectIds.includes(projectId);
        },
        requestSwitchLockedProject: (state) => latest.current.lock.requestSwitchLockedProject(state),
        switchToProject: (projectId) => latest.current.switchToProjectAndResetViewport(projectId),
        renameProject: (projectId, name) => latest.current.store.renameProject(projectId, name),
        deleteProject: (projectId) => latest.current.store.deleteProject(projectId),
        createProject: (name) => latest.current.store.createProject(name),
        runGuarded: (label, action, options) => latest.current.runGuarded(label, action, options),
        t: (key) => latest.current.t(key),
      }),
    [latest],
  );
}

export function CanvasWorkspace(props: CanvasWorkspaceProps) {
  const workspace = useCanvasWorkspace(props);
  const { t, exit, close, lock, interaction } = workspace;
  useMountedWorkspaceHandle(workspace);
  const isLight = workspace.stage.view.canvasTheme === 'light';
  const profile = useAppProfile({ showToast: workspace.showToast });
  useAccountContactSync(profile.setAppProfile);
  const chrome = useChromeState({
    isAddNodePanelOpen: interaction.interaction.isAddNodePanelOpen,
    updateInteraction: interaction.updateInteraction,
    hasBlockingDialog:
      lock.showProjectLockModal ||
      lock.showProjectUnlockModal ||
      workspace.library.browserView !== null ||
      workspace.library.assetDetailId !== null ||
      workspace.library.activeRole !== null,
    openProjectLockModal: lock.openProjectLockModal,
  });
  const libraries = useWorkspaceLibraries(workspace, chrome);
  const projectActions = useProjectActions(workspace);
  const exportFolder = useExportFolderActions({ runGuarded: workspace.runGuarded, showToast: workspace.showToast });
  const { closeZelkMenu } = chrome;
  const projectTransfer = useMemo(
    () => transferMenuProps(workspace.transfer, closeZelkMenu),
    [workspace.transfer, closeZelkMenu],
  );

  return (
    <main
      data-testid={TEST_IDS.appRoot}
      className="relative flex h-screen flex-row overflow-hidden"
      style={{ background: isLight ? '#f5f5f4' : '#000', color: isLight ? '#1a1a1a' : '#eee' }}
    >
      <WorkspaceChrome
        workspace={workspace}
        chrome={chrome}
        profile={profile}
        projectActions={projectActions}
        exportFolder={exportFolder}
        projectTransfer={projectTransfer}
      />
      <WorkspaceLibraryLayers workspace={workspace} chrome={chrome} libraries={libraries} />
      <WorkspaceStage
        workspace={workspace}
        isCanvasHidden={lock.currentProjectAwaitsUnlock}
        onOpenShortcuts={() => chrome.openShortcuts('shortcuts')}
        onStageClick={chrome.onStageClick}
        onSelectionClearedByClick={chrome.onSelectionClearedByClick}
        onOpenPresetManager={chrome.openPresetManager}
      >
        {!chrome.isImmersive && <DoubleClickAddMenu workspace={workspace} />}
      </WorkspaceStage>
      {!chrome.isImmersive && <AssistantDock workspace={workspace} isLight={isLight} />}
      {exit.showExitConfirm && (
        <Suspense fallback={null}>
          <LazyExitConfirmDialog
            isOpen
            isLight={isLight}
            savePath={storageFolderShown(workspace.storageTarget.storageTargetInfo?.absoluteBasePath, getSavePath())}
            hasSaveFolder={getSavePath() !== null}
            error={exit.exitSaveError}
            title={t('save')}
            savePathLabel={t('savePath')}
            saveAndCloseLabel={t('saveAndClose')}
            cancelLabel={t('cancel')}
            onConfigurePath={() => {
              workspace.openSaveSettings();
              chrome.openSaveSettingsMenu();
            }}
            onSaveAndClose={() => void close.saveAndClose()}
            onCancel={close.cancelExit}
          />
        </Suspense>
      )}
      <StoryboardEditorLayer
        editor={workspace.storyboard}
        canvasTheme={workspace.stage.view.canvasTheme}
        models={workspace.visibleModels}
        showToast={workspace.showToast}
      />
      <ReviewDeskLayer review={workspace.review} projectId={workspace.store.currentProjectId} />
      <Toast message={workspace.toastMessage} isLight={isLight} />
    </main>
  );
}
