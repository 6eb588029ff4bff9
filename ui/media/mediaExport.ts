// Saving media items as files: the browser's pickers or plain downloads, or the export folder on
// the desktop. Items go strictly one after another; one item's failure never stops the others.
import { clock, DELAYS } from '../foundation/clock';
import { EXPORT_MESSAGES, writeExportFile } from '../projects/exportFolder';
import { isDesktopShell } from '../shell';
import { readMediaBytes } from './mediaBytes';
import type { MediaReference } from './mediaReferences';
import { downloadBlob } from '../foundation/objectUrls';

export interface MediaExportItem {
  /** a media reference or a display address */
  content: MediaReference;
  fileName: string;
  /** needed for "assets/" references */
  projectId: string;
  mimeType?: string;
}

export type MediaExportDelivery = 'file-system' | 'browser-download' | 'export-folder';

export interface MediaExportFailure {
  fileName: string;
  message: string;
}

export interface MediaExportResult {
  /** the saved names (browser) or paths (desktop), in item order */
  savedPaths: string[];
  failures: MediaExportFailure[];
  delivery: MediaExportDelivery;
}

export type MediaExportPhase = 'preparing' | 'transferring' | 'saving' | 'complete';

export interface MediaExportProgress {
  phase: MediaExportPhase;
  fileName: string;
  itemIndex: number;
  itemCount: number;
  loadedBytes: number;
  totalBytes: number;
  fromCache: boolean;
}

export interface MediaExportOptions {
  onProgress?: (progress: MediaExportProgress) => void;
}

export const MEDIA_EXPORT_MESSAGES = {
  cancelled: '已取消保存',
  fileTypeDescription: 'ZelkAI 媒体文件',
  defaultFileName: 'ZelkAI-导出',
} as const;

/** The user dismissed a save or folder picker. */
export class MediaExportCancelledError extends Error {
  constructor() {
    super(MEDIA_EXPORT_MESSAGES.cancelled);
    this.name = 'MediaExportCancelledError';
  }
}

export function sanitizeExportFileName(name: string): string {
  const cleaned = name
    .replace(/[\\/:*?"<>|]/g, '_')
    .replace(/\s+/g, ' ')
    .trim();
  return cleaned || MEDIA_EXPORT_MESSAGES.defaultFileName;
}

const EXPORT_MIME_BY_EXTENSION: Readonly<Record<string, string>> = {
  mp4: 'video/mp4',
  webm: 'video/webm',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
};

/** The name's extension, lower-cased and without its dot; "" when it has none. */
function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1).toLowerCase() : '';
}

/** The given type unless it is empty or a generic octet stream; else by the name's extension. */
export function exportMimeType(item: Pick<MediaExportItem, 'fileName' | 'mimeType'>): string {
  const given = (item.mimeType ?? '').split(';')[0].trim().toLowerCase();
  if (given && given !== 'application/octet-stream' && given !== 'binary/octet-stream') return given;
  const extension = extensionOf(item.fileName);
  return Object.hasOwn(EXPORT_MIME_BY_EXTENSION, extension) ? EXPORT_MIME_BY_EXTENSION[extension] : 'image/png';
}

/** Names the file system cannot take as a file of its own. */
const isDotName = (name: string) => name === '.' || name === '..';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** "a.png", "a_2.png", "a_3.png", … within one export. */
export function uniqueExportNames(names: readonly string[]): string[] {
  const taken = new Set<string>();
  return names.map((name) => {
    const dot = name.lastIndexOf('.');
    const [stem, extension] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ''];
    let candidate = name;
    for (let n = 2; taken.has(candidate); n += 1) candidate = `${stem}_${n}${extension}`;
    taken.add(candidate);
    return candidate;
  });
}

const keepExportable = (items: readonly MediaExportItem[]) => items.filter((item) => item.content && item.fileName);

// The parts of the browser's file pickers this module uses.
interface WritableFile {
  write(data: Blob): Promise<void>;
  close(): Promise<void>;
  abort(): Promise<void>;
}
interface ExportFileHandle {
  createWritable(): Promise<WritableFile>;
}
interface ExportFolderHandle {
  getDirectoryHandle(name: string, options: { create: boolean }): Promise<ExportFolderHandle>;
  getFileHandle(name: string, options: { create: boolean }): Promise<ExportFileHandle>;
}
interface PickerGlobals {
  showSaveFilePicker?: (options: {
    suggestedName: string;
    types: Array<{ description: string; accept: Record<string, string[]> }>;
  }) => Promise<ExportFileHandle>;
  showDirectoryPicker?: (options: { mode: 'readwrite' }) => Promise<ExportFolderHandle>;
}

/** Where each item goes: a file handle or a folder to create it in; null for plain downloads. */
type Targets = { kind: 'file'; handle: ExportFileHandle } | { kind: 'folder'; folder: ExportFolderHandle } | null;

