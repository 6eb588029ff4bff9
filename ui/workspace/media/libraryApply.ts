// The library panels' actions on the canvas: an asset inserted at the view centre, a history item
// applied to the canvas, and a history item's file shown in the file manager.
import { isMediaKind } from '../../media/mediaKinds';
import { PROJECT_ASSET_PREFIX, isAbsoluteLocalPath } from '../../media/mediaReferences';
import { fileNameStem, type DragPayload } from '../../media/drops';
import { normalizeProjectAssetPath } from '../../projects/storagePaths';
import { createTextNode } from '../../canvas/factories';
import { insertDroppedContent } from './canvasDrops';
import { buildRenderableImportedNode, insertInStartProject, modelFieldsOf, type CanvasDropRoot } from './dropRoot';
import { revokeMediaObjectUrl } from '../../foundation/objectUrls';

export const LIBRARY_APPLY_LABELS = {
  assetText: 'insert asset text node',
  assetMedia: 'insert asset media node',
  historyText: 'apply history text',
  historyMedia: 'history import',
} as const;

export const LIBRARY_APPLY_TEXTS = {
  assetFailed: '插入素材失败',
  historyTextFailed: '插入历史文本失败',
  revealInBrowser: '网页版历史素材没有可定位的本地文件；它保存在当前浏览器或在线地址中',
  revealText: '这是画布内的文字历史，没有独立素材文件',
  revealNoLocalFile: '该记录引用在线或缓存素材，没有可在文件管理器中选中的本地原文件',
  revealInvalidAssetPath: '不是有效的项目素材路径',
  revealFailed: '无法定位素材文件',
} as const;

/** What an insert needs of an asset record. */
export interface InsertableAsset {
  type: string;
  data: string;
  name: string;
  prompt?: string;
}

/** Inserts the asset at the centre of the view; true when the node was inserted. */
export async function insertAssetAtViewportCenter(root: CanvasDropRoot, asset: InsertableAsset): Promise<boolean> {
  const center = root.getViewCenterWorld();
  if (!isMediaKind(asset.type)) {
    const sizes = root.getDefaultSizes();
    const at = root.constrainNodeToViewport(center.x, center.y, sizes.width, sizes.height);
    const node = createTextNode(asset.data, at.x, at.y, fileNameStem(asset.name), asset.prompt ?? '');
    const inserted = await root.commitGraphInsertSafely(LIBRARY_APPLY_LABELS.assetText, () => ({
      nodes: [node],
      selectedIds: [node.id],
    }));
    return inserted !== null;
  }
  const type = asset.type;
  const outcome = await insertInStartProject(
    root,
    LIBRARY_APPLY_LABELS.assetMedia,
    async () => {
      const projectId = root.getProjectId();
      const previewUrl = root.getRuntimeMediaPreviewUrl(projectId, asset.data) ?? undefined;
      const media = await root.services.importMedia(projectId, {
        kind: 'content',
        content: asset.data,
        name: asset.name,
        type,
        previewUrl,
      });
      const at = root.constrainNodeToViewport(center.x, center.y, media.width, media.height);
      const node = buildRenderableImportedNode(root, projectId, media, at.x, at.y, asset.name, asset.prompt);
      return { nodes: [node], selectedIds: [node.id] };
    },
    { errorMessage: LIBRARY_APPLY_TEXTS.assetFailed, subject: asset.name },
  );
  return outcome === 'inserted';
}

/** The fields of a history item this side reads; anything else in it is ignored. */
export interface HistoryItemLike {
  type?: unknown;
  content?: unknown;
  nodeName?: unknown;
  promptText?: unknown;
  modelId?: unknown;
  requestModelId?: unknown;
  actualModelId?: unknown;
}

const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

function historyModelIds(item: HistoryItemLike) {
  const ids = {
    modelId: textOf(item.modelId),
    requestModelId: textOf(item.requestModelId),
    actualModelId: textOf(item.actualModelId),
  };
  return { ...ids, historyModelUnavailable: !ids.modelId && !ids.requestModelId && !ids.actualModelId };
}

const isRemoteAddress = (value: string) => /^https?:\/\//i.test(value);

/** Puts a history item onto the canvas; true only when a node was inserted. */
export async function applyHistoryItemToCanvas(root: CanvasDropRoot, item: HistoryItemLike): Promise<boolean> {
  const content = textOf(item.content);
  const models = historyModelIds(item);
  if (!isMediaKind(item.type)) {
    const center = root.getViewCenterWorld();
    const inserted = await root.commitGraphInsertSafely(
      LIBRARY_APPLY_LABELS.historyText,
      () => {
        const node = createTextNode(content, center.x, center.y, '', textOf(item.promptText));
        return { nodes: [{ ...node, ...modelFieldsOf(models) }], selectedIds: [node.id] };
      },
      { errorMessage: LIBRARY_APPLY_TEXTS.historyTextFailed },
    );
    return inserted !== null;
  }
  const type = item.type;
  const projectId = root.getProjectId();
  let previewUrl = root.getRuntimeMediaPreviewUrl(projectId, content);
  let fetchedPreview: string | null = null;
  if (!previewUrl && type === 'video' && isRemoteAddress(content)) {
    fetchedPreview = await root.services.fetchVideoPreviewUrl(content).catch(() => null);
    previewUrl = fetchedPreview;
  }
  const payload: DragPayload = {
    type,
    content,
    nodeName: textOf(item.nodeName),
    promptText: textOf(item.promptText),
    ...models,
  };
  if (previewUrl) payload.previewUrl = previewUrl;
  const center = root.getCanvasCenterClientPoint();
  const inserted = await root.runGuarded(
    LIBRARY_APPLY_LABELS.historyMedia,
    () => insertDroppedContent(root, payload, center.x, center.y),
    { suppressToast: true, onError: (error) => root.showToast(root.getMediaImportMessage(error)) },
  );
  // a preview address made for this insert and not taken by it goes now
  if (inserted !== true && fetchedPreview?.startsWith('blob:')) revokeMediaObjectUrl(fetchedPreview);
  return inserted === true;
}

/** The local file of a history item, or the text that says why there is none. */
export function historyItemFilePath(
  item: HistoryItemLike,
  options: { isDesktop: boolean; projectFolder: string | null },
): { path: string } | { message: string } {
  if (!options.isDesktop) return { message: LIBRARY_APPLY_TEXTS.revealInBrowser };
  if (!isMediaKind(item.type)) return { message: LIBRARY_APPLY_TEXTS.revealText };
  const content = textOf(item.content).trim();
  if (content.startsWith(PROJECT_ASSET_PREFIX)) {
    const relative = normalizeProjectAssetPath(content);
    if (relative === null) return { message: LIBRARY_APPLY_TEXTS.revealInvalidAssetPath };
    if (options.projectFolder) return { path: `${options.projectFolder}/${relative}` };
  } else if (isAbsoluteLocalPath(content)) {
    return { path: content };
  }
  return { message: LIBRARY_APPLY_TEXTS.revealNoLocalFile };
}

/** Shows the history item's file selected in its folder. */
export async function revealHistoryItem(root: CanvasDropRoot, item: HistoryItemLike): Promise<void> {
  const { services } = root;
  const found = historyItemFilePath(item, {
    isDesktop: services.isDesktop(),
    projectFolder: services.projectDirectory(root.getProjectId()),
  });
  if ('message' in found) {
    root.showToast(found.message);
    return;
  }
  try {
    await services.revealFile(found.path);
  } catch (error) {
    const own = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    root.showToast(own || LIBRARY_APPLY_TEXTS.revealFailed);
  }
}
