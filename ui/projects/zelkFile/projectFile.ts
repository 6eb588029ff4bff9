// Saving the current project as one `.zelk` file, opening such a file, and restoring its media
// into a new project: version 1 on the desktop, version 2 archives in a browser; both open anywhere.
import { now } from '../../foundation/clock';
import { normalizeProjectSnapshot, type ProjectSnapshot } from '../snapshot';
import { dataUrlToBytes } from '../storagePaths';
import {
  encodeProjectArchive,
  readProjectArchive,
  sliceProjectArchiveAsset,
  type OpenedProjectArchive,
} from './archive';
import { parseProjectFileDocument, type ProjectFileDocument } from './document';
import { createProjectFileEnvironment, type FileDialogOptions, type ProjectFileEnvironment } from './environment';
import {
  MAX_PROJECT_FILE_BYTES,
  PROJECT_ARCHIVE_MAGIC,
  PROJECT_ARCHIVE_MIME_TYPE,
  PROJECT_FILE_KIND,
  PROJECT_FILE_VERSION,
  ZELK_ASSET_PREFIX,
} from './limits';
import { inDialogFolder } from '../saveDialogFolder';
import { ProjectFileError, projectFileError } from './messages';
import { projectFileNameFor, projectNameOfSavedFile, sanitizeProjectFileName } from './names';
import { admitWithinCount, admitWithinTotal, createAssetLoader, packSnapshotMedia } from './pack';
import { mapSnapshotStrings } from './references';
import { bytesToBase64, decodeUtf8, encodeUtf8 } from './text';

export type OpenedProjectFile = ProjectFileDocument | OpenedProjectArchive;

const PROJECT_FILE_FILTER = { name: 'ZelkAI 工程', extensions: ['zelk'] };
const SAVE_DIALOG: Omit<FileDialogOptions, 'defaultPath'> = {
  title: '保存 ZelkAI 工程',
  filters: [PROJECT_FILE_FILTER],
};
const OPEN_DIALOG: FileDialogOptions = { title: '打开 ZelkAI 工程', filters: [PROJECT_FILE_FILTER] };
const BROWSER_ACCEPT = '.zelk,application/json';

const isoNow = () => new Date(now()).toISOString();

/** A string or buffer past the engine's limits: the file is too large for this process either way. */
const isTooLargeForMemory = (error: unknown) => error instanceof RangeError;

export async function buildProjectFileDocument(
  projectId: string,
  projectName: string,
  snapshot: unknown,
  environment: ProjectFileEnvironment,
): Promise<ProjectFileDocument> {
  const packed = await packSnapshotMedia(
    normalizeProjectSnapshot(snapshot),
    createAssetLoader(1, projectId, environment),
    admitWithinTotal(),
  );
  let assets: ProjectFileDocument['assets'];
  try {
    assets = packed.assets.map(({ id, originalRef, name, mimeType, data }) => ({
      id,
      originalRef,
      name,
      mimeType,
      base64: bytesToBase64(data as Uint8Array),
    }));
  } catch (error) {
    if (isTooLargeForMemory(error)) throw projectFileError('documentTooLarge');
    throw error;
  }
  return {
    kind: PROJECT_FILE_KIND,
    version: PROJECT_FILE_VERSION,
    createdAt: isoNow(),
    project: {
      name: sanitizeProjectFileName(projectName),
      snapshot: packed.snapshot as ProjectFileDocument['project']['snapshot'],
    },
    assets,
  };
}

/** UTF-8 size without building the encoded copy of a text of several hundred megabytes. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** A file handed over: its path where the shell chose one, and the project name the user gave it. */
export interface SavedProjectFile {
  path: string | null;
  /** The chosen file's name without ".zelk"; null when the offered name was kept. */
  projectName: string | null;
}

function checkedSize(text: string): string {
  if (utf8Length(text) > MAX_PROJECT_FILE_BYTES) throw projectFileError('documentTooLarge');
  return text;
}

