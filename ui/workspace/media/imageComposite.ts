// An edited picture from the media workbench: kept in the browser media store and shown at once,
// then imported as a file in the background. Only the node's latest edit, in the project it
// started in, may write into the node.
import { clock, DELAYS, now } from '../../foundation/clock';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import type { ImportedMedia } from '../../media/importedMedia';
import { importMedia } from '../../media/mediaImport';
import { formatReducedRatio } from '../../media/mediaKinds';
import { releasePatch } from '../../node-card/trustedAssetRules';
import { prependHistoryItems } from '../../libraries/history/historyItems';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import type { HistoryItem } from '../../projects/snapshot';
import { DEFAULT_NODE_HEIGHT, DEFAULT_NODE_WIDTH } from '../../canvas/mediaSize';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../../foundation/objectUrls';

export const EDITED_IMAGE_TEXTS = {
  persistFailedLog: 'Edited image cloud persistence failed; keeping browser-local result',
  persistFailed: '编辑结果已显示并保存在当前浏览器；云端保存失败，请稍后重试',
} as const;

const IMAGE_NODE_NAME = '图片节点';

export interface EditedImage {
  blob: Blob;
  width: number;
  height: number;
  mimeType: string;
}

/** "a/b:c.png" → "a_b_c-edited-<ms>.png"; an empty name becomes the image node's. */
export function editedImageFileName(name: string | undefined, at: number): string {
  const stem = (name ?? '')
    .replace(/\.[^./\\]*$/, '')
    .replace(/[\\/:*?"<>|]/g, '_')
    .trim();
  return `${stem || IMAGE_NODE_NAME}-edited-${at}.png`;
}

export interface ImageCompositeDeps {
  getProjectId(): string;
  getNode(id: string): CanvasNode | undefined;
  patchNode(id: string, patch: NodePatch): void;
  updateHistoryItems(update: (items: HistoryItem[]) => HistoryItem[]): void;
  registerRuntimeMediaPreview(projectId: string, media: ImportedMedia): void;
  replaceMediaReference(from: string, to: string): void;
  showToast(message: string): void;
  putBrowserMedia(blob: Blob, name: string, mimeType: string): Promise<string>;
  /** Injected for tests; the pipeline's own import otherwise. */
  importFile?: typeof importMedia;
}

const isImageType = (mime: string) => mime.toLowerCase().startsWith('image/');

/** Per node, the number of the latest edit: an older one that finishes later writes nothing. */
export function createImageCompositeCommitter(deps: ImageCompositeDeps) {
  const edits = new Map<string, number>();

  return async function commitImageComposite(nodeId: string, image: EditedImage): Promise<boolean> {
    const node = deps.getNode(nodeId);
    const mimeType = image.blob.type || image.mimeType;
    if (!node || displayNodeType(node.type) !== 'image' || !isImageType(mimeType)) return false;
    const at = now();
    const fileName = editedImageFileName(node.name, at);
    const projectId = deps.getProjectId();
    const edit = (edits.get(nodeId) ?? 0) + 1;
    edits.set(nodeId, edit);
    const isCurrent = () => deps.getProjectId() === projectId && edits.get(nodeId) === edit;

    const reference = await deps.putBrowserMedia(image.blob, fileName, mimeType);
    if (!isCurrent()) return false;
    const previewUrl = createMediaObjectUrl(image.blob);
    const aspectRatio = formatReducedRatio(image.width, image.height);
    deps.registerRuntimeMediaPreview(projectId, {
      type: 'image',
      relativePath: reference,
      resolvedUrl: previewUrl,
      previewUrl,
      renderProbe: 'preview',
      persisted: true,
      mimeType,
      name: fileName,
      sizeBytes: image.blob.size,
      width: node.width ?? DEFAULT_NODE_WIDTH,
      height: node.height ?? DEFAULT_NODE_HEIGHT,
      ...(aspectRatio ? { aspectRatio } : {}),
      previewStatus: 'ready',
    });

    const label = node.name?.trim() || IMAGE_NODE_NAME;
    const editedId = `history_${at}_edited`;
    const added: HistoryItem[] = [];
    added.push({ id: editedId, type: 'image', content: reference, nodeName: `${label} · 已编辑`, timestamp: at + 1 });
    if ((node.content ?? '').trim() !== '') {
      added.push({
        id: `history_${at}_before`,
        type: 'image',
        content: node.content ?? '',
        nodeName: `${label} · 编辑前`,
        promptText: node.promptText ?? '',
        timestamp: at,
      });
    }
    deps.updateHistoryItems((items) => prependHistoryItems(items, added));
    deps.patchNode(nodeId, {
      content: reference,
      mediaMimeType: mimeType,
      mediaSizeBytes: image.blob.size,
      aspectRatio,
      previewStatus: 'ready',
      doodleLayers: undefined,
      ...releasePatch(),
    });

    void persistInBackground();
    return true;

    async function persistInBackground() {
      let stored: ImportedMedia;
      try {
        const file = new File([image.blob], fileName, { type: mimeType });
        stored = await (deps.importFile ?? importMedia)(projectId, { kind: 'file', file }, { localFirst: true });
      } catch (error) {
        logWarn(LOG_CATEGORIES.general, EDITED_IMAGE_TEXTS.persistFailedLog, {
          nodeId,
          projectId,
          error: error instanceof Error ? error.message : String(error),
        });
        deps.showToast(EDITED_IMAGE_TEXTS.persistFailed);
        return;
      }
      if (deps.getProjectId() !== projectId || deps.getNode(nodeId)?.content !== reference) return;
      deps.registerRuntimeMediaPreview(projectId, stored);
      deps.patchNode(nodeId, {
        content: stored.relativePath,
        mediaMimeType: stored.mimeType,
        mediaSizeBytes: stored.sizeBytes,
        aspectRatio: stored.aspectRatio,
        previewStatus: stored.previewStatus,
      });
      deps.updateHistoryItems((items) =>
        items.map((item) => (item.id === editedId ? { ...item, content: stored.relativePath } : item)),
      );
      // snapshots taken meanwhile hold the browser copy, whose preview is about to go
      deps.replaceMediaReference(reference, stored.relativePath);
      clock().setTimeout(() => revokeMediaObjectUrl(previewUrl), DELAYS.editedImagePreviewRelease);
    }
  };
}
