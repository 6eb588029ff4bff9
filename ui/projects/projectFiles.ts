// File operations on the storage base: the workspace meta file, each project's `project.json`
// (written crash-safely by the host, with one backup generation), project folders and media.
// Desktop shell only; every operation runs through `withStorageTarget`.
import { invoke, convertFileSrc, isDesktopShell } from '../shell';
import {
  SAVE_MODE_CHANGED_EVENT,
  resolveProjectDirectory,
  ensureFolderInTarget,
  existsInTarget,
} from './storageLocation';
import { grantedWriteBases, resolveTargetPath, withStorageTarget, type StorageMode } from './storageLocation';
import { shellFiles } from './shellFiles';
import { StorageContentError, isContentFailure } from './storageErrors';
import type { ProjectSnapshot, WorkspaceMeta } from './snapshot';
import {
  ASSET_MEDIA_FOLDERS,
  ASSETS_FOLDER,
  PROJECT_BACKUP_FILE,
  PROJECT_FILE,
  WORKSPACE_META_FILE,
  assetFolderForMimeType,
  dataUrlMediaType,
  dataUrlToBytes,
  extensionForMimeType,
  isDataUrl,
  isProjectFolderId,
  normalizeProjectAssetPath,
  stripTrailingSlashes,
} from './storagePaths';

export const PROJECT_FILE_MESSAGES = {
  storageInactive: 'File system storage is not active',
  assetReadDesktopOnly: '本地素材读取仅在桌面客户端中可用',
  invalidAssetPath: '不是有效的项目素材路径',
  assetMissing: '项目素材文件不存在',
  snapshotMissingArrays: '工程快照缺少节点或连线数据',
  snapshotUnreadable: '工程快照无法读取',
  invalidProjectId: '无效的项目标识',
  invalidAssetId: '无效的素材名称',
} as const;

/** The text of a record as every storage file holds it: two-space indent, member order kept. */
export const toStoredJson = (value: unknown) => JSON.stringify(value, null, 2);

const inactive = () => new Error(PROJECT_FILE_MESSAGES.storageInactive);

export async function readWorkspaceMeta(): Promise<unknown> {
  if (!isDesktopShell()) return null;
  try {
    return await withStorageTarget(async (target) => {
      if (!(await existsInTarget(target, WORKSPACE_META_FILE))) return null;
      const text = await shellFiles.readText(resolveTargetPath(target, WORKSPACE_META_FILE));
      return JSON.parse(text) as unknown;
    });
  } catch {
    return null;
  }
}

export async function writeWorkspaceMeta(meta: WorkspaceMeta): Promise<void> {
  if (!isDesktopShell()) throw inactive();
  const text = toStoredJson(meta);
  await withStorageTarget(async (target) => {
    await ensureFolderInTarget(target);
    await shellFiles.writeText(resolveTargetPath(target, WORKSPACE_META_FILE), text);
  });
}

/** A snapshot file as read: parsed, not normalised, with the time its file was last written. */
export interface StoredSnapshotFile {
  snapshot: Record<string, unknown>;
  /** ms since the epoch, 0 when the file's time could not be read */
  savedAt: number;
  fromBackup: boolean;
}

const hasSnapshotArrays = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' &&
  value !== null &&
  Array.isArray((value as Record<string, unknown>).nodes) &&
  Array.isArray((value as Record<string, unknown>).edges);

/** Like `readProjectSnapshotFile`, with the file's time; null when missing or unreadable. */
export async function readProjectSnapshotFileWithTime(projectId: string): Promise<StoredSnapshotFile | null> {
  if (!isDesktopShell() || !isProjectFolderId(projectId)) return null;
  try {
    return await withStorageTarget(async (target) => {
      let lastError: unknown = null;
      let ioError: unknown = null;
      let existed = false;
      for (const name of [PROJECT_FILE, PROJECT_BACKUP_FILE]) {
        const relative = `${projectId}/${name}`;
        if (!(await existsInTarget(target, relative))) continue;
        existed = true;
        const path = resolveTargetPath(target, relative);
        try {
          const parsed: unknown = JSON.parse(await shellFiles.readText(path));
          if (!hasSnapshotArrays(parsed)) throw new StorageContentError(PROJECT_FILE_MESSAGES.snapshotMissingArrays);
          const savedAt = await shellFiles.stat(path).then(
            (info) => (Number.isFinite(info.mtime) ? info.mtime : 0),
            () => 0,
          );
          const fromBackup = name === PROJECT_BACKUP_FILE;
          if (fromBackup) console.warn(`Recovered project ${projectId} from project.json.bak`);
          return { snapshot: parsed, savedAt, fromBackup };
        } catch (error) {
          lastError = error;
          if (!isContentFailure(error)) ioError = error;
        }
      }
      if (!existed) return null;
      // a file that could not be read at all is a failure of the folder; broken content is not
      if (ioError !== null) throw ioError;
      const message = lastError instanceof Error ? lastError.message : PROJECT_FILE_MESSAGES.snapshotUnreadable;
      throw new StorageContentError(message, { cause: lastError });
    });
  } catch {
    return null;
  }
}

