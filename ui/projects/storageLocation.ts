// Where projects live: the save folder the user chose ("disk") or the app-local workspace
// ("local"), the settings that name them, the start-up of file storage, and the one road every
// file operation takes to the current place (`withStorageTarget`).
import { dispatchWindowEvent, WINDOW_EVENTS } from '../foundation/events';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { invoke, isDesktopShell } from '../shell';
import { pickFolder, shellFiles, shellPaths } from './shellFiles';
import { isContentFailure } from './storageErrors';
import { describePersistenceError } from './snapshot';
import { isUsableFolderPath, localWorkspacePath, stripTrailingSlashes, LOCAL_WORKSPACE_FOLDER } from './storagePaths';

export type StorageMode = 'disk' | 'local';

export interface StorageTarget {
  mode: StorageMode;
  /** disk: the save folder; local: "workspace" */
  rootPath: string;
  /** disk: the save folder; local: the app-local data folder + "/workspace" */
  absoluteBasePath: string;
  /** local only: paths handed to the file service are relative to the app-local data folder */
  baseDir?: 'AppLocalData';
}

export type StorageTargetInfo = Pick<StorageTarget, 'mode' | 'rootPath' | 'absoluteBasePath'>;

/** The save folder stopped taking saves in this run; projects go to the app-local workspace. */
export interface SaveFolderFallback {
  savePath: string;
  reason: string;
}

export const SAVE_MODE_CHANGED_EVENT = WINDOW_EVENTS.saveModeChanged;

export const STORAGE_MESSAGES = {
  rootAsProjectFolder: '不能选择系统根目录作为项目目录',
  rootAsExportFolder: '不能选择系统根目录作为导出目录',
  chooseOrdinaryFolder: '不能选择系统根目录，请选择一个普通文件夹',
  localOnlyInShell: '应用内部存储仅在桌面客户端中可用',
  saveFolderDialogTitle: '选择 Zelk AI Studio 工作目录',
} as const;

/** Console warning written when the run moves to the app-local workspace (the runtime log keeps it). */
export const FALLBACK_WARNING = 'Falling back to app-local storage:';

interface LocationState {
  currentTarget: StorageTarget | null;
  diskFallbackActive: boolean;
  fallbackReason: string | null;
  authorizedSavePath: string | null;
  pendingSavePathGrant: Promise<void> | null;
  localWorkspace: string | null;
  localWorkspaceResolution: Promise<string> | null;
  appLocalDataFolder: string | null;
  startup: Promise<void> | null;
  /** Storage bases granted before a snapshot write in this run. */
  grantedWriteBases: Set<string>;
}

const freshState = (): LocationState => ({
  currentTarget: null,
  diskFallbackActive: false,
  fallbackReason: null,
  authorizedSavePath: null,
  pendingSavePathGrant: null,
  localWorkspace: null,
  localWorkspaceResolution: null,
  appLocalDataFolder: null,
  startup: null,
  grantedWriteBases: new Set(),
});

let state = freshState();

/** Forgets every module state (tests). */
export function resetStorageLocationForTests(): void {
  state = freshState();
}

/** The set of bases granted for snapshot writes; project files add to it. */
export function grantedWriteBases(): Set<string> {
  return state.grantedWriteBases;
}

// Settings.

function readFolderSetting(key: string): string | null {
  const stored = readScopedStorage(key);
  return isUsableFolderPath(stored) ? stripTrailingSlashes(stored) : null;
}

export function getSavePath(): string | null {
  return readFolderSetting(SCOPED_KEYS.savePath);
}

export function getExportPath(): string | null {
  return readFolderSetting(SCOPED_KEYS.exportPath);
}

export function setSavePath(folder: string): void {
  if (!isUsableFolderPath(folder)) throw new Error(STORAGE_MESSAGES.rootAsProjectFolder);
  state.authorizedSavePath = null;
  state.pendingSavePathGrant = null;
  state.diskFallbackActive = false;
  state.fallbackReason = null;
  state.currentTarget = null;
  state.grantedWriteBases.clear();
  if (!safeSetItem(scopedStorageKey(SCOPED_KEYS.savePath), folder)) throw new Error('无法保存工作目录设置');
}

export function setExportPath(folder: string): void {
  if (!isUsableFolderPath(folder)) throw new Error(STORAGE_MESSAGES.rootAsExportFolder);
  if (!safeSetItem(scopedStorageKey(SCOPED_KEYS.exportPath), stripTrailingSlashes(folder))) {
    throw new Error('无法保存导出目录设置');
  }
}

