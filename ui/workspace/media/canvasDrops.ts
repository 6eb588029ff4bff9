// Drops onto the canvas: an in-page payload becomes one node, dropped files are shown at once from
// local previews and stored in the background, and the host's native drop imports paths. Every
// late result carries the project it started in and is dropped when that project is gone.
import { clock, DELAYS } from '../../foundation/clock';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError, logInfo, logWarn } from '../../foundation/runtimeLog';
import {
  fileNameStem,
  filterImportableFiles,
  isImportableFilePath,
  lastPathSegment,
  parseDragPayload,
  resolveDropPoint,
  spreadDropPosition,
  type DragPayload,
  type PayloadSource,
} from '../../media/drops';
import type { ImportedMedia } from '../../media/importedMedia';
import { MEDIA_IMPORT_MESSAGES, MediaImportError } from '../../media/mediaImportErrors';
import { isTextDocumentFile, isTextDocumentName, TEXT_DOCUMENT_MAX_BYTES } from '../../media/mediaKinds';
import { createMediaNodeFromAsset, createTextNode, fitMediaNodeSize } from '../../canvas/factories';
import type { CanvasNode } from '../../canvas/model';
import { nextAutoNodeName } from '../../canvas/names';
import {
  buildRenderableImportedNode,
  insertInStartProject,
  modelFieldsOf,
  PROJECT_SWITCH_WARNING,
  type CanvasDropRoot,
  type InsertOutcome,
} from './dropRoot';
import { revokeMediaObjectUrl } from '../../foundation/objectUrls';

export const DROP_LABELS = {
  droppedText: 'insert dropped text node',
  droppedMedia: 'insert dropped media node',
  windowBatch: 'insert window drop batch',
  windowTextBatch: 'insert window drop text batch',
  nativeBatch: 'insert native drop batch',
} as const;

export const DROP_TEXTS = {
  nodesFailed: '创建节点失败',
  textNodesFailed: '创建文本节点失败',
  previewStillUsable: '；当前预览仍可使用，请重新拖入以重试保存',
} as const;

export const DROP_LOG_MESSAGES = {
  payloadSucceeded: 'Custom payload drop import succeeded:',
  payloadNoPoint: 'Custom payload drop could not resolve a valid insert point',
  payloadFailed: 'Custom payload drop import failed',
  windowFailed: 'Window drop import failed',
  backgroundSucceeded: 'Window drop background import succeeded:',
  backgroundFailed: 'Window drop background import failed:',
  nativeSucceeded: 'Native file drop import succeeded:',
  nativeFileFailed: 'Native file drop import failed:',
  nativeBatchFailed: 'Native file drop batch failed',
} as const;

const NATIVE_ORIGIN = 'native-file-drop';
const UNTITLED = 'untitled';

const selectAll = (nodes: CanvasNode[]) => ({ nodes, selectedIds: nodes.map((node) => node.id) });

const tooLarge = (name: string) =>
  new MediaImportError('source-read-failed', `${MEDIA_IMPORT_MESSAGES.readFailed} ${name}`);

/** A dropped document's text; a document over the text limit is refused before it is read. */
async function readDroppedDocument(
  root: CanvasDropRoot,
  name: string,
  size: number,
  readBytes: () => Promise<Uint8Array>,
): Promise<string> {
  if (size > TEXT_DOCUMENT_MAX_BYTES) throw tooLarge(name);
  const bytes = await readBytes();
  if (bytes.length > TEXT_DOCUMENT_MAX_BYTES) throw tooLarge(name);
  return root.services.extractTextDocument(name, bytes);
}

async function insertDroppedContentOutcome(
  root: CanvasDropRoot,
  payload: DragPayload,
  clientX: number,
  clientY: number,
): Promise<InsertOutcome | 'error'> {
  const point = root.toCanvasPoint(clientX, clientY);
  if (!point?.isInsideCanvas) return 'failed';
  const { world } = point;
  let failedWithError = false;
  const options = {
    errorMessage: root.t('mediaImportFailed'),
    subject: payload.nodeName || payload.type,
    onError: () => {
      failedWithError = true;
    },
  };
  const outcome =
    payload.type === 'text'
      ? await insertInStartProject(
          root,
          DROP_LABELS.droppedText,
          () => {
            const node = createTextNode(payload.content, world.x, world.y, payload.nodeName ?? '', payload.promptText);
            return selectAll([{ ...node, ...modelFieldsOf(payload) }]);
          },
          options,
        )
      : await insertInStartProject(
          root,
          DROP_LABELS.droppedMedia,
          async () => {
            const projectId = root.getProjectId();
            const previewUrl =
              payload.previewUrl || root.getRuntimeMediaPreviewUrl(projectId, payload.content) || undefined;
            const media = await root.services.importMedia(projectId, {
              kind: 'content',
              content: payload.content,
              name: payload.nodeName || `imported-${payload.type}`,
              type: payload.type,
              previewUrl,
            });
            const at = root.constrainNodeToViewport(world.x, world.y, media.width, media.height);
            const node = buildRenderableImportedNode(
              root,
              projectId,
              media,
              at.x,
              at.y,
              payload.nodeName,
              payload.promptText,
            );
            return selectAll([{ ...node, ...modelFieldsOf(payload) }]);
          },
          options,
        );
  return outcome === 'failed' && failedWithError ? 'error' : outcome;
}

