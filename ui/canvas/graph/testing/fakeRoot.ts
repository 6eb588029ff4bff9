// A stand-in for the root's state and services, for tests of the graph operations.
import type { CanvasEdge, CanvasNode } from '../../model';
import type { DeletionTarget } from '../deletion';
import type { GraphInsertTarget } from '../guardedInsert';
import type { RunGuardedOptions } from '../../../foundation/runGuarded';

export function createFakeRoot(nodes: CanvasNode[] = [], edges: CanvasEdge[] = []) {
  const state = {
    projectId: 'project-a',
    saveMode: 'disk',
    nodes,
    edges,
    selectedNodeIds: [] as string[],
    selectedEdgeIds: new Set<string>() as ReadonlySet<string>,
    openNoteIds: new Set<string>(),
    undoSnapshots: 0,
    persistedEdges: [] as CanvasEdge[][],
    toasts: [] as string[],
    exitSaveError: null as string | null,
    saves: [] as Array<{ nodes: CanvasNode[]; edges: CanvasEdge[] }>,
    failSave: null as Error | null,
  };
  const runGuarded = async <T>(label: string, action: () => Promise<T> | T, options: RunGuardedOptions = {}) => {
    try {
      return await action();
    } catch (error) {
      options.onError?.(error);
      if (!options.suppressToast) state.toasts.push(options.errorMessage || (error as Error).message || label);
      return null;
    }
  };
  const target: GraphInsertTarget & DeletionTarget = {
    runGuarded,
    getProjectId: () => state.projectId,
    getSaveMode: () => state.saveMode,
    getNodes: () => state.nodes,
    getEdges: () => state.edges,
    getSelectedCount: () => state.selectedNodeIds.length,
    getSelectedNodeIds: () => state.selectedNodeIds,
    getSelectedEdgeIds: () => state.selectedEdgeIds,
    pushUndoSnapshot: () => void (state.undoSnapshots += 1),
    setNodes: (next) => void (state.nodes = next),
    setEdgesAndPersist: (next) => {
      state.edges = next;
      state.persistedEdges.push(next);
    },
    setGraph: (nextNodes, nextEdges) => {
      state.nodes = nextNodes;
      state.edges = nextEdges;
    },
    closeNotes: (ids) => ids.forEach((id) => state.openNoteIds.delete(id)),
    clearSelectionAndPopups: (ids: string[] = []) => {
      state.selectedNodeIds = ids;
      state.selectedEdgeIds = new Set();
    },
    saveGraph: async (savedNodes, savedEdges) => {
      if (state.failSave) throw state.failSave;
      state.saves.push({ nodes: savedNodes, edges: savedEdges });
    },
    setExitSaveError: (text) => void (state.exitSaveError = text),
  };
  return { state, target };
}
