// The media export folder and exported files, written under names that never replace a file.
import { invoke, isDesktopShell } from '../shell';
import { pickFolder, shellFiles } from './shellFiles';
import {
  STORAGE_MESSAGES,
  downloadsFolder,
  getExportPath,
  getSavePath,
  setExportPath,
  verifyWritableFolder,
} from './storageLocation';
import { isUsableFolderPath, stripTrailingSlashes } from './storagePaths';

export const EXPORT_MESSAGES = {
  desktopOnly: '桌面文件导出仅在客户端中可用',
  noExportFolder: '没有可用的导出目录',
  invalidExportName: '导出文件名称无效',
  dialogTitle: '选择图片与媒体导出文件夹',
} as const;

/** Inside the save folder when one is set, else inside the Downloads folder. */
export const SAVE_FOLDER_EXPORTS = 'Exports';
export const DOWNLOADS_EXPORTS = 'ZelkAI Studio';

export async function chooseMediaExportFolder(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const downloads = await downloadsFolder();
  const choice = await pickFolder({
    defaultPath: getExportPath() ?? getSavePath() ?? downloads,
    title: EXPORT_MESSAGES.dialogTitle,
  });
  if (choice === null) return null;
  if (!isUsableFolderPath(choice)) throw new Error(STORAGE_MESSAGES.chooseOrdinaryFolder);
  const folder = stripTrailingSlashes(choice);
  await verifyWritableFolder(folder);
  setExportPath(folder);
  return folder;
}

async function ensureFolder(path: string): Promise<void> {
  if (!(await shellFiles.exists(path))) await shellFiles.mkdirAll(path);
}

/** The export folder, granted and created; asked for again on every call. */
export async function ensureMediaExportFolder(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const exportPath = getExportPath();
  if (exportPath !== null) {
    await invoke('authorize_path', { path: exportPath });
    await ensureFolder(exportPath);
    return exportPath;
  }
  const savePath = getSavePath();
  const base = savePath ?? (await downloadsFolder());
  const folder = `${base}/${savePath !== null ? SAVE_FOLDER_EXPORTS : DOWNLOADS_EXPORTS}`;
  // The host grants the user's save folder, but of Downloads only the app's own export folder.
  await invoke('authorize_path', { path: savePath ?? folder });
  await ensureFolder(folder);
  return folder;
}

/** The relative name without trailing slashes, or null when absolute or when it would leave the export folder. */
export function normalizeExportName(relativeName: string): string | null {
  if (relativeName.startsWith('/') || /^[a-z]:/i.test(relativeName)) return null;
  const name = stripTrailingSlashes(relativeName);
  if (name === '' || name.includes('\\')) return null;
  return name.split('/').some((part) => part === '..' || part === '.' || part === '') ? null : name;
}

/** `folder/name`, then `stem-2.ext`, `stem-3.ext`, …: the first path for which `exists` says no. */
export async function pickFreeExportPath(
  folder: string,
  name: string,
  exists: (path: string) => Promise<boolean>,
): Promise<string> {
  const candidate = `${folder}/${name}`;
  const slash = candidate.lastIndexOf('/');
  const dot = candidate.lastIndexOf('.');
  const [stem, extension] = dot > slash ? [candidate.slice(0, dot), candidate.slice(dot)] : [candidate, ''];
  let path = candidate;
  for (let n = 2; await exists(path); n += 1) path = `${stem}-${n}${extension}`;
  return path;
}

export async function writeExportFile(relativeName: string, bytes: Uint8Array): Promise<string> {
  if (!isDesktopShell()) throw new Error(EXPORT_MESSAGES.desktopOnly);
  const folder = await ensureMediaExportFolder();
  if (!folder) throw new Error(EXPORT_MESSAGES.noExportFolder);
  const name = normalizeExportName(relativeName);
  if (name === null) throw new Error(EXPORT_MESSAGES.invalidExportName);
  const slash = name.lastIndexOf('/');
  if (slash > 0) await ensureFolder(`${folder}/${name.slice(0, slash)}`);
  const path = await pickFreeExportPath(folder, name, shellFiles.exists);
  await shellFiles.writeBytes(path, bytes);
  return path;
}
