// The root of the signed-in interface: holds the open project and hands values and callbacks down.
// Until the chrome exists it draws the canvas column, the logs button and the language selector.
import { ScrollText } from 'lucide-react';
import { Suspense, useEffect, useState } from 'react';
import { Toast } from '../chrome/Toast';
import { LanguageSelect } from '../foundation/LanguageSelect';
import { clearAppLogs } from '../foundation/runtimeLog';
import { LazyRuntimeLogsModal } from '../foundation/runtimeLogsModalLoader';
import { TEST_IDS } from '../foundation/testIds';
import { ExitConfirmDialog } from '../projects/guards/ExitConfirmDialog';
import { getSavePath } from '../projects/storageLocation';
import { StoryboardEditorLayer } from '../storyboard/StoryboardEditorLayer';
import { registerMountedWorkspace } from './mountedWorkspace';
import {
  useCanvasWorkspace,
  type CanvasWorkspaceApi,
  type CanvasWorkspaceOptions,
} from './workspace/useCanvasWorkspace';
import { WorkspaceStage } from './WorkspaceStage';

export type CanvasWorkspaceProps = CanvasWorkspaceOptions;

function useMountedWorkspaceHandle(workspace: CanvasWorkspaceApi) {
  const { document, undo, adoption, setEdgesAndPersist, persistCurrentProject, switchToProjectAndResetViewport } =
    workspace;
  const { onCreateVideoClip } = workspace.editing.graph;
  const { refs, set, getCurrentViewport } = document;
  const { canvasProjectId, isCanvasCurrent } = adoption;
  const { undoHistory, pushUndoSnapshot, undo: undoStep, redo: redoStep } = undo;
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
        }),
        setNodes: set.nodes,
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

export function CanvasWorkspace(props: CanvasWorkspaceProps) {
  const workspace = useCanvasWorkspace(props);
  const { t, diagnostics, exit, close } = workspace;
  const [languageOpen, setLanguageOpen] = useState(false);
  const [logsOpen, setLogsOpen] = useState(false);
  useMountedWorkspaceHandle(workspace);
  const isLight = workspace.stage.view.canvasTheme === 'light';

  return (
    <main data-testid={TEST_IDS.appRoot} className="flex h-screen flex-col bg-neutral-950 text-neutral-100">
      {/* left: the account bar takes the top right corner */}
      <header className="flex items-center justify-start gap-2 px-4 py-3">
        <button
          type="button"
          data-testid={TEST_IDS.runtimeLogsButton}
          onClick={() => setLogsOpen(true)}
          className="flex items-center gap-1.5 rounded-lg px-2 py-1 text-xs text-neutral-300 hover:bg-white/10"
        >
          <ScrollText size={14} aria-hidden />
          运行日志
        </button>
        <LanguageSelect isOpen={languageOpen} onOpenChange={setLanguageOpen} />
      </header>
      <WorkspaceStage workspace={workspace} />
      {logsOpen && (
        <Suspense fallback={null}>
          <LazyRuntimeLogsModal
            isLight={isLight}
            appLogs={diagnostics.appLogs}
            latestError={diagnostics.latestAppError}
            onClose={() => setLogsOpen(false)}
            onCopyLogs={() => void diagnostics.copyRecentLogs()}
            onExportDiagnostics={diagnostics.exportDiagnostics}
            onClearLogs={clearAppLogs}
          />
        </Suspense>
      )}
      <ExitConfirmDialog
        isOpen={exit.showExitConfirm}
        isLight={isLight}
        savePath={exit.showExitConfirm ? getSavePath() : null}
        error={exit.exitSaveError}
        title={t('save')}
        savePathLabel={t('savePath')}
        saveAndCloseLabel={t('saveAndClose')}
        cancelLabel={t('cancel')}
        onConfigurePath={workspace.openSaveSettings}
        onSaveAndClose={() => void close.saveAndClose()}
        onCancel={close.cancelExit}
      />
      <StoryboardEditorLayer
        editor={workspace.storyboard}
        canvasTheme={workspace.stage.view.canvasTheme}
        models={workspace.visibleModels}
        showToast={workspace.showToast}
      />
      <Toast message={workspace.toastMessage} isLight={isLight} />
    </main>
  );
}