function hasLiveActivation(): boolean {
  const activation = (globalThis.navigator as { userActivation?: { isActive?: boolean } } | undefined)?.userActivation;
  return activation?.isActive !== false;
}

async function chooseTargets(items: readonly MediaExportItem[], names: readonly string[], folderName?: string) {
  if (!hasLiveActivation()) return null;
  const pickers = globalThis as PickerGlobals;
  try {
    if (items.length === 1 && typeof pickers.showSaveFilePicker === 'function') {
      const extension = extensionOf(names[0]);
      const handle = await pickers.showSaveFilePicker({
        suggestedName: names[0],
        types: [
          {
            description: MEDIA_EXPORT_MESSAGES.fileTypeDescription,
            accept: { [exportMimeType(items[0])]: extension ? [`.${extension}`] : [] },
          },
        ],
      });
      return { kind: 'file', handle } satisfies Targets;
    }
    if (items.length > 1 && typeof pickers.showDirectoryPicker === 'function') {
      const picked = await pickers.showDirectoryPicker({ mode: 'readwrite' });
      const folder = folderName
        ? await picked.getDirectoryHandle(sanitizeExportFileName(folderName), { create: true })
        : picked;
      return { kind: 'folder', folder } satisfies Targets;
    }
  } catch (error) {
    if ((error as { name?: unknown } | null)?.name === 'AbortError') throw new MediaExportCancelledError();
    // a picker that fails otherwise (blocked, no permission) leaves plain downloads
  }
  return null;
}

async function writeToHandle(handle: ExportFileHandle, blob: Blob): Promise<void> {
  const writable = await handle.createWritable();
  try {
    await writable.write(blob);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => undefined);
    throw error;
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => clock().setTimeout(resolve, ms));

async function exportInBrowser(
  items: readonly MediaExportItem[],
  folderName: string | undefined,
  options: MediaExportOptions,
): Promise<MediaExportResult> {
  const names = uniqueExportNames(items.map((item) => sanitizeExportFileName(item.fileName)));
  const targets: Targets = items.length > 0 ? await chooseTargets(items, names, folderName) : null;
  const result: MediaExportResult = {
    savedPaths: [],
    failures: [],
    delivery: targets ? 'file-system' : 'browser-download',
  };
  for (const [itemIndex, item] of items.entries()) {
    if (itemIndex > 0) await wait(DELAYS.mediaExportGap);
    const fileName = names[itemIndex];
    const report = (phase: MediaExportPhase, loadedBytes: number, totalBytes: number, fromCache = false) =>
      options.onProgress?.({ phase, fileName, itemIndex, itemCount: items.length, loadedBytes, totalBytes, fromCache });
    try {
      if (isDotName(fileName)) throw new Error(EXPORT_MESSAGES.invalidExportName);
      report('preparing', 0, 0);
      const bytes = await readMediaBytes(item.content, item.projectId, {
        onProgress: (loaded, total, fromCache) => report('transferring', loaded, total, fromCache),
      });
      const blob = new Blob([bytes as BlobPart], { type: exportMimeType(item) });
      report('saving', blob.size, blob.size);
      if (targets?.kind === 'file') await writeToHandle(targets.handle, blob);
      else if (targets?.kind === 'folder')
        await writeToHandle(await targets.folder.getFileHandle(fileName, { create: true }), blob);
      else downloadBlob(blob, fileName);
      result.savedPaths.push(fileName);
      report('complete', blob.size, blob.size);
    } catch (error) {
      result.failures.push({ fileName, message: messageOf(error) });
    }
  }
  return result;
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

async function exportToFolder(items: readonly MediaExportItem[], folderName?: string): Promise<MediaExportResult> {
  const result: MediaExportResult = { savedPaths: [], failures: [], delivery: 'export-folder' };
  const folder = folderName === undefined || folderName === '' ? null : sanitizeExportFileName(folderName);
  for (const [index, item] of items.entries()) {
    const fileName = sanitizeExportFileName(item.fileName);
    try {
      // the export folder's writer refuses names that would leave it, "." and ".." among them
      const target = folder === null ? fileName : `${folder}/${twoDigits(index + 1)}-${fileName}`;
      const bytes = await readMediaBytes(item.content, item.projectId);
      result.savedPaths.push(await writeExportFile(target, bytes));
    } catch (error) {
      result.failures.push({ fileName, message: messageOf(error) });
    }
  }
  return result;
}

/** Fails only with `MediaExportCancelledError`, when the user dismissed a picker. */
export async function exportMediaFiles(
  items: readonly MediaExportItem[],
  folderName?: string,
  options: MediaExportOptions = {},
): Promise<MediaExportResult> {
  const exportable = keepExportable(items);
  return isDesktopShell() ? exportToFolder(exportable, folderName) : exportInBrowser(exportable, folderName, options);
}
