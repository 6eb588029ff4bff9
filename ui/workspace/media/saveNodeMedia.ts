// Saving the media of nodes as files: plain names from the node names, extensions from the media
// type, progress and results as toasts.
import { now } from '../../foundation/clock';
import {
  exportMediaFiles,
  MediaExportCancelledError,
  type MediaExportItem,
  type MediaExportProgress,
  type MediaExportResult,
} from '../../media/mediaExport';
import { OCTET_STREAM } from '../../media/mediaKinds';
import { PROJECT_ASSET_PREFIX, tryResolveNodeContent } from '../../media/mediaReferences';
import { isDataUrl } from '../../projects/storagePaths';
import { displayNodeType, type CanvasNode } from '../../canvas/model';
import { nextAutoNodeName, normalizeNodeNames, toFileNameStem } from '../../canvas/names';
import { ownEntry } from '../../foundation/ownEntry';

export const SAVE_MEDIA_TEXTS = {
  nothingToSave: '选中的节点没有可下载媒体',
  nothingSelected: '选中的节点没有可下载内容',
  preparingOne: '正在准备媒体文件…',
  preparingMany: (count: number) => `正在准备 ${count} 个媒体文件…`,
  readingCache: (fileName: string) => `正在读取本地预览：${fileName}`,
  transferring: (fileName: string) => `正在下载：${fileName}`,
  saving: (fileName: string) => `正在保存：${fileName}`,
  partly: (saved: number, failed: number) => `已保存 ${saved} 个，${failed} 个失败：`,
  unknownError: '未知错误',
  handedToBrowser: (count: number) => `已交给浏览器下载 ${count} 个媒体文件`,
  saved: (count: number) => `已保存 ${count} 个媒体文件`,
  cancelled: '已取消保存',
  failed: (message: string) => `下载失败：${message}`,
  failedNoMessage: '下载失败，请检查导出目录',
} as const;

export const BATCH_FOLDER_PREFIX = 'ZelkAI-批量导出-';

const MEDIA_TYPES = new Set(['image', 'video', 'audio']);
const SAFE_EXTENSION = /^[a-z0-9]{1,8}$/;
const SUBTYPE_EXTENSIONS: Readonly<Record<string, string>> = { jpeg: 'jpg', quicktime: 'mov' };

const mimeOfContent = (content: string) => (isDataUrl(content) ? (/^data:([^;,]*)/.exec(content)?.[1] ?? '') : '');

/** Videos without a usable type are saved as mp4; every other node keeps its own type. */
export function exportMimeOfNode(node: Pick<CanvasNode, 'type' | 'mediaMimeType' | 'content'>): string {
  const given = (node.mediaMimeType ?? '').trim().toLowerCase() || mimeOfContent(node.content ?? '');
  if (displayNodeType(node.type) === 'video' && (given === '' || given === OCTET_STREAM)) return 'video/mp4';
  return given;
}

