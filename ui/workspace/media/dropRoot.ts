// What drops and the library's apply actions read and write of the workspace root, and the pieces
// they share: the renderable node of an imported medium and the insert that knows a project switch.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import type { ImportedMedia } from '../../media/importedMedia';
import { createLocalPreviewMedia, importMedia } from '../../media/mediaImport';
import { readExternalFile } from '../../media/mediaBytes';
import { MediaImportError } from '../../media/mediaImportErrors';
import { fetchVideoPreviewUrl, tryResolveNodeContent } from '../../media/mediaReferences';
import { extractTextDocument } from '../../media/textDocuments';
import { resolveProjectDirectory } from '../../projects/storageLocation';
import { shellFiles } from '../../projects/shellFiles';
import { isProjectFolderId } from '../../projects/storagePaths';
import { invoke, isDesktopShell } from '../../shell';
import { createMediaNodeFromAsset, type NodeInsertBatch } from '../../canvas/factories';
import type { GraphInsertOptions, GraphInsertProducer } from '../../canvas/graph/guardedInsert';
import type { CanvasNode, NodePatch } from '../../canvas/model';
import type { DefaultNodeSizes } from '../../canvas/nodeSize';
import type { MediaLogDetails, MediaLogInput } from '../state/mediaLogDetails';
import type { RunGuarded } from '../../foundation/runGuarded';

type Point = { x: number; y: number };

/** The I/O the drops use; the pipeline's own unless a test gives others. */
export interface DropServices {
  isDesktop(): boolean;
  importMedia: typeof importMedia;
  createLocalPreviewMedia: typeof createLocalPreviewMedia;
  extractTextDocument: typeof extractTextDocument;
  readExternalFile(path: string): Promise<Uint8Array>;
  fileSize(path: string): Promise<number>;
  revealFile(path: string): Promise<unknown>;
  fetchVideoPreviewUrl(url: string): Promise<string>;
  projectDirectory(projectId: string): string | null;
}

export const DEFAULT_DROP_SERVICES: DropServices = {
  isDesktop: isDesktopShell,
  importMedia,
  createLocalPreviewMedia,
  extractTextDocument,
  readExternalFile,
  fileSize: async (path) => (await shellFiles.stat(path)).size,
  revealFile: (path) => invoke('reveal_file_in_folder', { path }),
  fetchVideoPreviewUrl,
  projectDirectory: (projectId) => (isProjectFolderId(projectId) ? resolveProjectDirectory(projectId) : null),
};

export interface CanvasDropRoot {
  t(key: string): string;
  /** The project the canvas shows now. */
  getProjectId(): string;
  /** The canvas reading of a client point; null before the stage is measured. */
  toCanvasPoint(clientX: number, clientY: number): { world: Point; isInsideCanvas: boolean } | null;
  /** The client point of a native drop position; null before the stage is measured. */
  resolveNativeDropPoint(position: Point): Point | null;
  getViewCenterWorld(): Point;
  getCanvasCenterClientPoint(): Point;
  /** The last pointer of a library drag seen inside the canvas. */
  getLastCanvasPointer(): Point | null;
  clearLibraryDragPayload(): void;
  constrainNodeToViewport(x: number, y: number, width: number, height: number): Point;
  getDefaultSizes(): DefaultNodeSizes;
  getNodes(): readonly CanvasNode[];
  patchNode(id: string, patch: NodePatch): void;
  /** Rewrites an address in the undo and redo snapshots (before a preview is released). */
  replaceMediaReference(from: string, to: string): void;
  registerRuntimeMediaPreview(projectId: string, media: ImportedMedia): void;
  getRuntimeMediaPreviewUrl(projectId: string, reference: string): string | null;
  commitGraphInsertSafely(
    label: string,
    producer: GraphInsertProducer,
    options?: GraphInsertOptions,
  ): Promise<NodeInsertBatch | null>;
  runGuarded: RunGuarded;
  showToast(message: string): void;
  getMediaImportMessage(error: unknown): string;
  buildMediaLogDetails(input: MediaLogInput): MediaLogDetails;
  /** True while something covers the canvas that takes no drops (the storyboard editor). */
  isDropBlocked(): boolean;
  services: DropServices;
}

export const NOT_RENDERABLE_MESSAGE = 'Imported asset is not renderable:';
export const PROJECT_SWITCH_WARNING = 'Background import completed after project switch:';

/** The node of an imported medium in the default box; its preview is registered for that project. */
export function buildRenderableImportedNode(
  root: Pick<CanvasDropRoot, 'getDefaultSizes' | 'registerRuntimeMediaPreview'>,
  projectId: string,
  media: ImportedMedia,
  x: number,
  y: number,
  name?: string,
  promptText?: string,
): CanvasNode {
  const displayable =
    !!media.previewUrl || !!media.resolvedUrl || tryResolveNodeContent(projectId, media.relativePath) !== null;
  if (!displayable) {
    throw new MediaImportError('asset-resolve-failed', `${NOT_RENDERABLE_MESSAGE} ${name || media.name}`);
  }
  root.registerRuntimeMediaPreview(projectId, media);
  const sizes = root.getDefaultSizes();
  return createMediaNodeFromAsset(media, x, y, sizes.width, sizes.height, sizes.audioHeight, name, promptText);
}

export type InsertOutcome = 'inserted' | 'failed' | 'discarded';

/**
 * A guarded insert whose batch is dropped, with a warning and no failure toast, when the project
 * changed while the producer ran.
 */
export async function insertInStartProject(
  root: CanvasDropRoot,
  label: string,
  producer: GraphInsertProducer,
  options: Omit<GraphInsertOptions, 'onDiscarded'> & { subject: string },
): Promise<InsertOutcome> {
  const { subject, ...insertOptions } = options;
  const projectId = root.getProjectId();
  let discarded = false;
  const inserted = await root.commitGraphInsertSafely(label, producer, {
    ...insertOptions,
    onDiscarded: () => {
      discarded = true;
      logWarn(LOG_CATEGORIES.dragImport, `${PROJECT_SWITCH_WARNING} ${subject}`, {
        projectId,
        currentProjectId: root.getProjectId(),
        action: label,
      });
    },
  });
  if (inserted) return 'inserted';
  return discarded ? 'discarded' : 'failed';
}

/** The node's generation model fields from a payload or a history item. */
export function modelFieldsOf(source: {
  modelId?: string;
  requestModelId?: string;
  actualModelId?: string;
  historyModelUnavailable?: boolean;
}): Partial<CanvasNode> {
  const fields: Partial<CanvasNode> = {};
  if (source.modelId) fields.generationModelId = source.modelId;
  if (source.requestModelId) fields.generationRequestModelId = source.requestModelId;
  if (source.actualModelId) fields.generationActualModelId = source.actualModelId;
  if (source.historyModelUnavailable) fields.historyModelUnavailable = true;
  return fields;
}