function serializeDocument(document: ProjectFileDocument): string {
  try {
    return checkedSize(JSON.stringify(document));
  } catch (error) {
    if (isTooLargeForMemory(error)) throw projectFileError('documentTooLarge');
    throw error;
  }
}

/**
 * The document's text under another stored name. Only the head before the snapshot differs, so
 * the rest of a text of hundreds of megabytes is reused instead of being built a second time.
 */
function renamedDocumentText(text: string, document: ProjectFileDocument, name: string): string {
  const { kind, version, createdAt } = document;
  // the head of the document's JSON, without the braces that close the project and the document
  const headOf = (projectName: string) =>
    JSON.stringify({ kind, version, createdAt, project: { name: projectName } }).slice(0, -2);
  const head = headOf(document.project.name);
  const renamed = { ...document, project: { ...document.project, name } };
  if (!text.startsWith(`${head},`)) return serializeDocument(renamed);
  return checkedSize(headOf(name) + text.slice(head.length));
}

export async function writeProjectFileDocument(
  document: ProjectFileDocument,
  environment: ProjectFileEnvironment,
): Promise<SavedProjectFile | null> {
  const fileName = projectFileNameFor(document.project.name);
  const text = serializeDocument(document);
  const folder = await environment.saveDialogFolder();
  const path = await environment.saveDialog({ ...SAVE_DIALOG, defaultPath: inDialogFolder(folder, fileName) });
  if (path === null) return null;
  // the file names the project it holds, so opening it gives the project the file's name
  const projectName = projectNameOfSavedFile(fileName, path);
  await environment.writeTextFile(
    path,
    projectName === null ? text : renamedDocumentText(text, document, sanitizeProjectFileName(projectName)),
  );
  return { path, projectName };
}

/** Packs the project's media once and answers the archive under any project name. */
export async function packProjectArchive(
  projectId: string,
  snapshot: unknown,
  environment: ProjectFileEnvironment,
): Promise<(projectName: string) => Blob> {
  const packed = await packSnapshotMedia(
    normalizeProjectSnapshot(snapshot),
    createAssetLoader(2, projectId, environment),
    admitWithinCount,
  );
  const createdAt = isoNow();
  return (projectName) =>
    encodeProjectArchive(sanitizeProjectFileName(projectName), packed.snapshot, packed.assets, createdAt);
}

const isAbortError = (error: unknown) => (error as { name?: unknown } | null)?.name === 'AbortError';

/** Only a dismissed picker answers null; a failed write aborts the stream and fails. */
export async function saveArchiveWithFilePicker(
  projectName: string,
  archiveNamed: (projectName: string) => Blob,
  environment: ProjectFileEnvironment,
): Promise<SavedProjectFile | null> {
  const fileName = projectFileNameFor(projectName);
  // encoded before the picker opens: a manifest over its limit fails before a file is chosen
  const archive = archiveNamed(projectName);
  const picker = environment.showSaveFilePicker;
  if (!picker) {
    environment.download(archive, fileName);
    return { path: null, projectName: null };
  }
  let handle;
  try {
    handle = await picker({
      suggestedName: fileName,
      types: [{ description: 'ZelkAI 工程', accept: { [PROJECT_ARCHIVE_MIME_TYPE]: ['.zelk'] } }],
    });
  } catch (error) {
    if (isAbortError(error)) return null;
    throw error;
  }
  const chosenName = typeof handle.name === 'string' ? projectNameOfSavedFile(fileName, handle.name) : null;
  // the file names the project it holds, so opening it gives the project the file's name
  const content = chosenName === null ? archive : archiveNamed(chosenName);
  const writable = await handle.createWritable();
  try {
    await writable.write(content);
    await writable.close();
  } catch (error) {
    await writable.abort().catch(() => undefined);
    throw error;
  }
  return { path: null, projectName: chosenName };
}

