// The canvas and the store's copy of the open project: every project change (switch, new, delete,
// opened file, another account) loads the project onto the canvas and empties undo; a change of the
// open project by another writer replaces the canvas; the echo of the root's own save does not.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { getStorageNamespace } from '../../foundation/storage';
import type { ProjectStore, SaveCurrentSnapshotOptions, ValueRef } from '../../projects/projectStoreTypes';
import { saveCurrentSnapshot } from '../../projects/saveCurrentSnapshot';
import { normalizeProjectSnapshot, type ProjectSnapshot, type StoredModelPreferences } from '../../projects/snapshot';
import { compactSnapshotText } from '../../projects/snapshotText';
import { stagePoint } from '../../canvas/geometry';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { graphText } from './graphRules';
import { adoptModelPreferences, prepareStoredProject } from './storedProject';
import { useLatest } from '../../foundation/stateRefs';
import type { WorkspaceDocument } from './useWorkspaceDocument';

/** Identifies a project together with the storage namespace (account) it lives in. */
export const workspaceKey = (projectId: string, namespace = getStorageNamespace()) => `${namespace}\u0000${projectId}`;

/** Recent own saves per project, to tell their echo from another writer's change. */
const OWN_SAVE_MEMORY = 8;

const entryOf = (store: Pick<ProjectStore, 'projectData'>, projectId: string): ProjectSnapshot | null =>
  Object.hasOwn(store.projectData, projectId) ? store.projectData[projectId] : null;

export interface UseProjectAdoptionArgs {
  store: ProjectStore;
  document: WorkspaceDocument;
  modelsRef: { readonly current: readonly ModelDefinition[] };
  clearUndoHistory(): void;
  /** Selection, popups and dialogs bound to the previous project. */
  onProjectLoaded(): void;
  setExitSaveError(message: string | null): void;
  showToast(message: string): void;
}

