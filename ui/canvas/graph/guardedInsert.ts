// The one way nodes and edges are added: undo snapshot, append, select, log; a failure leaves the
// graph as it was.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError, logInfo } from '../../foundation/runtimeLog';
import type { NodeInsertBatch } from '../factories';
import type { CanvasEdge, CanvasNode } from '../model';
import { edgesKeepingInvariants } from './edgeRules';
import type { RunGuarded } from '../../foundation/runGuarded';

export const DEFAULT_INSERT_ERROR = '创建节点失败';
/** Why a batch that arrived after a project switch is not inserted. */
export const PROJECT_CHANGED_REASON = 'the current project changed while the nodes were being made';

export type GraphInsertProducer = () =>
  NodeInsertBatch | null | undefined | Promise<NodeInsertBatch | null | undefined>;

export interface GraphInsertOptions {
  errorMessage?: string;
  onError?: (error: unknown) => void;
  suppressToast?: boolean;
  /** Hears a batch dropped because the project changed (then not logged as a failure). */
  onDiscarded?: () => void;
}

/** The root's guarded insert as the libraries and other callers are handed it. */
export type CommitGraphInsert = (
  label: string,
  producer: GraphInsertProducer,
  options?: GraphInsertOptions,
) => Promise<NodeInsertBatch | null>;

/** The root's state as the insert reads and writes it. */
export interface GraphInsertTarget {
  runGuarded: RunGuarded;
  getProjectId(): string;
  getSaveMode(): string;
  getNodes(): CanvasNode[];
  getEdges(): CanvasEdge[];
  getSelectedCount(): number;
  pushUndoSnapshot(): void;
  setNodes(nodes: CanvasNode[]): void;
  /** Edge changes are saved at once. */
  setEdgesAndPersist(edges: CanvasEdge[]): void;
  clearSelectionAndPopups(selectedIds: string[]): void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function commitGraphInsertSafely(
  target: GraphInsertTarget,
  label: string,
  producer: GraphInsertProducer,
  options: GraphInsertOptions = {},
): Promise<NodeInsertBatch | null> {
  const startProjectId = target.getProjectId();
  const failureDetails = (error: unknown) => ({
    action: label,
    projectId: target.getProjectId(),
    selectedCount: target.getSelectedCount(),
    saveMode: target.getSaveMode(),
    error: errorText(error),
  });
  let projectChanged = false;

  const inserted = await target.runGuarded(
    label,
    async () => {
      try {
        const batch = await producer();
        if (!batch || !Array.isArray(batch.nodes) || batch.nodes.length === 0) {
          throw new Error(`${label} produced no nodes`);
        }
        // a slow producer must not put the old project's nodes into the new one
        if (target.getProjectId() !== startProjectId) {
          projectChanged = true;
          return null;
        }
        target.pushUndoSnapshot();
        const nodes = [...target.getNodes(), ...batch.nodes];
        target.setNodes(nodes);
        const existingEdges = target.getEdges();
        const edges = edgesKeepingInvariants(nodes, existingEdges, batch.edges ?? []);
        if (edges.length > 0) target.setEdgesAndPersist([...existingEdges, ...edges]);
        const nodeIds = batch.nodes.map((node) => node.id);
        target.clearSelectionAndPopups(batch.selectedIds ?? nodeIds);
        logInfo(LOG_CATEGORIES.nodeCreate, `${label} succeeded`, {
          action: label,
          projectId: target.getProjectId(),
          nodeIds,
          nodeTypes: batch.nodes.map((node) => node.type),
          edgeCount: edges.length,
          saveMode: target.getSaveMode(),
        });
        const result: NodeInsertBatch = { ...batch, nodes: batch.nodes };
        if (batch.edges) result.edges = edges;
        return result;
      } catch (error) {
        logError(LOG_CATEGORIES.nodeCreate, `${label} failed`, failureDetails(error));
        throw error;
      }
    },
    {
      onError: options.onError,
      errorMessage: options.errorMessage ?? DEFAULT_INSERT_ERROR,
      suppressToast: options.suppressToast,
    },
  );
  if (projectChanged && options.onDiscarded) {
    options.onDiscarded();
  } else if (projectChanged) {
    logError(LOG_CATEGORIES.nodeCreate, `${label} failed`, {
      ...failureDetails(PROJECT_CHANGED_REASON),
      projectId: startProjectId,
      currentProjectId: target.getProjectId(),
    });
  }
  return inserted;
}