// Local workspace.

export function resolveLocalWorkspacePath(): Promise<string> {
  if (!isDesktopShell()) return Promise.reject(new Error(STORAGE_MESSAGES.localOnlyInShell));
  if (state.localWorkspace) return Promise.resolve(state.localWorkspace);
  if (state.localWorkspaceResolution) return state.localWorkspaceResolution;
  const resolution = (async () => {
    const folder = stripTrailingSlashes(await shellPaths.appLocalData());
    state.appLocalDataFolder = folder;
    state.localWorkspace = `${folder}/${LOCAL_WORKSPACE_FOLDER}`;
    return state.localWorkspace;
  })();
  state.localWorkspaceResolution = resolution;
  // a failure is not cached: the next call asks again
  const clear = () => {
    if (state.localWorkspaceResolution === resolution) state.localWorkspaceResolution = null;
  };
  resolution.then(clear, clear);
  return resolution;
}

export async function localStorageTarget(): Promise<StorageTarget> {
  const absoluteBasePath = await resolveLocalWorkspacePath();
  return { mode: 'local', rootPath: LOCAL_WORKSPACE_FOLDER, absoluteBasePath, baseDir: 'AppLocalData' };
}

export function diskStorageTarget(folder: string): StorageTarget {
  const base = stripTrailingSlashes(folder);
  return { mode: 'disk', rootPath: base, absoluteBasePath: base };
}

// Target and mode.

export function setStorageTarget(target: StorageTarget): void {
  const previousMode = state.currentTarget?.mode;
  state.currentTarget = target;
  if (target.mode === 'disk') {
    state.diskFallbackActive = false;
    state.fallbackReason = null;
  } else if (getSavePath() !== null) {
    state.diskFallbackActive = true;
  }
  if (target.mode !== previousMode) dispatchWindowEvent(SAVE_MODE_CHANGED_EVENT, { mode: target.mode });
}

export async function fallBackToLocalStorage(cause?: unknown): Promise<StorageTarget> {
  const target = await localStorageTarget();
  if (cause !== undefined) {
    console.warn(FALLBACK_WARNING, cause);
    state.fallbackReason = describePersistenceError(cause);
  }
  setStorageTarget(target);
  return target;
}

export function getStorageMode(): StorageMode {
  if (!isDesktopShell()) return 'local';
  if (state.currentTarget) return state.currentTarget.mode;
  return getSavePath() !== null && !state.diskFallbackActive ? 'disk' : 'local';
}

/** Set while a save folder is configured but this run saves to the app-local workspace. */
export function getSaveFolderFallback(): SaveFolderFallback | null {
  const savePath = getSavePath();
  if (!isDesktopShell() || savePath === null || getStorageMode() !== 'local' || !state.diskFallbackActive) return null;
  return { savePath, reason: state.fallbackReason ?? '' };
}

export async function authorizeSavePath(folder: string | null = getSavePath()): Promise<string | null> {
  if (!isDesktopShell() || !folder || folder === state.authorizedSavePath) return folder;
  if (state.pendingSavePathGrant) {
    await state.pendingSavePathGrant;
    return folder;
  }
  const grant = invoke('authorize_path', { path: folder }).then(
    () => {
      state.authorizedSavePath = folder;
      state.diskFallbackActive = false;
    },
    (error: unknown) => {
      state.authorizedSavePath = null;
      state.diskFallbackActive = true;
      throw error;
    },
  );
  state.pendingSavePathGrant = grant;
  const clear = () => {
    if (state.pendingSavePathGrant === grant) state.pendingSavePathGrant = null;
  };
  grant.then(clear, clear);
  await grant;
  return folder;
}

async function resolveStorageTarget(): Promise<StorageTarget> {
  const savePath = getSavePath();
  if (savePath === null) return localStorageTarget();
  try {
    await authorizeSavePath(savePath);
    return diskStorageTarget(savePath);
  } catch (error) {
    // a refused grant is no failure of the start-up: the run goes on in the app-local workspace
    const target = await localStorageTarget();
    console.warn(FALLBACK_WARNING, error);
    state.fallbackReason = describePersistenceError(error);
    return target;
  }
}