export function useProjectAdoption(args: UseProjectAdoptionArgs) {
  const { store, document, modelsRef } = args;
  const { refs, set, getCurrentViewport } = document;
  const {
    nodes: nodesRef,
    edges: edgesRef,
    historyItems: historyItemsRef,
    modelPreferences: modelPreferencesRef,
  } = refs;
  const storeRef = useLatest(store);
  const argsRef = useLatest(args);
  const loadedKey = useRef<string | null>(null);
  const loadedProjectId = useRef<string | null>(null);
  const adoptedEntry = useRef<ProjectSnapshot | null | undefined>(undefined);
  const inSyncKey = useRef<string | null>(null);
  const ownSaves = useRef(new Map<string, string[]>());
  const [inSyncProjectId, setInSyncProjectId] = useState<string | null>(null);

  /** The canvas shows the store's current project (hydrated, same project and namespace, in sync). */
  const isCanvasCurrent = useCallback(() => {
    const state = storeRef.current;
    if (!state.isHydrated || loadedKey.current === null) return false;
    return loadedKey.current === workspaceKey(state.currentProjectId) && inSyncKey.current === loadedKey.current;
  }, [storeRef]);
  const canvasKey = useCallback(() => loadedKey.current ?? '', []);
  const canvasProjectId = useCallback(() => loadedProjectId.current, []);

  const markInSync = useCallback((key: string, projectId: string) => {
    inSyncKey.current = key;
    setInSyncProjectId(projectId);
  }, []);

  const setPreferencesFrom = useCallback(
    (entry: ProjectSnapshot | null) => {
      const next = adoptModelPreferences(entry, modelsRef.current);
      if (JSON.stringify(next) !== JSON.stringify(modelPreferencesRef.current)) set.modelPreferences(next);
    },
    [modelsRef, modelPreferencesRef, set],
  );

  /** Puts a project onto the canvas: graph, history, preferences, a queued view, empty undo and selection. */
  const loadProjectOntoCanvas = useCallback(
    (projectId: string, entry: ProjectSnapshot | null) => {
      const key = workspaceKey(projectId);
      const prepared = prepareStoredProject(entry);
      loadedKey.current = key;
      loadedProjectId.current = projectId;
      adoptedEntry.current = entry;
      set.nodes(prepared.nodes);
      set.edges(prepared.edges);
      set.historyItems(prepared.historyItems);
      setPreferencesFrom(entry);
      set.pan(stagePoint(0, 0));
      set.zoom(1);
      set.queuedViewport(prepared.viewport);
      argsRef.current.clearUndoHistory();
      argsRef.current.onProjectLoaded();
      markInSync(key, projectId);
    },
    [set, setPreferencesFrom, argsRef, markInSync],
  );

  /** Another writer (a second window) changed the open project: the canvas takes its copy. */
  const adoptChangedCopy = useCallback(
    (projectId: string, entry: ProjectSnapshot | null) => {
      const key = workspaceKey(projectId);
      inSyncKey.current = null;
      const prepared = prepareStoredProject(entry);
      setPreferencesFrom(entry);
      if (JSON.stringify(prepared.historyItems) !== JSON.stringify(historyItemsRef.current)) {
        set.historyItems(prepared.historyItems);
      }
      if (prepared.text !== graphText(nodesRef.current, edgesRef.current)) {
        set.nodes(prepared.nodes);
        set.edges(prepared.edges);
      }
      markInSync(key, projectId);
    },
    [setPreferencesFrom, historyItemsRef, nodesRef, edgesRef, set, markInSync],
  );

  const { isHydrated, currentProjectId, projectData } = store;
  useEffect(() => {
    if (!isHydrated) return;
    const state = storeRef.current;
    const key = workspaceKey(currentProjectId);
    const entry = entryOf(state, currentProjectId);
    if (key !== loadedKey.current) {
      loadProjectOntoCanvas(currentProjectId, entry);
      return;
    }
    if (entry === adoptedEntry.current) return;
    adoptedEntry.current = entry;
    if (entry && ownSaves.current.get(key)?.includes(compactSnapshotText(entry))) return;
    adoptChangedCopy(currentProjectId, entry);
  }, [isHydrated, currentProjectId, projectData, storeRef, loadProjectOntoCanvas, adoptChangedCopy]);

  /** The store's save, remembering what the root itself handed over. */
  const saveOwnSnapshot = useCallback(
    (projectId: string, snapshot: unknown) => {
      const key = workspaceKey(projectId);
      // the snapshot is normalised already: the store keeps this very one, and the text made here
      // serves its comparison, its file text and its recovery copy
      const text = compactSnapshotText(normalizeProjectSnapshot(snapshot));
      const recent = (ownSaves.current.get(key) ?? []).filter((each) => each !== text);
      recent.push(text);
      ownSaves.current.set(key, recent.slice(-OWN_SAVE_MEMORY));
      return storeRef.current.saveProjectSnapshot(projectId, snapshot);
    },
    [storeRef],
  );

  const viewportRef = useRef({
    get current() {
      return getCurrentViewport();
    },
  }).current;

  /** The normalised snapshot of the canvas (optionally with other edges). */
  const buildCanvasSnapshot = useCallback(
    (overrides: { edges?: CanvasEdge[]; nodes?: CanvasNode[] } = {}) =>
      normalizeProjectSnapshot({
        nodes: overrides.nodes ?? nodesRef.current,
        edges: overrides.edges ?? edgesRef.current,
        modelPreferences: modelPreferencesRef.current,
        historyItems: historyItemsRef.current,
        viewport: getCurrentViewport(),
      }),
    [nodesRef, edgesRef, modelPreferencesRef, historyItemsRef, getCurrentViewport],
  );

  /**
   * Saves the canvas into its own project now. While the canvas does not show the store's current
   * project (before hydration, mid-switch) there is nothing of it to save, and nothing is written.
   */
  const persistCurrentProject = useCallback(
    async (label: string, options: SaveCurrentSnapshotOptions = {}): Promise<boolean> => {
      const projectId = loadedProjectId.current;
      if (!isCanvasCurrent() || projectId === null) return true;
      return saveCurrentSnapshot(
        {
          currentProjectId: projectId,
          nodesRef,
          edgesRef,
          // the merged preferences are a stored-preferences record with every category present
          modelPreferencesRef: modelPreferencesRef as unknown as ValueRef<StoredModelPreferences>,
          historyItemsRef,
          viewportRef,
          saveProjectSnapshot: saveOwnSnapshot,
          setExitSaveError: argsRef.current.setExitSaveError,
          showToast: argsRef.current.showToast,
        },
        label,
        options,
      );
    },
    [isCanvasCurrent, nodesRef, edgesRef, modelPreferencesRef, historyItemsRef, viewportRef, saveOwnSnapshot, argsRef],
  );

  /** Makes another project current and shows it from its stored view; the callers save first. */
  const switchToProjectAndResetViewport = useCallback(
    async (projectId: string) => {
      const result = await storeRef.current.switchProject(projectId);
      const data = result.data ?? entryOf(storeRef.current, result.projectId);
      loadProjectOntoCanvas(result.projectId, data);
      return result;
    },
    [storeRef, loadProjectOntoCanvas],
  );

  return {
    inSyncProjectId,
    isCanvasCurrent,
    canvasKey,
    canvasProjectId,
    loadProjectOntoCanvas,
    switchToProjectAndResetViewport,
    persistCurrentProject,
    saveOwnSnapshot,
    buildCanvasSnapshot,
  };
}

export type ProjectAdoption = ReturnType<typeof useProjectAdoption>;
