// The autosave loop: the debounced save and local-storage mirror, the immediate save of edge
// changes, and the saves when the page is left or hidden.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type SetStateAction } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import { WINDOW_EVENTS } from '../../foundation/events';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError } from '../../foundation/runtimeLog';
import type { ProjectStore } from '../../projects/projectStoreTypes';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { createSaveScheduler } from './saveScheduler';
import { useLatest } from '../../foundation/stateRefs';
import { workspaceKey, type ProjectAdoption } from './useProjectAdoption';
import type { WorkspaceDocument } from './useWorkspaceDocument';

export const AUTOSAVE_LOG = {
  mirrorFailed: 'Failed to persist desktop cloud local project',
  edgeSaveFailed: 'Failed to persist edge change',
} as const;

/** The label of saves made when the page is left, hidden or asked to save (no toast). */
export const LEAVING_SAVE_LABEL = '退出前自动保存失败';

export interface UseAutosaveArgs {
  store: ProjectStore;
  document: WorkspaceDocument;
  adoption: ProjectAdoption;
  autosaveLabel: string;
}

export function useAutosave({ store, document, adoption, autosaveLabel }: UseAutosaveArgs) {
  const { refs, set } = document;
  const { nodes: nodesRef, edges: edgesRef } = refs;
  const setEdges = set.edges;
  const { isCanvasCurrent, canvasKey, canvasProjectId, persistCurrentProject, saveOwnSnapshot, buildCanvasSnapshot } =
    adoption;
  const storeRef = useLatest(store);

  const mirrorProjectToLocalStorage = useCallback(
    (edges: CanvasEdge[] = edgesRef.current, nodes: CanvasNode[] = nodesRef.current) => {
      const projectId = canvasProjectId();
      if (!isCanvasCurrent() || projectId === null) return;
      try {
        storeRef.current.mirrorProjectToLocalStorage(projectId, buildCanvasSnapshot({ edges, nodes }));
      } catch (error) {
        logError(LOG_CATEGORIES.projectSave, AUTOSAVE_LOG.mirrorFailed, error);
      }
    },
    [edgesRef, nodesRef, canvasProjectId, isCanvasCurrent, storeRef, buildCanvasSnapshot],
  );

  const [scheduler] = useState(() => createSaveScheduler());
  useLayoutEffect(() => {
    scheduler.connect({
      isOpen: isCanvasCurrent,
      canvasKey,
      autosave: () => void persistCurrentProject(autosaveLabel, { suppressToast: true }),
      mirror: () => mirrorProjectToLocalStorage(),
    });
  });
  useEffect(() => () => scheduler.dispose(), [scheduler]);

  // the store's current project (with the account) changing opens the quiet window, also at mount
  const storeKey = workspaceKey(store.currentProjectId);
  useEffect(() => scheduler.noteProjectChange(), [scheduler, storeKey]);

  const { nodes, edges, historyItems, pan, zoom, queuedViewport, modelPreferences } = document;
  const { saveMode, currentProjectId, projects } = store;
  useEffect(() => {
    scheduler.noteChange();
  }, [scheduler, nodes, edges, historyItems, modelPreferences, saveMode, currentProjectId]);
  // A view shown whole (a project's stored view, a fit, queued until the stage is measured) is a
  // jump, saved like an edit; the view at mount is where the canvas starts. Any other move is a
  // gesture's. Noted in the commit that draws the move: a passive effect runs after the paint, and a
  // save timer due in between would write while the view is still moving.
  const lastQueuedViewport = useRef(queuedViewport);
  const viewSeen = useRef(false);
  useLayoutEffect(() => {
    const jumped = queuedViewport !== lastQueuedViewport.current;
    lastQueuedViewport.current = queuedViewport;
    if (!viewSeen.current) viewSeen.current = true;
    else if (jumped) scheduler.noteChange();
    else scheduler.noteViewChange();
  }, [scheduler, pan.x, pan.y, zoom, queuedViewport]);
  useEffect(() => {
    scheduler.noteProjectListChange();
  }, [scheduler, projects]);

  /** Edges set this way reach local storage at once and the store on the next turn. */
  const setEdgesAndPersist = useCallback(
    (next: SetStateAction<CanvasEdge[]>) => {
      const edges = typeof next === 'function' ? next(edgesRef.current) : next;
      setEdges(edges);
      const projectId = canvasProjectId();
      if (!isCanvasCurrent() || projectId === null) return;
      mirrorProjectToLocalStorage(edges);
      const key = canvasKey();
      clock().setTimeout(() => {
        if (!isCanvasCurrent() || canvasKey() !== key) return;
        saveOwnSnapshot(projectId, buildCanvasSnapshot()).catch((error: unknown) =>
          logError(LOG_CATEGORIES.projectSave, AUTOSAVE_LOG.edgeSaveFailed, error),
        );
      }, DELAYS.edgeSave);
    },
    [
      edgesRef,
      setEdges,
      canvasProjectId,
      isCanvasCurrent,
      mirrorProjectToLocalStorage,
      canvasKey,
      saveOwnSnapshot,
      buildCanvasSnapshot,
    ],
  );

  useEffect(() => {
    if (typeof window === 'undefined') return;
    // the view is read at the moment of the save: the getter recomputes it from pan and zoom
    const saveNow = () => void persistCurrentProject(LEAVING_SAVE_LABEL, { suppressToast: true });
    const onVisibility = () => {
      if (window.document.visibilityState === 'hidden') saveNow();
    };
    window.addEventListener('pagehide', saveNow);
    window.addEventListener('beforeunload', saveNow);
    window.addEventListener(WINDOW_EVENTS.saveCurrentProjectNow, saveNow);
    window.document.addEventListener('visibilitychange', onVisibility);
    return () => {
      window.removeEventListener('pagehide', saveNow);
      window.removeEventListener('beforeunload', saveNow);
      window.removeEventListener(WINDOW_EVENTS.saveCurrentProjectNow, saveNow);
      window.document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [persistCurrentProject]);

  return { setEdgesAndPersist, mirrorProjectToLocalStorage, projectSwitchWindow: () => scheduler.inSwitchWindow };
}