/** Resolves with what was handed over, or null when the user cancelled the target. */
export async function saveProjectFile(
  projectId: string,
  projectName: string,
  snapshot: unknown,
  environment: ProjectFileEnvironment = createProjectFileEnvironment(),
): Promise<SavedProjectFile | null> {
  if (environment.isDesktop()) {
    return writeProjectFileDocument(
      await buildProjectFileDocument(projectId, projectName, snapshot, environment),
      environment,
    );
  }
  return saveArchiveWithFilePicker(
    projectName,
    await packProjectArchive(projectId, snapshot, environment),
    environment,
  );
}

const MAGIC_BYTES = encodeUtf8(PROJECT_ARCHIVE_MAGIC);

/** Tells the versions apart by the first 8 bytes and validates the file; reads no asset. */
export async function readProjectFile(file: Blob): Promise<OpenedProjectFile> {
  const head = new Uint8Array(await file.slice(0, MAGIC_BYTES.length).arrayBuffer());
  if (head.length === MAGIC_BYTES.length && MAGIC_BYTES.every((byte, i) => head[i] === byte)) {
    return readProjectArchive(file);
  }
  if (file.size > MAX_PROJECT_FILE_BYTES) throw projectFileError('legacyFileTooLarge');
  let text: string;
  try {
    text = decodeUtf8(new Uint8Array(await file.arrayBuffer()));
  } catch (error) {
    if (isTooLargeForMemory(error)) throw projectFileError('legacyFileTooLarge');
    throw error;
  }
  return parseProjectFileDocument(text);
}

/** Null when the user cancelled; otherwise a validated document or archive. */
export async function openProjectFile(
  environment: ProjectFileEnvironment = createProjectFileEnvironment(),
): Promise<OpenedProjectFile | null> {
  let file: Blob | null;
  if (environment.isDesktop()) {
    const path = await environment.openDialog(OPEN_DIALOG);
    if (path === null) return null;
    file = new Blob([(await environment.readFile(path)) as BlobPart]);
  } else {
    file = await environment.pickFile(BROWSER_ACCEPT);
    if (!file) return null;
  }
  return readProjectFile(file);
}

const isArchive = (file: OpenedProjectFile): file is OpenedProjectArchive => file.version === 2;

/**
 * Stores every listed asset in the new project, one at a time in list order, and answers the
 * snapshot pointing at the stored copies. In a browser a failure deletes the records it stored.
 */
export async function restoreProjectFileAssets(
  file: OpenedProjectFile,
  newProjectId: string,
  environment: ProjectFileEnvironment = createProjectFileEnvironment(),
): Promise<ProjectSnapshot> {
  const desktop = environment.isDesktop();
  const stored: string[] = [];
  const restored = new Map<string, string>();
  try {
    for (const asset of file.assets) {
      try {
        const blob = isArchive(file)
          ? sliceProjectArchiveAsset(file, asset.id)
          : new Blob([dataUrlToBytes((asset as ProjectFileDocument['assets'][number]).base64) as BlobPart], {
              type: asset.mimeType,
            });
        let reference: string;
        if (desktop) {
          const bytes = new Uint8Array(await blob.arrayBuffer());
          reference = await environment.storeProjectAsset(newProjectId, asset.id, bytes, asset.mimeType);
        } else {
          if (!environment.browserMedia) throw new Error('browser media store unavailable');
          reference = await environment.browserMedia.put(blob, asset.name, asset.mimeType);
          stored.push(reference);
        }
        restored.set(asset.id, reference);
      } catch (cause) {
        throw new ProjectFileError('restoreAssetFailed', `无法恢复工程素材“${asset.name || asset.id}”`, { cause });
      }
    }
    const snapshot = mapSnapshotStrings(file.project.snapshot, (text) => {
      if (!text.startsWith(ZELK_ASSET_PREFIX)) return text;
      const reference = restored.get(text.slice(ZELK_ASSET_PREFIX.length));
      if (reference === undefined) throw projectFileError('restoreUnknownReference');
      return reference;
    });
    return normalizeProjectSnapshot(snapshot);
  } catch (error) {
    const media = environment.browserMedia;
    if (media && stored.length > 0) await Promise.all(stored.map((ref) => media.delete(ref).catch(() => undefined)));
    throw error;
  }
}
