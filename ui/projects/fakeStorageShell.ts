// Test support: a fake shell with an in-memory file system, the storage commands and failure
// injection by path prefix. Imported by tests only.
import { createFakeShell, setShellBridge, type FakeShell } from '../shell';

export const APP_LOCAL_DATA = '/data/com.zelk.studio';
export const HOME = '/home/user';
export const DOWNLOADS = '/home/user/Downloads';

export interface FakeStorageShell {
  shell: FakeShell;
  files: Map<string, string | Uint8Array>;
  dirs: Set<string>;
  mtimes: Map<string, number>;
  /** Every operation on a path below a prefix fails with the text (a vanished or read-only disk). */
  failures: Map<string, string>;
  /** Answers of the folder dialog, first in first out. */
  dialogAnswers: unknown[];
  /** Pending writes of `write_project_file_atomic` are held while set (resolve them with `release`). */
  holdProjectWrites: boolean;
  release(): void;
  /** The absolute form of a path given to the file service. */
  absolute(path: string): string;
  text(path: string): string | undefined;
  commands(name: string): Array<Record<string, unknown>>;
  uninstall(): void;
}

const parentOf = (path: string) => path.slice(0, Math.max(1, path.lastIndexOf('/')));

const hasSnapshotArrays = (text: string) => {
  try {
    const value = JSON.parse(text) as Record<string, unknown>;
    return Array.isArray(value?.nodes) && Array.isArray(value?.edges);
  } catch {
    return false;
  }
};

export function installFakeStorageShell(startTime = 1_000): FakeStorageShell {
  const shell = createFakeShell();
  const files = new Map<string, string | Uint8Array>();
  const dirs = new Set<string>(['/', APP_LOCAL_DATA]);
  const mtimes = new Map<string, number>();
  const failures = new Map<string, string>();
  const dialogAnswers: unknown[] = [];
  let time = startTime;
  let held: Array<() => void> = [];

  const absolute = (path: string) => {
    const full = path.startsWith('/') ? path : `${APP_LOCAL_DATA}/${path}`;
    return full.length > 1 ? full.replace(/\/+$/, '') : full;
  };
  const check = (path: string) => {
    for (const [prefix, text] of failures) if (path === prefix || path.startsWith(`${prefix}/`)) throw text;
  };
  const pathArg = (args: Record<string, unknown>, key = 'path') => {
    const path = absolute(String(args[key]));
    check(path);
    return path;
  };
  const mkdirs = (path: string) => {
    for (let current = path; current.length > 1 && !dirs.has(current); current = parentOf(current)) dirs.add(current);
  };
  const write = (path: string, value: string | Uint8Array) => {
    if (!dirs.has(parentOf(path))) throw `failed to open file at path: ${path}: No such file or directory`;
    files.set(path, value);
    mtimes.set(path, (time += 10));
  };
  const read = (path: string) => {
    const value = files.get(path);
    if (value === undefined) throw `failed to open file at path: ${path}: No such file or directory`;
    return value;
  };

  shell.handle('plugin:fs|exists', (args) => {
    const path = pathArg(args);
    return files.has(path) || dirs.has(path);
  });
  shell.handle('plugin:fs|mkdir', (args) => mkdirs(pathArg(args)));
  shell.handle('plugin:fs|read_text_file', (args) => {
    const value = read(pathArg(args));
    return typeof value === 'string' ? value : new TextDecoder().decode(value);
  });
  shell.handle('plugin:fs|read_file', (args) => {
    const value = read(pathArg(args));
    return typeof value === 'string' ? new TextEncoder().encode(value) : value;
  });
  shell.handle('plugin:fs|write_text_file', (args) => write(pathArg(args), String(args.contents)));
  shell.handle('plugin:fs|write_file', (args) => write(pathArg(args), args.data as Uint8Array));
  shell.handle('plugin:fs|remove', (args) => {
    const path = pathArg(args);
    if (!files.has(path) && !dirs.has(path)) throw `failed to remove path: ${path}: not found`;
    for (const key of [...files.keys()]) if (key === path || key.startsWith(`${path}/`)) files.delete(key);
    for (const key of [...dirs]) if (key === path || key.startsWith(`${path}/`)) dirs.delete(key);
  });
  shell.handle('plugin:fs|stat', (args) => {
    const path = pathArg(args);
    if (!files.has(path) && !dirs.has(path)) throw `failed to get metadata of path: ${path}`;
    const value = files.get(path);
    const size =
      value === undefined ? 0 : typeof value === 'string' ? new TextEncoder().encode(value).length : value.length;
    return { isFile: files.has(path), isDirectory: dirs.has(path), size, mtime: mtimes.get(path) ?? 0 };
  });
  shell.handle('plugin:fs|copy_file', (args) => {
    const from = pathArg(args, 'fromPath');
    const to = pathArg(args, 'toPath');
    write(to, read(from));
  });
  shell.handle('plugin:path|resolve_directory', (args) =>
    args.directory === 'Download' ? `${DOWNLOADS}/` : args.directory === 'Home' ? HOME : `${APP_LOCAL_DATA}/`,
  );
  shell.handle('plugin:dialog|open', () => (dialogAnswers.length ? dialogAnswers.shift() : null));
  shell.handle('authorize_path', (args) => void pathArg(args));
  shell.handle('verify_writable_directory', (args) => {
    const path = pathArg(args);
    mkdirs(path);
  });
  const writeProjectFile = async (args: Record<string, unknown>, content: string) => {
    const path = pathArg(args);
    if (!hasSnapshotArrays(content)) throw '工程快照缺少有效的节点或连线数据';
    if (fake.holdProjectWrites) await new Promise<void>((resolve) => held.push(resolve));
    check(path);
    // like the host: a missing project folder is made for a valid text
    mkdirs(parentOf(path));
    const previous = files.get(path);
    if (typeof previous === 'string' && hasSnapshotArrays(previous)) write(`${path}.bak`, previous);
    write(path, content);
  };
  shell.handle('write_project_file_atomic', (args) => writeProjectFile(args, String(args.content)));
  // the host lays the compact text out as the file's two-space text
  shell.handle('write_project_file_compact', (args) =>
    writeProjectFile(args, JSON.stringify(JSON.parse(String(args.content)), null, 2)),
  );

  const fake: FakeStorageShell = {
    shell,
    files,
    dirs,
    mtimes,
    failures,
    dialogAnswers,
    holdProjectWrites: false,
    release() {
      const pending = held;
      held = [];
      for (const resolve of pending) resolve();
    },
    absolute,
    text: (path) => {
      const value = files.get(absolute(path));
      return typeof value === 'string' ? value : undefined;
    },
    commands: (name) => shell.calls.filter((call) => call.command === name).map((call) => call.args),
    uninstall: () => setShellBridge(null),
  };
  setShellBridge(shell);
  return fake;
}

/** Lets every pending promise callback run (the fake answers asynchronously). */
export async function flushAsync(rounds = 20): Promise<void> {
  for (let index = 0; index < rounds; index += 1) await Promise.resolve();
}