export function initFileStorage(): Promise<void> {
  if (!isDesktopShell()) return Promise.resolve();
  if (state.startup) return state.startup;
  const startup = (async () => {
    await resolveLocalWorkspacePath();
    if (state.currentTarget) return;
    const target = await resolveStorageTarget();
    if (!state.currentTarget) setStorageTarget(target);
  })();
  state.startup = startup;
  const clear = () => {
    if (state.startup === startup) state.startup = null;
  };
  startup.then(clear, clear);
  return startup;
}

export async function ensureStorageTarget(): Promise<StorageTarget> {
  if (!state.currentTarget) await initFileStorage();
  if (!state.currentTarget) setStorageTarget(await localStorageTarget());
  return state.currentTarget!;
}

export async function getStorageTargetInfo(): Promise<StorageTargetInfo> {
  const { mode, rootPath, absoluteBasePath } = await ensureStorageTarget();
  return { mode, rootPath, absoluteBasePath };
}

/** The current target without starting storage (null before start-up). */
export function peekStorageTarget(): StorageTarget | null {
  return state.currentTarget;
}

/** The project's absolute folder without waiting; null outside the shell or when nothing is known. */
export function resolveProjectDirectory(projectId: string): string | null {
  if (!isDesktopShell()) return null;
  const target = state.currentTarget;
  if (target?.mode === 'disk') return `${target.absoluteBasePath}/${projectId}`;
  if (state.localWorkspace) return `${state.localWorkspace}/${projectId}`;
  const savePath = getSavePath();
  return savePath !== null ? `${savePath}/${projectId}` : null;
}

// Access inside the place.

export function resolveTargetPath(target: StorageTarget, relative = ''): string {
  if (target.mode === 'local') return localWorkspacePath(relative);
  return relative ? `${target.rootPath}/${relative}` : `${target.rootPath}/`;
}

export function existsInTarget(target: StorageTarget, relative = ''): Promise<boolean> {
  return shellFiles.exists(resolveTargetPath(target, relative));
}

export async function ensureFolderInTarget(target: StorageTarget, relative = ''): Promise<void> {
  const path = resolveTargetPath(target, relative);
  if (!(await shellFiles.exists(path))) await shellFiles.mkdirAll(path);
}

export interface StorageOperationOptions {
  /**
   * Whether a failure in the save folder moves the run to the app-local workspace and repeats the
   * operation there. Off for removals: the other place holds other copies.
   */
  retryInLocalWorkspace?: boolean;
}

/**
 * Runs one file operation against the current place. An I/O or permission failure in the save
 * folder moves the rest of the run to the app-local workspace and repeats the operation there
 * once; a content failure (a broken file, a missing medium) is answered as it is.
 */
export async function withStorageTarget<T>(
  operation: (target: StorageTarget) => Promise<T>,
  options: StorageOperationOptions = {},
): Promise<T> {
  const target = await ensureStorageTarget();
  try {
    return await operation(target);
  } catch (error) {
    if (target.mode !== 'disk' || options.retryInLocalWorkspace === false || isContentFailure(error)) throw error;
    const local = await fallBackToLocalStorage(error);
    return operation(local);
  }
}

// Folder choice.

/** Probes and grants a folder the user picked; the command's text reaches the caller unchanged. */
export async function verifyWritableFolder(folder: string): Promise<void> {
  if (!isUsableFolderPath(folder)) throw new Error(STORAGE_MESSAGES.chooseOrdinaryFolder);
  await invoke('verify_writable_directory', { path: stripTrailingSlashes(folder) });
}

export async function downloadsFolder(): Promise<string> {
  return stripTrailingSlashes(await shellPaths.downloads());
}

/**
 * Lets the user pick the save folder: probes it, stores it and makes it the current place (which
 * always announces "disk"). A failed probe stores nothing and leaves the place unchanged.
 */
export async function chooseSaveFolder(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const downloads = await downloadsFolder();
  const choice = await pickFolder({
    defaultPath: getSavePath() ?? downloads,
    title: STORAGE_MESSAGES.saveFolderDialogTitle,
  });
  if (choice === null) return null;
  if (!isUsableFolderPath(choice)) throw new Error(STORAGE_MESSAGES.chooseOrdinaryFolder);
  const folder = stripTrailingSlashes(choice);
  await verifyWritableFolder(folder);
  setSavePath(folder);
  // the probe's grant covers the folder
  state.authorizedSavePath = folder;
  const target = diskStorageTarget(folder);
  setStorageTarget(target);
  await ensureFolderInTarget(target);
  return folder;
}