export async function readProjectSnapshotFile(projectId: string): Promise<Record<string, unknown> | null> {
  return (await readProjectSnapshotFileWithTime(projectId))?.snapshot ?? null;
}

/**
 * Writes `project.json` through the host's crash-safe command (which keeps the previous file as the
 * backup). The page hands over the compact text (`compact`, when the caller has made it already)
 * and the host lays it out as the file's two-space text: the page serialises a save only once.
 */
export async function writeProjectSnapshotFile(
  projectId: string,
  snapshot: ProjectSnapshot,
  compact = JSON.stringify(snapshot),
): Promise<void> {
  if (!isDesktopShell()) throw inactive();
  if (!isProjectFolderId(projectId)) throw new Error(PROJECT_FILE_MESSAGES.invalidProjectId);
  await withStorageTarget(async (target) => {
    // No folder check first: the command makes a missing project folder itself (and syncs its
    // parent), so each save is a single round trip to the host.
    const base = stripTrailingSlashes(target.absoluteBasePath);
    const granted = grantedWriteBases();
    if (!granted.has(base)) {
      await invoke('authorize_path', { path: base });
      granted.add(base);
    }
    await invoke('write_project_file_compact', {
      path: `${base}/${projectId}/${PROJECT_FILE}`,
      content: compact,
    });
  });
}

/**
 * Stores bytes or a data URL as a project medium and answers its project-relative path; any other
 * value is already a reference and comes back unchanged.
 */
export async function storeProjectAsset(
  projectId: string,
  assetId: string,
  value: unknown,
  mimeType?: string,
): Promise<unknown> {
  const isBytes = value instanceof Uint8Array;
  if (!isBytes && !isDataUrl(value)) return value;
  if (!isDesktopShell()) throw inactive();
  if (!isProjectFolderId(projectId)) throw new Error(PROJECT_FILE_MESSAGES.invalidProjectId);
  // the id becomes a file name: it must not climb out of the media folder
  if (!isProjectFolderId(assetId)) throw new Error(PROJECT_FILE_MESSAGES.invalidAssetId);
  const { mime, ext } = isBytes
    ? {
        mime: mimeType || 'application/octet-stream',
        ext: extensionForMimeType(mimeType || 'application/octet-stream'),
      }
    : dataUrlMediaType(value as string);
  const folder = assetFolderForMimeType(mime);
  // decoded before any file work, so a bad data URL fails at once
  const bytes = isBytes ? (value as Uint8Array) : dataUrlToBytes(value as string);
  const relative = `${ASSETS_FOLDER}/${folder}/${assetId}.${ext}`;
  return withStorageTarget(async (target) => {
    await ensureFolderInTarget(target, `${projectId}/${ASSETS_FOLDER}/${folder}`);
    await shellFiles.writeBytes(resolveTargetPath(target, `${projectId}/${relative}`), bytes);
    return relative;
  });
}

/** A project medium copied from a file by the host. */
export interface StoredProjectAsset {
  relativePath: string;
  sizeBytes: number;
}

/**
 * Failures of the host's copy that name the source (outside the scope, unreadable) belong to the
 * dropped file, not to the save folder: they must not move the run to the app-local workspace.
 */
const isSourceFailure = (error: unknown, sourcePath: string) =>
  typeof error === 'string' &&
  (error === `forbidden path: ${sourcePath}` || error.startsWith(`failed to open file at path: ${sourcePath}: `));