/** A payload as a node at a client point inside the canvas; true when the node was inserted. */
export async function insertDroppedContent(
  root: CanvasDropRoot,
  payload: DragPayload,
  clientX: number,
  clientY: number,
): Promise<boolean> {
  return (await insertDroppedContentOutcome(root, payload, clientX, clientY)) === 'inserted';
}

async function importDroppedPayload(
  root: CanvasDropRoot,
  payloadText: string,
  clientX: number,
  clientY: number,
  source: PayloadSource,
): Promise<boolean> {
  const details = (extra: Record<string, unknown>) =>
    root.buildMediaLogDetails({ origin: 'custom-payload', payloadSource: source, ...extra });
  const failed = (error: unknown) => {
    logError(LOG_CATEGORIES.dragImport, DROP_LOG_MESSAGES.payloadFailed, details({ insertResult: 'failed', error }));
    root.showToast(root.t('mediaImportFailed'));
    root.clearLibraryDragPayload();
    return false;
  };
  let payload: DragPayload;
  try {
    payload = parseDragPayload(payloadText);
  } catch (error) {
    return failed(error);
  }
  const last = root.getLastCanvasPointer();
  const point = resolveDropPoint({
    clientX,
    clientY,
    preferredDropPoint: root.toCanvasPoint(clientX, clientY),
    rememberedDropPoint: last ? root.toCanvasPoint(last.x, last.y) : null,
    rememberedClientPoint: last,
    fallbackCenter: root.getCanvasCenterClientPoint(),
  });
  const logged = {
    assetId: payload.assetId,
    fileName: payload.nodeName,
    isDropPointInsideCanvas: point.isInsideCanvas,
  };
  const outcome = await insertDroppedContentOutcome(root, payload, point.x, point.y);
  if (outcome === 'inserted') {
    logInfo(
      LOG_CATEGORIES.dragImport,
      `${DROP_LOG_MESSAGES.payloadSucceeded} ${payload.nodeName || payload.type}`,
      details({ ...logged, insertResult: 'success' }),
    );
    root.clearLibraryDragPayload();
    return true;
  }
  if (outcome === 'discarded') return false;
  if (outcome === 'error') return failed(null);
  logWarn(LOG_CATEGORIES.dragImport, DROP_LOG_MESSAGES.payloadNoPoint, details({ ...logged, insertResult: 'failed' }));
  root.showToast(root.t('mediaImportFailed'));
  return false;
}

interface PreviewEntry {
  node: CanvasNode;
  file: File;
  previewUrl: string;
  at: { x: number; y: number };
}

const releaseLater = (url: string) => {
  if (url.startsWith('blob:')) clock().setTimeout(() => revokeMediaObjectUrl(url), DELAYS.dropPreviewRelease);
};

/** The stored copy of a previewed file replaces the preview in its node, if the project is still open. */
async function storeInBackground(root: CanvasDropRoot, projectId: string, entry: PreviewEntry): Promise<void> {
  const { node, file, previewUrl } = entry;
  const name = file.name;
  const details = (extra: Record<string, unknown>) =>
    root.buildMediaLogDetails({ origin: 'window-drop', fileName: name, previewUrl, ...extra });
  const projectSwitched = () => {
    if (root.getProjectId() === projectId) return false;
    logWarn(LOG_CATEGORIES.dragImport, `${PROJECT_SWITCH_WARNING} ${name}`, {
      projectId,
      nodeId: node.id,
      currentProjectId: root.getProjectId(),
    });
    return true;
  };
  let media: ImportedMedia;
  let built: CanvasNode;
  try {
    media = await root.services.importMedia(projectId, { kind: 'file', file }, { localFirst: true });
    if (projectSwitched()) return;
    built = buildRenderableImportedNode(root, projectId, media, entry.at.x, entry.at.y);
  } catch (error) {
    if (projectSwitched()) return;
    logError(LOG_CATEGORIES.dragImport, `${DROP_LOG_MESSAGES.backgroundFailed} ${name}`, details({ error }));
    root.showToast(`${root.getMediaImportMessage(error)}${DROP_TEXTS.previewStillUsable}`);
    return;
  }
  root.patchNode(node.id, {
    content: built.content,
    width: built.width,
    height: built.height,
    aspectRatio: built.aspectRatio,
    mediaSizeBytes: built.mediaSizeBytes,
    mediaMimeType: built.mediaMimeType,
    previewStatus: built.previewStatus,
    autoFitImageOnLoad: undefined,
  });
  // snapshots taken since the insert hold the preview: they must not bring back a revoked address
  root.replaceMediaReference(previewUrl, media.relativePath);
  logInfo(
    LOG_CATEGORIES.dragImport,
    `${DROP_LOG_MESSAGES.backgroundSucceeded} ${name}`,
    details({
      relativePath: media.relativePath,
      resolvedUrl: media.resolvedUrl,
      probeResult: media.renderProbe,
      insertResult: 'success',
    }),
  );
  releaseLater(previewUrl);
}

