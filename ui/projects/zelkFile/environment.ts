// What saving and opening `.zelk` files needs from the platform, as one replaceable record: the
// desktop shell's dialogs and files, the browser's picker, download and file input, project media
// and the browser media store.
import { invoke, isDesktopShell, serviceCommand } from '../../shell';
import { deleteBrowserMedia, getBrowserMediaBlob, putBrowserMedia } from '../../media/browserMediaStore';
import { fetchRemoteMediaBlob } from '../../media/mediaBytes';
import { readProjectAsset, storeProjectAsset } from '../projectFiles';
import { projectSaveDialogFolder } from '../saveDialogFolder';
import { shellFiles } from '../shellFiles';
import { dataUrlToBytes } from '../../foundation/dataUrl';
import { blobForObjectUrl, downloadBlob } from '../../foundation/objectUrls';

/** The browser media store (records behind "browser-media://" references). */
export interface BrowserMediaStore {
  /** the record's blob, or null when there is none */
  get(reference: string): Promise<Blob | null>;
  /** stores a record and answers its "browser-media://" reference */
  put(blob: Blob, name: string, mimeType: string): Promise<string>;
  delete(reference: string): Promise<void>;
}

export interface FetchedMedia {
  ok: boolean;
  status: number;
  body: Blob;
  contentType: string;
}

export interface FileDialogFilter {
  name: string;
  extensions: string[];
}

export interface FileDialogOptions {
  title: string;
  defaultPath?: string;
  filters: FileDialogFilter[];
  /** false: the save panel offers an existing name without asking to replace it */
  confirmOverwrite?: boolean;
}

/** The part of the save-file picker's handle this module uses. */
export interface SaveFileHandle {
  /** the chosen file's name */
  name?: string;
  createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void>; abort(): Promise<void> }>;
}

export type SaveFilePicker = (options: {
  suggestedName: string;
  types: Array<{ description: string; accept: Record<string, string[]> }>;
}) => Promise<SaveFileHandle>;

export interface ProjectFileEnvironment {
  isDesktop(): boolean;
  readProjectAsset(projectId: string, path: string): Promise<Uint8Array>;
  /** answers the project-relative path of the new file */
  storeProjectAsset(projectId: string, assetId: string, bytes: Uint8Array, mimeType: string): Promise<string>;
  /** null where no browser media store exists: its references then cannot be read or written */
  browserMedia: BrowserMediaStore | null;
  /** a plain GET; null when the address cannot be fetched at all */
  fetchMedia(url: string): Promise<FetchedMedia | null>;
  /** the folder the save panel opens in: the chosen save folder, else the home folder */
  saveDialogFolder(): Promise<string | null>;
  saveDialog(options: FileDialogOptions): Promise<string | null>;
  openDialog(options: FileDialogOptions): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
  readFile(path: string): Promise<Uint8Array>;
  /** the browser's save-file picker, when it has one */
  showSaveFilePicker: SaveFilePicker | null;
  /** hands a blob to the browser's download */
  download(blob: Blob, fileName: string): void;
  /** lets the user choose one file; null when cancelled */
  pickFile(accept: string): Promise<Blob | null>;
}

const dataUrlType = (url: string) => url.slice(5, url.search(/[;,]/) < 0 ? undefined : url.search(/[;,]/));

/** Data URLs are decoded here: the page's security policy does not let fetch read them. */
async function fetchMedia(url: string): Promise<FetchedMedia | null> {
  try {
    if (/^data:/i.test(url)) {
      const bytes = dataUrlToBytes(url);
      const contentType = dataUrlType(url);
      return { ok: true, status: 200, body: new Blob([bytes as BlobPart], { type: contentType }), contentType };
    }
    // the policy lets no fetch read blob: addresses: the Blob comes from the module that made it
    if (url.startsWith('blob:')) {
      const blob = blobForObjectUrl(url);
      return blob ? { ok: true, status: 200, body: blob, contentType: blob.type } : null;
    }
    // the host's client or the download proxy (and the cache in a browser): cloud media allow no other origin
    if (/^https?:\/\//i.test(url)) {
      const body = await fetchRemoteMediaBlob(url);
      return { ok: true, status: 200, body, contentType: body.type };
    }
    const response = await fetch(url);
    const body = response.ok ? await response.blob() : new Blob([]);
    return { ok: response.ok, status: response.status, body, contentType: response.headers.get('content-type') ?? '' };
  } catch {
    return null;
  }
}

const dialogOptions = ({ title, defaultPath, filters, confirmOverwrite }: FileDialogOptions) => ({
  title,
  filters,
  ...(defaultPath === undefined ? {} : { defaultPath }),
  ...(confirmOverwrite === undefined ? {} : { confirmOverwrite }),
});

/** The shell's save panel: the chosen path, or null when cancelled. */
export async function showSaveDialog(options: FileDialogOptions): Promise<string | null> {
  const answer = await invoke<unknown>(serviceCommand('dialog', 'save'), { options: dialogOptions(options) });
  return typeof answer === 'string' ? answer : null;
}

function pickFile(accept: string): Promise<Blob | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => resolve(null), { once: true });
    input.click();
  });
}

function browserSaveFilePicker(): SaveFilePicker | null {
  const picker = (globalThis as { showSaveFilePicker?: SaveFilePicker }).showSaveFilePicker;
  return typeof picker === 'function' ? (options) => picker.call(globalThis, options) : null;
}

export function createProjectFileEnvironment(overrides: Partial<ProjectFileEnvironment> = {}): ProjectFileEnvironment {
  return {
    isDesktop: isDesktopShell,
    readProjectAsset,
    storeProjectAsset: async (projectId, assetId, bytes, mimeType) =>
      String(await storeProjectAsset(projectId, assetId, bytes, mimeType)),
    browserMedia: { get: getBrowserMediaBlob, put: putBrowserMedia, delete: deleteBrowserMedia },
    fetchMedia,
    saveDialogFolder: projectSaveDialogFolder,
    saveDialog: showSaveDialog,
    openDialog: async (options) => {
      const answer = await invoke<unknown>(serviceCommand('dialog', 'open'), {
        options: { ...dialogOptions(options), multiple: false, directory: false },
      });
      return typeof answer === 'string' ? answer : null;
    },
    // the shell writes through a hidden sibling and a rename: never a half-written file at the target
    writeTextFile: shellFiles.writeText,
    readFile: shellFiles.readBytes,
    showSaveFilePicker: browserSaveFilePicker(),
    download: downloadBlob,
    pickFile,
    ...overrides,
  };
}