/**
 * Copies a local file (already in the shell's file-system scope) into the project's media folder
 * for its type; the bytes never pass through the page. Answers the reference and the stored size.
 */
export async function storeProjectAssetFromPath(
  projectId: string,
  assetId: string,
  sourcePath: string,
  mimeType: string,
): Promise<StoredProjectAsset> {
  if (!isDesktopShell()) throw inactive();
  if (!isProjectFolderId(projectId)) throw new Error(PROJECT_FILE_MESSAGES.invalidProjectId);
  if (!isProjectFolderId(assetId)) throw new Error(PROJECT_FILE_MESSAGES.invalidAssetId);
  const mime = mimeType || 'application/octet-stream';
  const folder = assetFolderForMimeType(mime);
  const relative = `${ASSETS_FOLDER}/${folder}/${assetId}.${extensionForMimeType(mime)}`;
  return withStorageTarget(async (target) => {
    await ensureFolderInTarget(target, `${projectId}/${ASSETS_FOLDER}/${folder}`);
    const destination = resolveTargetPath(target, `${projectId}/${relative}`);
    try {
      await shellFiles.copyFile(sourcePath, destination);
    } catch (error) {
      if (isSourceFailure(error, sourcePath)) throw new StorageContentError(error as string, { cause: error });
      throw error;
    }
    const info = await shellFiles.stat(destination);
    return { relativePath: relative, sizeBytes: info.size };
  });
}

export async function readProjectAsset(projectId: string, relativePath: string): Promise<Uint8Array> {
  if (!isDesktopShell()) throw new Error(PROJECT_FILE_MESSAGES.assetReadDesktopOnly);
  const path = typeof relativePath === 'string' ? normalizeProjectAssetPath(relativePath) : null;
  if (!isProjectFolderId(projectId) || path === null) throw new Error(PROJECT_FILE_MESSAGES.invalidAssetPath);
  return withStorageTarget(async (target) => {
    const relative = `${projectId}/${path}`;
    // a missing medium says nothing about the folder: no move to the app-local workspace
    if (!(await existsInTarget(target, relative))) throw new StorageContentError(PROJECT_FILE_MESSAGES.assetMissing);
    return shellFiles.readBytes(resolveTargetPath(target, relative));
  });
}

/** The asset-protocol address of a project medium; any other reference comes back unchanged. */
export function resolveProjectAssetUrl(projectId: string, reference: string | null | undefined): string {
  const value = reference ?? '';
  if (!value || value.startsWith('data:') || value.startsWith('http') || !value.startsWith(`${ASSETS_FOLDER}/`)) {
    return value;
  }
  if (!isDesktopShell() || !isProjectFolderId(projectId)) return value;
  const path = normalizeProjectAssetPath(value);
  const folder = resolveProjectDirectory(projectId);
  if (path === null || folder === null) return value;
  return convertFileSrc(`${folder}/${path}`);
}

/** Creates the project's three media folders; never fails. */
export async function createProjectFolders(projectId: string): Promise<void> {
  if (!isDesktopShell() || !isProjectFolderId(projectId)) return;
  try {
    await withStorageTarget(async (target) => {
      for (const folder of ASSET_MEDIA_FOLDERS)
        await ensureFolderInTarget(target, `${projectId}/${ASSETS_FOLDER}/${folder}`);
    });
  } catch {
    // the first write creates what is missing
  }
}

/**
 * Removes a project's folder with everything in it; an absent folder is no failure. A failure is
 * never repeated in the other place: that place holds its own copy of a project with this id.
 */
export async function deleteProjectFolder(projectId: string): Promise<void> {
  if (!isDesktopShell() || !isProjectFolderId(projectId)) return;
  await withStorageTarget(
    async (target) => {
      if (await existsInTarget(target, projectId)) await shellFiles.removeAll(resolveTargetPath(target, projectId));
    },
    { retryInLocalWorkspace: false },
  );
}

export function subscribeSaveModeChanges(listener: (mode: StorageMode) => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const handler = (event: Event) => {
    const mode = (event as CustomEvent<{ mode?: unknown } | null>).detail?.mode;
    if (mode === 'disk' || mode === 'local') listener(mode);
  };
  window.addEventListener(SAVE_MODE_CHANGED_EVENT, handler);
  return () => window.removeEventListener(SAVE_MODE_CHANGED_EVENT, handler);
}