async function insertDroppedDocuments(
  root: CanvasDropRoot,
  projectId: string,
  documents: { file: File; at: { x: number; y: number } }[],
): Promise<void> {
  const settled = await Promise.allSettled(
    documents.map(async ({ file, at }) => {
      const text = await readDroppedDocument(
        root,
        file.name,
        file.size,
        async () => new Uint8Array(await file.arrayBuffer()),
      );
      return createTextNode(text, at.x, at.y, fileNameStem(file.name));
    }),
  );
  const nodes = settled.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
  const failure = settled.find((result) => result.status === 'rejected');
  if (failure) {
    logError(LOG_CATEGORIES.dragImport, DROP_LOG_MESSAGES.windowFailed, { error: String(failure.reason) });
  }
  const subject = nodes.map((node) => node.name).join(', ');
  // the texts were read after the drop: a project switch meanwhile drops them
  if (root.getProjectId() !== projectId) {
    if (nodes.length > 0) {
      logWarn(LOG_CATEGORIES.dragImport, `${PROJECT_SWITCH_WARNING} ${subject}`, {
        projectId,
        currentProjectId: root.getProjectId(),
      });
    }
    return;
  }
  if (nodes.length > 0) {
    await root.commitGraphInsertSafely(DROP_LABELS.windowTextBatch, () => selectAll(nodes), {
      errorMessage: DROP_TEXTS.textNodesFailed,
      suppressToast: true,
    });
  }
  if (failure) {
    root.showToast(root.getMediaImportMessage(failure.reason));
  }
}

async function importDroppedFiles(
  root: CanvasDropRoot,
  files: File[],
  clientX: number,
  clientY: number,
): Promise<boolean> {
  const pointer = root.toCanvasPoint(clientX, clientY);
  const target = pointer?.isInsideCanvas ? pointer.world : root.getViewCenterWorld();
  const kept = filterImportableFiles(files);
  if (kept.length === 0) {
    root.showToast(root.t('mediaImportUnsupported'));
    return false;
  }
  const projectId = root.getProjectId();
  const sizes = root.getDefaultSizes();
  const previews: PreviewEntry[] = [];
  const documents: { file: File; at: { x: number; y: number } }[] = [];
  let firstError: unknown = null;
  kept.forEach((file, index) => {
    const at = spreadDropPosition(index, kept.length, target.x, target.y);
    if (isTextDocumentFile(file)) {
      documents.push({ file, at });
      return;
    }
    try {
      const preview = root.services.createLocalPreviewMedia(file);
      const size = fitMediaNodeSize(preview, sizes.width, sizes.height, sizes.audioHeight);
      const place = root.constrainNodeToViewport(at.x, at.y, size.width, size.height);
      const made = previews.map((entry) => entry.node);
      const name = nextAutoNodeName([...root.getNodes(), ...made], preview.type);
      const node = createMediaNodeFromAsset(
        preview,
        place.x,
        place.y,
        sizes.width,
        sizes.height,
        sizes.audioHeight,
        name,
      );
      previews.push({ node, file, previewUrl: preview.relativePath, at: place });
    } catch (error) {
      logError(
        LOG_CATEGORIES.dragImport,
        `${DROP_LOG_MESSAGES.windowFailed}: ${file.name}`,
        root.buildMediaLogDetails({ origin: 'window-drop', fileName: file.name, error }),
      );
      firstError ??= error;
    }
  });
  if (previews.length > 0) {
    const inserted = await root.commitGraphInsertSafely(
      DROP_LABELS.windowBatch,
      () => selectAll(previews.map((entry) => entry.node)),
      { errorMessage: DROP_TEXTS.nodesFailed, suppressToast: true },
    );
    if (!inserted) {
      for (const entry of previews) revokeMediaObjectUrl(entry.previewUrl);
      return false;
    }
    for (const entry of previews) void storeInBackground(root, projectId, entry);
  }
  if (documents.length > 0) void insertDroppedDocuments(root, projectId, documents);
  if (firstError !== null) root.showToast(root.getMediaImportMessage(firstError));
  if (previews.length > 0) root.clearLibraryDragPayload();
  return previews.length > 0 || documents.length > 0;
}

