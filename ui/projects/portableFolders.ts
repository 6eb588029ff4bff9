// Portable `.zelkproject` folders from the interface's side: which media a folder cannot carry, the
// dialogs, and the host's export, inspection and import commands turned into snapshots.
import { now } from '../foundation/clock';
import { invoke, isDesktopShell } from '../shell';
import { inDialogFolder, projectSaveDialogFolder } from './saveDialogFolder';
import { pickFolder } from './shellFiles';
import { normalizeProjectSnapshot, type ProjectSnapshot } from './snapshot';
import { getStorageTargetInfo } from './storageLocation';
import { showSaveDialog } from './zelkFile/environment';
import { PORTABLE_FOLDER_EXTENSION } from './zelkFile/limits';
import {
  isMediaDataUrl,
  isRemoteMediaUrl,
  portableFolderNameFor,
  referenceDisplayName,
  sanitizeProjectFileName,
} from './zelkFile/names';
import { forEachSnapshotString } from './zelkFile/references';

export const PORTABLE_FOLDER_MESSAGES = {
  desktopOnly: '大型便携工程文件夹仅在桌面客户端中可用',
  brokenSnapshot: '便携工程的 project.json 已损坏',
  unsavedMedia: (name: string) => `素材“${name}”尚未保存到当前工程，请先导入本地后再制作便携工程。`,
} as const;

/** The answer of the three portable-folder commands. */
export interface PortableProjectInspection {
  projectName: string;
  snapshotJson: string;
  assetCount: number;
  totalAssetBytes: number;
}

/** A chosen and inspected portable folder. */
export interface PortableProjectSelection {
  sourcePath: string;
  projectName: string;
  snapshot: ProjectSnapshot;
  assetCount: number;
  totalAssetBytes: number;
}

const SAVE_DIALOG = {
  title: '保存大型便携工程文件夹',
  filters: [{ name: 'ZelkAI 便携工程文件夹', extensions: [PORTABLE_FOLDER_EXTENSION.slice(1)] }],
  // the export refuses any existing target, so the panel must not offer to replace one
  confirmOverwrite: false,
};
const OPEN_DIALOG_TITLE = '打开 ZelkAI 便携工程文件夹';

/** Longest media name a refusal shows. */
export const UNSAVED_MEDIA_NAME_LIMIT = 80;

const UNSAVED_PREFIXES = ['browser-media://', 'blob:', 'file:', 'zelk-asset://'];

/** Media a portable folder cannot carry: only files inside the project folder travel with it. */
export function isUnsavedMediaRef(text: string): boolean {
  return UNSAVED_PREFIXES.some((prefix) => text.startsWith(prefix)) || isMediaDataUrl(text) || isRemoteMediaUrl(text);
}

/** Every unsaved reference of a value, each once, in depth-first order (object keys are not looked at). */
export function collectUnsavedMediaRefs(value: unknown): string[] {
  const found = new Set<string>();
  forEachSnapshotString(value, (text) => {
    if (isUnsavedMediaRef(text)) found.add(text);
  });
  return [...found];
}

/**
 * How a refusal names a reference: a data URL by its head ("data:image/png"), since the text after
 * its last "/" is a scrap of its payload; anything else by its last segment without the query.
 */
export function unsavedMediaName(reference: string): string {
  const name = /^data:/i.test(reference)
    ? reference.slice(0, reference.search(/[;,]/) < 0 ? undefined : reference.search(/[;,]/))
    : referenceDisplayName(reference);
  return Array.from(name).slice(0, UNSAVED_MEDIA_NAME_LIMIT).join('');
}

/** A project's folder below a storage base written with either separator. */
export function joinStoragePath(base: string, name: string): string {
  return `${base.replace(/[\\/]+$/, '')}/${name}`;
}

export function withPortableFolderExtension(path: string): string {
  return path.toLowerCase().endsWith(PORTABLE_FOLDER_EXTENSION) ? path : `${path}${PORTABLE_FOLDER_EXTENSION}`;
}

export function parseInspectionSnapshot(answer: Pick<PortableProjectInspection, 'snapshotJson'>): ProjectSnapshot {
  let parsed: unknown;
  try {
    if (typeof answer?.snapshotJson !== 'string') throw new TypeError('no snapshot text');
    parsed = JSON.parse(answer.snapshotJson);
  } catch {
    throw new Error(PORTABLE_FOLDER_MESSAGES.brokenSnapshot);
  }
  return normalizeProjectSnapshot(parsed);
}

function requireDesktopShell(): void {
  if (!isDesktopShell()) throw new Error(PORTABLE_FOLDER_MESSAGES.desktopOnly);
}

async function projectDirectory(projectId: string): Promise<string> {
  const { absoluteBasePath } = await getStorageTargetInfo();
  return joinStoragePath(absoluteBasePath, projectId);
}

/** True when the folder was written, false when the save panel was cancelled. */
export async function exportPortableProjectFolder(
  projectId: string,
  projectName: string,
  snapshot: unknown,
): Promise<boolean> {
  requireDesktopShell();
  const normalized = normalizeProjectSnapshot(snapshot);
  const [unsaved] = collectUnsavedMediaRefs(normalized);
  if (unsaved !== undefined) throw new Error(PORTABLE_FOLDER_MESSAGES.unsavedMedia(unsavedMediaName(unsaved)));
  const chosen = await showSaveDialog({
    ...SAVE_DIALOG,
    defaultPath: inDialogFolder(await projectSaveDialogFolder(), portableFolderNameFor(projectName)),
  });
  if (chosen === null) return false;
  await invoke('export_portable_project_folder', {
    sourceProjectDir: await projectDirectory(projectId),
    targetPath: withPortableFolderExtension(chosen),
    projectName: sanitizeProjectFileName(projectName),
    createdAt: new Date(now()).toISOString(),
    snapshotJson: JSON.stringify(normalized),
  });
  return true;
}

/** The chosen folder, inspected by the host; null when the panel gave no single folder. */
export async function openPortableProjectFolder(): Promise<PortableProjectSelection | null> {
  requireDesktopShell();
  const sourcePath = await pickFolder({ title: OPEN_DIALOG_TITLE });
  if (sourcePath === null) return null;
  const answer = await invoke<PortableProjectInspection>('inspect_portable_project_folder', { sourcePath });
  return {
    sourcePath,
    projectName: answer.projectName,
    snapshot: parseInspectionSnapshot(answer),
    assetCount: answer.assetCount,
    totalAssetBytes: answer.totalAssetBytes,
  };
}

/** Copies and verifies the folder's media into the new project; answers the snapshot the host read. */
export async function importPortableProjectFolder(
  selection: PortableProjectSelection,
  projectId: string,
): Promise<ProjectSnapshot> {
  requireDesktopShell();
  const answer = await invoke<PortableProjectInspection>('import_portable_project_folder', {
    sourcePath: selection.sourcePath,
    targetProjectDir: await projectDirectory(projectId),
  });
  return parseInspectionSnapshot(answer);
}
