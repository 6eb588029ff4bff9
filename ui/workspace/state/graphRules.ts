// Rules applied when a graph comes back onto the canvas (a project load, undo, redo): generation
// states that no task can finish any more, and live results an older snapshot must not overwrite.
import { isMediaTaskActive } from '../../ai/mediaTask';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import type { MediaTask } from '../../canvas/records/mediaTask';

export interface CanvasGraph {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export const graphText = (nodes: readonly CanvasNode[], edges: readonly CanvasEdge[]): string =>
  JSON.stringify({ nodes, edges });

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const taskOf = (node: CanvasNode): MediaTask | null =>
  isRecord(node.mediaTask) ? (node.mediaTask as unknown as MediaTask) : null;

const WAITING_STATES: ReadonlySet<unknown> = new Set(['pending', 'processing']);

/** "pending" or "processing" with no task that could still finish it reads as "idle". Same list when nothing changes. */
export function resetStrandedGenerations(nodes: CanvasNode[]): CanvasNode[] {
  let changed = false;
  const result = nodes.map((node) => {
    if (!isRecord(node) || !WAITING_STATES.has(node.generationStatus) || isMediaTaskActive(taskOf(node))) return node;
    changed = true;
    return { ...node, generationStatus: 'idle' as const };
  });
  return changed ? result : nodes;
}

/** What a finished or running generation wrote into its node. */
export const LIVE_GENERATION_FIELDS = [
  'content',
  'generationStatus',
  'generationError',
  'generationModelId',
  'generationRequestModelId',
  'generationActualModelId',
  'generationEstimatedPoints',
  'generationActualPoints',
  'generationPointsBalance',
  'generationRequestId',
  'generationCount',
  'mediaTask',
  'mediaMimeType',
  'mediaSizeBytes',
  'previewStatus',
  'audioTracks',
  'audioActiveTrackIndex',
] as const satisfies readonly (keyof CanvasNode)[];

function sameTask(a: MediaTask | null, b: MediaTask | null): boolean {
  if (!a || !b) return a === b;
  return a.operationId === b.operationId && a.phase === b.phase && a.updatedAt === b.updatedAt;
}

/**
 * The snapshot's nodes, except that a node whose media task moved on since the snapshot was taken
 * keeps its current generation fields, content and result media (undo must not undo a result).
 */
export function keepLiveGenerations(snapshotNodes: CanvasNode[], currentNodes: readonly CanvasNode[]): CanvasNode[] {
  const current = new Map<unknown, CanvasNode>();
  for (const node of currentNodes) if (isRecord(node)) current.set(node.id, node);
  return snapshotNodes.map((node) => {
    const live = isRecord(node) ? current.get(node.id) : undefined;
    if (!live || sameTask(taskOf(node), taskOf(live))) return node;
    const next: Record<string, unknown> = { ...node };
    for (const field of LIVE_GENERATION_FIELDS) {
      if (field in live) next[field] = live[field];
      else delete next[field];
    }
    return next as unknown as CanvasNode;
  });
}

/** A graph restored by undo or redo, as it goes onto the canvas. */
export function restoreGraph(snapshot: CanvasGraph, current: CanvasGraph): CanvasGraph {
  return { nodes: resetStrandedGenerations(keepLiveGenerations(snapshot.nodes, current.nodes)), edges: snapshot.edges };
}