/** Files or a payload dropped on the window; true when nodes were or will be made. */
export async function importDroppedItems(
  root: CanvasDropRoot,
  files: File[],
  clientX: number,
  clientY: number,
  payloadText: string | null,
  source: PayloadSource,
): Promise<boolean> {
  if (root.isDropBlocked()) return false;
  try {
    if (payloadText) return await importDroppedPayload(root, payloadText, clientX, clientY, source);
    return await importDroppedFiles(root, files, clientX, clientY);
  } catch (error) {
    logError(
      LOG_CATEGORIES.dragImport,
      DROP_LOG_MESSAGES.windowFailed,
      root.buildMediaLogDetails({ origin: 'window-drop', payloadSource: source, error }),
    );
    root.showToast(root.getMediaImportMessage(error));
    root.clearLibraryDragPayload();
    return false;
  }
}

export interface NativeDropEvent {
  paths?: unknown;
  position?: { x?: unknown; y?: unknown } | null;
}

async function nativeDropNode(
  root: CanvasDropRoot,
  projectId: string,
  path: string,
  at: { x: number; y: number },
): Promise<CanvasNode> {
  const name = lastPathSegment(path) || UNTITLED;
  const { services } = root;
  if (isTextDocumentName(name)) {
    const size = await services.fileSize(path);
    const text = await readDroppedDocument(root, name, size, () => services.readExternalFile(path));
    return createTextNode(text, at.x, at.y, fileNameStem(name));
  }
  const media = await services.importMedia(projectId, { kind: 'path', path });
  const place = root.constrainNodeToViewport(at.x, at.y, media.width, media.height);
  const node = buildRenderableImportedNode(root, projectId, media, place.x, place.y, fileNameStem(name));
  logInfo(
    LOG_CATEGORIES.dragImport,
    `${DROP_LOG_MESSAGES.nativeSucceeded} ${name}`,
    root.buildMediaLogDetails({
      origin: NATIVE_ORIGIN,
      fileName: name,
      relativePath: media.relativePath,
      resolvedUrl: media.resolvedUrl,
      previewUrl: media.previewUrl,
      probeResult: media.renderProbe,
      isDropPointInsideCanvas: true,
    }),
  );
  return node;
}

/** The host's drop of system files: paths become nodes at the drop point, in one insert. */
export async function importNativeDrop(root: CanvasDropRoot, event: NativeDropEvent): Promise<void> {
  if (root.isDropBlocked()) return;
  const paths = Array.isArray(event.paths)
    ? event.paths.filter((path): path is string => typeof path === 'string')
    : [];
  const kept = paths.filter(isImportableFilePath);
  if (kept.length === 0) return;
  const { x, y } = event.position ?? {};
  if (typeof x !== 'number' || typeof y !== 'number') return;
  const client = root.resolveNativeDropPoint({ x, y });
  const point = client ? root.toCanvasPoint(client.x, client.y) : null;
  if (!point?.isInsideCanvas) return;
  const projectId = root.getProjectId();
  let firstFailure: unknown = null;
  try {
    const outcome = await insertInStartProject(
      root,
      DROP_LABELS.nativeBatch,
      async () => {
        const made = await Promise.all(
          kept.map(async (path, index) => {
            const at = spreadDropPosition(index, kept.length, point.world.x, point.world.y);
            try {
              return await nativeDropNode(root, projectId, path, at);
            } catch (error) {
              const fileName = lastPathSegment(path) || UNTITLED;
              logError(
                LOG_CATEGORIES.dragImport,
                `${DROP_LOG_MESSAGES.nativeFileFailed} ${fileName}`,
                root.buildMediaLogDetails({ origin: NATIVE_ORIGIN, fileName, error }),
              );
              firstFailure ??= error;
              return null;
            }
          }),
        );
        const nodes = made.filter((node): node is CanvasNode => node !== null);
        return nodes.length > 0 ? selectAll(nodes) : null;
      },
      { errorMessage: DROP_TEXTS.nodesFailed, suppressToast: true, subject: kept.map(lastPathSegment).join(', ') },
    );
    // with every file failed nothing is inserted, and the user still learns why
    if (outcome !== 'discarded' && firstFailure !== null) root.showToast(root.getMediaImportMessage(firstFailure));
  } catch (error) {
    logError(
      LOG_CATEGORIES.dragImport,
      DROP_LOG_MESSAGES.nativeBatchFailed,
      root.buildMediaLogDetails({ origin: NATIVE_ORIGIN, error }),
    );
    root.showToast(root.getMediaImportMessage(error));
  }
}
