// The shell's file, path and dialog services as project storage uses them. Paths are absolute or
// relative to the app-local data folder (the local workspace passes relative ones).
import { invoke, serviceCommand } from '../shell';

const fsCommand = (name: string) => serviceCommand('fs', name);

export interface FileStat {
  isFile: boolean;
  isDirectory: boolean;
  size: number;
  /** ms since the epoch */
  mtime: number;
}

export const shellFiles = {
  exists: (path: string) => invoke<boolean>(fsCommand('exists'), { path }).then(Boolean),
  mkdirAll: (path: string) => invoke<null>(fsCommand('mkdir'), { path, recursive: true }).then(() => undefined),
  readText: (path: string) => invoke<string>(fsCommand('read_text_file'), { path }),
  writeText: (path: string, contents: string) =>
    invoke<null>(fsCommand('write_text_file'), { path, contents }).then(() => undefined),
  readBytes: async (path: string): Promise<Uint8Array> => {
    const value = await invoke<unknown>(fsCommand('read_file'), { path });
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (Array.isArray(value)) return Uint8Array.from(value as number[]);
    throw new Error(`unexpected answer of read_file for ${path}`);
  },
  writeBytes: (path: string, data: Uint8Array) =>
    invoke<null>(fsCommand('write_file'), { path, data }).then(() => undefined),
  removeAll: (path: string) => invoke<null>(fsCommand('remove'), { path, recursive: true }).then(() => undefined),
  stat: (path: string) => invoke<FileStat>(fsCommand('stat'), { path }),
  copyFile: (fromPath: string, toPath: string) =>
    invoke<null>(fsCommand('copy_file'), { fromPath, toPath }).then(() => undefined),
};

export const shellPaths = {
  appLocalData: () => invoke<string>(serviceCommand('path', 'resolve_directory'), { directory: 'AppLocalData' }),
  downloads: () => invoke<string>(serviceCommand('path', 'resolve_directory'), { directory: 'Download' }),
  home: () => invoke<string>(serviceCommand('path', 'resolve_directory'), { directory: 'Home' }),
};

export interface FolderDialogOptions {
  defaultPath?: string;
  title: string;
}

/** The folder pick: one folder, or null when nothing (or not one path) was chosen. */
export async function pickFolder(options: FolderDialogOptions): Promise<string | null> {
  const answer = await invoke<unknown>(serviceCommand('dialog', 'open'), {
    options: { directory: true, multiple: false, defaultPath: options.defaultPath, title: options.title },
  });
  return typeof answer === 'string' ? answer : null;
}
