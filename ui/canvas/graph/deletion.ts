// Deleting the selection (saved at once) and removing edges.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError, logInfo } from '../../foundation/runtimeLog';
import type { CanvasEdge, CanvasNode } from '../model';
import type { RunGuarded } from '../../foundation/runGuarded';

export const DELETE_SELECTION_LABEL = 'delete selection';
export const DELETE_SAVE_FAILED_TEXT = '节点已从画布移除，但项目暂未保存。请在保存状态中重试。';
export const DELETE_SUCCEEDED_LOG = 'Delete selection succeeded';
export const DELETE_SAVE_FAILED_LOG = 'Delete selection persisted locally but snapshot save failed';

export interface DeletionPlan {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  deletedNodeIds: string[];
  deletedEdgeIds: string[];
}

/** The graph without the selected nodes, the selected edges and every edge of a removed node. */
export function planDeleteSelection(
  nodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  selectedNodeIds: readonly string[],
  selectedEdgeIds: ReadonlySet<string>,
): DeletionPlan | null {
  const removed = new Set(selectedNodeIds.filter((id) => nodes.some((node) => node.id === id)));
  const goes = (edge: CanvasEdge) =>
    selectedEdgeIds.has(edge.id) || removed.has(edge.source) || removed.has(edge.target);
  const deletedEdgeIds = edges.filter(goes).map((edge) => edge.id);
  if (removed.size === 0 && deletedEdgeIds.length === 0) return null;
  return {
    nodes: nodes.filter((node) => !removed.has(node.id)),
    edges: edges.filter((edge) => !goes(edge)),
    deletedNodeIds: [...removed],
    deletedEdgeIds,
  };
}

/** The root's state as the delete reads and writes it. */
export interface DeletionTarget {
  runGuarded: RunGuarded;
  getProjectId(): string;
  getSaveMode(): string;
  getNodes(): CanvasNode[];
  getEdges(): CanvasEdge[];
  getSelectedNodeIds(): string[];
  getSelectedEdgeIds(): ReadonlySet<string>;
  pushUndoSnapshot(): void;
  /** Sets nodes and edges without the immediate edge save: the delete saves by itself. */
  setGraph(nodes: CanvasNode[], edges: CanvasEdge[]): void;
  closeNotes(nodeIds: readonly string[]): void;
  clearSelectionAndPopups(): void;
  /** Saves the current project with this graph; rejects when the save fails. */
  saveGraph(nodes: CanvasNode[], edges: CanvasEdge[]): Promise<void>;
  setExitSaveError(text: string | null): void;
}

/** true when something was deleted, false with nothing selected, null when it failed. */
export function deleteSelectionSafely(target: DeletionTarget): Promise<boolean | null> {
  return target.runGuarded(
    DELETE_SELECTION_LABEL,
    async () => {
      const selectedCount = target.getSelectedNodeIds().length;
      const plan = planDeleteSelection(
        target.getNodes(),
        target.getEdges(),
        target.getSelectedNodeIds(),
        target.getSelectedEdgeIds(),
      );
      if (!plan) return false;
      target.pushUndoSnapshot();
      target.setGraph(plan.nodes, plan.edges);
      target.closeNotes(plan.deletedNodeIds);
      target.clearSelectionAndPopups();
      const details = {
        action: DELETE_SELECTION_LABEL,
        projectId: target.getProjectId(),
        deletedNodeIds: plan.deletedNodeIds,
        deletedEdgeIds: plan.deletedEdgeIds,
      };
      try {
        await target.saveGraph(plan.nodes, plan.edges);
      } catch (error) {
        // the canvas keeps the deletion; the autosave loop tries again on the next change
        target.setExitSaveError(DELETE_SAVE_FAILED_TEXT);
        logError(LOG_CATEGORIES.nodeDelete, DELETE_SAVE_FAILED_LOG, {
          ...details,
          selectedCount,
          saveMode: target.getSaveMode(),
          error: error instanceof Error ? error.message : String(error),
        });
        return true;
      }
      target.setExitSaveError(null);
      logInfo(LOG_CATEGORIES.nodeDelete, DELETE_SUCCEEDED_LOG, { ...details, saveMode: target.getSaveMode() });
      return true;
    },
    { suppressToast: true },
  );
}

/** A card's disconnect: the edges between the two nodes, both ways. */
export function removeEdgesBetween(edges: CanvasEdge[], a: string, b: string): CanvasEdge[] {
  return edges.filter(
    (edge) => !((edge.source === a && edge.target === b) || (edge.source === b && edge.target === a)),
  );
}

export function removeEdgesById(edges: CanvasEdge[], ids: ReadonlySet<string>): CanvasEdge[] {
  return edges.filter((edge) => !ids.has(edge.id));
}
