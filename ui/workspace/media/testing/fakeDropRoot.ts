// A stand-in for the workspace root as the drops see it: a real guarded insert and undo history
// over an in-memory graph, a 800 × 600 stage at the origin (client = world), controllable imports.
import { vi } from 'vitest';
import type { ImportedMedia } from '../../../media/importedMedia';
import { mediaImportMessageKey } from '../../../media/mediaImportErrors';
import { commitGraphInsertSafely } from '../../../canvas/graph/guardedInsert';
import { createFakeRoot } from '../../../canvas/graph/testing/fakeRoot';
import type { CanvasNode } from '../../../canvas/model';
import { buildMediaLogDetails } from '../../state/mediaLogDetails';
import { patchNodeIn } from '../../../canvas/nodeEdits';
import { createUndoHistory } from '../../state/undoHistory';
import type { CanvasDropRoot, DropServices } from '../dropRoot';

export const STAGE = { width: 800, height: 600 };

export function importedMedia(relativePath: string, extra: Partial<ImportedMedia> = {}): ImportedMedia {
  return {
    type: 'image',
    relativePath,
    resolvedUrl: relativePath,
    previewUrl: null,
    renderProbe: 'disk',
    persisted: true,
    mimeType: 'image/png',
    name: 'photo.png',
    sizeBytes: 3,
    width: 320,
    height: 180,
    aspectRatio: '16:9',
    previewStatus: 'ready',
    ...extra,
  };
}

/** A promise resolved or rejected from outside. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function createFakeDropRoot(nodes: CanvasNode[] = []) {
  const { state, target } = createFakeRoot(nodes);
  const history = createUndoHistory();
  target.pushUndoSnapshot = () => void history.push({ nodes: state.nodes, edges: state.edges });
  const extra = { lastCanvasPointer: null as { x: number; y: number } | null, blocked: false };
  const services: DropServices = {
    isDesktop: () => true,
    importMedia: vi.fn<DropServices['importMedia']>(),
    createLocalPreviewMedia: vi.fn<DropServices['createLocalPreviewMedia']>(),
    extractTextDocument: vi.fn(async (_name: string, bytes: Uint8Array) => new TextDecoder().decode(bytes)),
    readExternalFile: vi.fn<DropServices['readExternalFile']>(),
    fileSize: vi.fn(async () => 10),
    revealFile: vi.fn(async () => null),
    fetchVideoPreviewUrl: vi.fn<DropServices['fetchVideoPreviewUrl']>(),
    projectDirectory: vi.fn(() => '/data/projects/project-a'),
  };
  const inside = (x: number, y: number) => x >= 0 && y >= 0 && x <= STAGE.width && y <= STAGE.height;
  const root: CanvasDropRoot = {
    t: (key) => key,
    getProjectId: () => state.projectId,
    toCanvasPoint: (x, y) => ({ world: { x, y }, isInsideCanvas: inside(x, y) }),
    resolveNativeDropPoint: (position) => position,
    getViewCenterWorld: () => ({ x: 400, y: 300 }),
    getCanvasCenterClientPoint: () => ({ x: 400, y: 300 }),
    getLastCanvasPointer: () => extra.lastCanvasPointer,
    clearLibraryDragPayload: vi.fn(),
    constrainNodeToViewport: (x, y) => ({ x, y }),
    getDefaultSizes: () => ({ width: 320, height: 320, audioHeight: 120 }),
    getNodes: () => state.nodes,
    patchNode: (id, patch) => void (state.nodes = patchNodeIn(state.nodes, id, patch)),
    replaceMediaReference: (from, to) => history.replaceMediaReference(from, to),
    registerRuntimeMediaPreview: vi.fn(),
    getRuntimeMediaPreviewUrl: vi.fn(() => null),
    commitGraphInsertSafely: (label, producer, options) => commitGraphInsertSafely(target, label, producer, options),
    runGuarded: target.runGuarded,
    showToast: (message) => void state.toasts.push(message),
    // the dictionary key stands for its text
    getMediaImportMessage: (error) => mediaImportMessageKey(error),
    buildMediaLogDetails: (input) =>
      buildMediaLogDetails(input, { projectId: state.projectId, saveMode: 'disk', savePath: null }),
    isDropBlocked: () => extra.blocked,
    services,
  };
  /** Undoes one step the way the root does. */
  const undo = () => {
    const previous = history.undo({ nodes: state.nodes, edges: state.edges });
    if (previous) {
      state.nodes = previous.nodes;
      state.edges = previous.edges;
    }
  };
  const redo = () => {
    const next = history.redo({ nodes: state.nodes, edges: state.edges });
    if (next) {
      state.nodes = next.nodes;
      state.edges = next.edges;
    }
  };
  return { state, extra, root, services, history, undo, redo };
}
