// The mounted workspace root as a handle for page-level services outside the React tree (the
// automation surface today). At most one root is mounted; it registers itself while it lives.
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../canvas/model';
import type { HistoryItem } from '../projects/snapshot';

export interface MountedWorkspace {
  read(): {
    projectId: string | null;
    nodes: CanvasNode[];
    edges: CanvasEdge[];
    viewport: CanvasViewport;
    zoom: number;
    pan: { x: number; y: number };
    inSyncProjectId: string | null;
    undoSize: number;
    selectedNodeIds: readonly string[];
    redoSize: number;
  };
  setNodes(nodes: CanvasNode[]): void;
  setHistoryItems(items: HistoryItem[]): void;
  /** Shows the view as a project load does (applied on the next frame of a measured stage). */
  showViewport(viewport: CanvasViewport): void;
  setEdgesAndPersist(edges: CanvasEdge[]): void;
  pushUndoSnapshot(): void;
  undo(): boolean;
  redo(): boolean;
  persistCurrentProject(label: string): Promise<boolean>;
  switchToProjectAndResetViewport(projectId: string): Promise<unknown>;
  /** The cards' clip action: true when the clip's node was made. */
  onCreateVideoClip(nodeId: string, range: { startSeconds: number; endSeconds: number }): Promise<boolean>;
}

let mounted: MountedWorkspace | null = null;

/** Returns the unregister function. */
export function registerMountedWorkspace(workspace: MountedWorkspace): () => void {
  mounted = workspace;
  return () => {
    if (mounted === workspace) mounted = null;
  };
}

export const getMountedWorkspace = (): MountedWorkspace | null => mounted;