/** A plain extension: from the media type's subtype, else the content's own, else by node type. */
export function mediaFileExtension(node: Pick<CanvasNode, 'type' | 'mediaMimeType' | 'content'>): string {
  const type = displayNodeType(node.type);
  if (type === 'text') return 'txt';
  const mime = exportMimeOfNode(node);
  const slash = mime.indexOf('/');
  if (slash >= 0) {
    const subtype = mime
      .slice(slash + 1)
      .split(/[+;]/)[0]
      .trim()
      .toLowerCase();
    const extension =
      subtype === 'mpeg' ? (type === 'audio' ? 'mp3' : 'mpeg') : (ownEntry(SUBTYPE_EXTENSIONS, subtype) ?? subtype);
    // a media type comes from outside: anything but a short plain word would make an odd file name
    return SAFE_EXTENSION.test(extension) ? extension : 'bin';
  }
  const fromPath = /\.([a-z0-9]{2,5})(?:[?#].*)?$/i.exec(node.content ?? '');
  if (fromPath) return fromPath[1].toLowerCase();
  return type === 'audio' ? 'mp3' : 'png';
}

export interface SaveContext {
  projectId: string;
  getRuntimePreviewUrl(projectId: string, reference: string): string | null;
}

function exportContent(content: string, context: SaveContext): string {
  if (content.startsWith(PROJECT_ASSET_PREFIX)) return content;
  return (
    context.getRuntimePreviewUrl(context.projectId, content) ??
    tryResolveNodeContent(context.projectId, content) ??
    content
  );
}

/** The export items of the nodes with media, named uniquely (ignoring case) in node order. */
export function nodeMediaExportItems(nodes: CanvasNode[], context: SaveContext, date?: Date): MediaExportItem[] {
  const named = normalizeNodeNames(nodes, date);
  const used = new Set<string>();
  const items: MediaExportItem[] = [];
  named.forEach((node, index) => {
    const content = (node.content ?? '').trim();
    if (!MEDIA_TYPES.has(displayNodeType(node.type)) || content === '') return;
    const base = toFileNameStem(node.name, nextAutoNodeName(named.slice(0, index), node.type, date));
    let stem = base;
    for (let n = 2; used.has(stem.toLowerCase()); n += 1) stem = `${base}-${n}`;
    used.add(stem.toLowerCase());
    const mimeType = exportMimeOfNode(node);
    items.push({
      content: exportContent(content, context),
      fileName: `${stem}.${mediaFileExtension(node)}`,
      projectId: context.projectId,
      ...(mimeType ? { mimeType } : {}),
    });
  });
  return items;
}

/** The progress toast of an export step; null for steps that show nothing. */
export function exportProgressText(progress: MediaExportProgress): string | null {
  const { phase, fileName, loadedBytes, totalBytes, fromCache } = progress;
  if (phase === 'transferring') {
    if (fromCache) return SAVE_MEDIA_TEXTS.readingCache(fileName);
    const base = SAVE_MEDIA_TEXTS.transferring(fileName);
    if (!(totalBytes > 0)) return base;
    const percent = Math.floor(Math.min(100, (loadedBytes / totalBytes) * 100) / 25) * 25;
    return `${base} ${percent}%`;
  }
  if (phase === 'saving') return SAVE_MEDIA_TEXTS.saving(fileName);
  return null;
}

export function exportResultText(result: MediaExportResult): string {
  const [first] = result.failures;
  if (first) {
    const detail = `${first.fileName}：${first.message || SAVE_MEDIA_TEXTS.unknownError}`;
    return `${SAVE_MEDIA_TEXTS.partly(result.savedPaths.length, result.failures.length)}${detail}`;
  }
  if (result.delivery === 'browser-download') return SAVE_MEDIA_TEXTS.handedToBrowser(result.savedPaths.length);
  return SAVE_MEDIA_TEXTS.saved(result.savedPaths.length);
}

export interface SaveNodeMediaDeps extends SaveContext {
  showToast(message: string): void;
  /** Injected for tests; the media export otherwise. */
  exportFiles?: typeof exportMediaFiles;
}

export async function saveNodeMediaFiles(
  nodes: CanvasNode[],
  deps: SaveNodeMediaDeps,
  batchFolderName?: string,
): Promise<void> {
  const items = nodeMediaExportItems(nodes, deps);
  if (items.length === 0) {
    deps.showToast(SAVE_MEDIA_TEXTS.nothingToSave);
    return;
  }
  deps.showToast(items.length > 1 ? SAVE_MEDIA_TEXTS.preparingMany(items.length) : SAVE_MEDIA_TEXTS.preparingOne);
  let shown: string | null = null;
  const onProgress = (progress: MediaExportProgress) => {
    const text = exportProgressText(progress);
    if (text === null || text === shown) return;
    shown = text;
    deps.showToast(text);
  };
  try {
    const result = await (deps.exportFiles ?? exportMediaFiles)(items, batchFolderName, { onProgress });
    deps.showToast(exportResultText(result));
  } catch (error) {
    if (error instanceof MediaExportCancelledError) {
      deps.showToast(SAVE_MEDIA_TEXTS.cancelled);
      return;
    }
    const message = error instanceof Error ? error.message : '';
    deps.showToast(message ? SAVE_MEDIA_TEXTS.failed(message) : SAVE_MEDIA_TEXTS.failedNoMessage);
  }
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "ZelkAI-批量导出-" and the local time as YYYYMMDDHHMMSS. */
export function batchFolderName(at: number = now()): string {
  const d = new Date(at);
  const stamp = `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}${pad(d.getHours())}${pad(d.getMinutes())}${pad(d.getSeconds())}`;
  return `${BATCH_FOLDER_PREFIX}${stamp}`;
}
