// A file picked into an existing node: text documents become the text, media is shown at once
// from a local preview and stored in the background. Every late step checks that the upload is
// still the node's latest and the project is still the one it started in.
import { clock, DELAYS } from '../../foundation/clock';
import type { ImportedMedia } from '../../media/importedMedia';
import { createLocalPreviewMedia, importMedia } from '../../media/mediaImport';
import { MEDIA_IMPORT_MESSAGES, MediaImportError } from '../../media/mediaImportErrors';
import {
  isAudioFile,
  isImageFile,
  isTextDocumentFile,
  isVideoFile,
  TEXT_DOCUMENT_MAX_BYTES,
} from '../../media/mediaKinds';
import { extractTextDocument } from '../../media/textDocuments';
import { releasePatch } from '../../node-card/trustedAssetRules';
import type { HistoryEntry } from '../../libraries/history/historyItems';
import { fitMediaNodeSize } from '../../canvas/factories';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import { ownEntry } from '../../foundation/ownEntry';
import { revokeMediaObjectUrl } from '../../foundation/objectUrls';

const FILE_CHECKS = { image: isImageFile, video: isVideoFile, audio: isAudioFile } as const;

const unsupported = (file: File) =>
  new MediaImportError('unsupported-media', `${MEDIA_IMPORT_MESSAGES.unsupported} ${file.name}`);

/** Throws the import error the node's type refuses this file with. */
export function checkNodeUpload(node: Pick<CanvasNode, 'type'>, file: File): void {
  const type = displayNodeType(node.type);
  if (type === 'text') {
    if (!isTextDocumentFile(file)) throw unsupported(file);
    if (file.size > TEXT_DOCUMENT_MAX_BYTES)
      throw new MediaImportError('source-read-failed', `${MEDIA_IMPORT_MESSAGES.readFailed} ${file.name}`);
    return;
  }
  const fits = ownEntry(FILE_CHECKS, type);
  if (!fits?.(file)) throw unsupported(file);
}

/** The node fields that follow an imported medium; `autoFitImageOnLoad` lets an image settle its frame. */
export function uploadedMediaPatch(
  media: ImportedMedia,
  box: { width: number; height: number; audioHeight: number },
): NodePatch {
  const size = fitMediaNodeSize(media, box.width, box.height, box.audioHeight);
  const patch: NodePatch = {
    width: size.width,
    height: size.height,
    aspectRatio: media.aspectRatio,
    mediaSizeBytes: media.sizeBytes,
    mediaMimeType: media.mimeType,
    previewStatus: media.previewStatus,
  };
  if (media.type !== 'audio') Object.assign(patch, releasePatch());
  if (media.type === 'image') patch.autoFitImageOnLoad = true;
  return patch;
}

const FALLBACK_NAMES = { image: null, video: '视频节点', audio: '音频节点' } as const;

export interface NodeUploadContext {
  node: CanvasNode;
  projectId: string;
  box: { width: number; height: number; audioHeight: number };
  /** The dictionary's name for an unnamed image node. */
  imageNodeName: string;
  /** True while this upload is the node's latest, in the project it started in. */
  isCurrent(): boolean;
  setContent(content: string): void;
  patchNode(patch: NodePatch): void;
  registerRuntimePreview(projectId: string, media: ImportedMedia): void;
  /** Rewrites the preview address wherever the undo history keeps it, before it is released. */
  replaceMediaReference(from: string, to: string): void;
  addHistoryItem(item: HistoryEntry): void;
  /** Injected for tests; the pipeline's own import and preview otherwise. */
  importFile?: typeof importMedia;
  createPreview?: typeof createLocalPreviewMedia;
}

function releaseLater(url: string) {
  if (!url.startsWith('blob:')) return;
  clock().setTimeout(() => revokeMediaObjectUrl(url), DELAYS.nodeUploadPreviewRelease);
}

/** Resolves when done or dropped; rejects with the import error of a current upload. */
export async function uploadFileIntoNode(file: File, context: NodeUploadContext): Promise<void> {
  const { node } = context;
  checkNodeUpload(node, file);
  if (displayNodeType(node.type) === 'text') {
    const text = await extractTextDocument(file.name, new Uint8Array(await file.arrayBuffer()));
    if (context.isCurrent()) context.setContent(text);
    return;
  }
  const preview = (context.createPreview ?? createLocalPreviewMedia)(file);
  const previewUrl = preview.relativePath;
  context.setContent(previewUrl);
  context.patchNode(uploadedMediaPatch(preview, context.box));
  let stored: ImportedMedia;
  try {
    stored = await (context.importFile ?? importMedia)(context.projectId, { kind: 'file', file }, { localFirst: true });
  } catch (error) {
    if (!context.isCurrent()) {
      revokeMediaObjectUrl(previewUrl);
      return;
    }
    throw error;
  }
  if (!context.isCurrent()) {
    revokeMediaObjectUrl(previewUrl);
    return;
  }
  context.registerRuntimePreview(context.projectId, stored);
  context.setContent(stored.relativePath);
  context.replaceMediaReference(previewUrl, stored.relativePath);
  const fallback = FALLBACK_NAMES[stored.type] ?? context.imageNodeName;
  context.addHistoryItem({
    type: stored.type,
    content: stored.relativePath,
    nodeName: node.name?.trim() || fallback,
    promptText: node.promptText ?? '',
  });
  context.patchNode(uploadedMediaPatch(stored, context.box));
  releaseLater(previewUrl);
}
