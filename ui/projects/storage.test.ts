import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setShellBridge } from '../shell';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { scopedStorageKey } from '../foundation/storage';
import { APP_LOCAL_DATA, DOWNLOADS, installFakeStorageShell, type FakeStorageShell } from './fakeStorageShell';
import { normalizeExportName, pickFreeExportPath, writeExportFile, ensureMediaExportFolder } from './exportFolder';
import {
  deleteProjectFolder,
  readProjectAsset,
  readProjectSnapshotFile,
  readWorkspaceMeta,
  resolveProjectAssetUrl,
  storeProjectAsset,
  writeProjectSnapshotFile,
} from './projectFiles';
import { createEmptyProjectSnapshot } from './snapshot';
import {
  authorizeSavePath,
  chooseSaveFolder,
  getSaveFolderFallback,
  getSavePath,
  getStorageMode,
  getStorageTargetInfo,
  initFileStorage,
  resetStorageLocationForTests,
  resolveProjectDirectory,
  setSavePath,
} from './storageLocation';
import { dataUrlMediaType, isProjectFolderId, isUsableFolderPath, normalizeProjectAssetPath } from './storagePaths';
import { readStoredProjectData, readStoredProjectList } from './storedProjects';

const SAVE = '/media/disk/Zelk';
const snapshotText = (nodes: unknown[] = []) => JSON.stringify({ ...createEmptyProjectSnapshot(), nodes }, null, 2);

let fake: FakeStorageShell;
let modes: string[];
const onMode = (event: Event) => modes.push((event as CustomEvent<{ mode: string }>).detail.mode);

beforeEach(() => {
  localStorage.clear();
  resetStorageLocationForTests();
  fake = installFakeStorageShell();
  modes = [];
  window.addEventListener('zelk-ai-studio:save-mode-changed', onMode);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  window.removeEventListener('zelk-ai-studio:save-mode-changed', onMode);
  fake.uninstall();
  vi.restoreAllMocks();
});

const storeSavePath = (path: string) => localStorage.setItem(scopedStorageKey(SCOPED_KEYS.savePath), path);

describe('path rules', () => {
  it.each([
    ['', false],
    ['   ', false],
    ['/', false],
    ['///', false],
    ['C:', false],
    ['d:/', false],
    [null, false],
    ['/home/user/Zelk', true],
    [' /home/x ', true],
  ])('isUsableFolderPath(%j) is %s', (path, usable) => {
    expect(isUsableFolderPath(path)).toBe(usable);
  });

  it.each([
    ['', false],
    ['.', false],
    ['..', false],
    ['a/b', false],
    ['a\\b', false],
    ['1', true],
    ['project-1700000000000', true],
  ])('isProjectFolderId(%j) is %s', (id, ok) => {
    expect(isProjectFolderId(id)).toBe(ok);
  });

  it.each([
    ['/assets/images/a.png/', 'assets/images/a.png'],
    ['images/a.png', null],
    ['assets/../x', null],
    ['assets/images/..\\..\\x', null],
  ])('normalizeProjectAssetPath(%j)', (path, result) => {
    expect(normalizeProjectAssetPath(path)).toBe(result);
  });

  it.each([
    ['data:image/jpeg;base64,AAAA', 'image/jpeg', 'jpg'],
    ['data:,AAAA', 'image/png', 'png'],
    ['data:audio/mpeg;name=a.mp3;base64,AAAA', 'audio/mpeg', 'mp3'],
    ['data:application/pdf;base64,AAAA', 'application/pdf', 'bin'],
  ])('dataUrlMediaType(%s)', (url, mime, ext) => {
    expect(dataUrlMediaType(url)).toEqual({ mime, ext });
  });
});

describe('storage location', () => {
  it('starts in local mode without a usable save folder, announcing it once', async () => {
    storeSavePath('/');
    await initFileStorage();
    expect(await getStorageTargetInfo()).toEqual({
      mode: 'local',
      rootPath: 'workspace',
      absoluteBasePath: `${APP_LOCAL_DATA}/workspace`,
    });
    expect(modes).toEqual(['local']);
    expect(getSaveFolderFallback()).toBeNull();
  });

  it('falls back to local mode when the save folder grant fails at start', async () => {
    storeSavePath(`${SAVE}///`);
    expect(getSavePath()).toBe(SAVE);
    fake.failures.set(SAVE, 'forbidden path: /media/disk/Zelk');
    await initFileStorage();
    expect(getStorageMode()).toBe('local');
    expect(modes).toEqual(['local']);
    expect(getSaveFolderFallback()).toEqual({ savePath: SAVE, reason: 'forbidden path: /media/disk/Zelk' });
    expect(console.warn).toHaveBeenCalledWith('Falling back to app-local storage:', 'forbidden path: /media/disk/Zelk');
  });

  it('shares one grant between overlapping calls and skips a granted folder', async () => {
    storeSavePath(SAVE);
    await Promise.all([authorizeSavePath(), authorizeSavePath()]);
    await authorizeSavePath();
    expect(fake.commands('authorize_path')).toEqual([{ path: SAVE }]);
  });

  it('answers the project folder without waiting, local workspace first before a target exists', async () => {
    storeSavePath(SAVE);
    expect(resolveProjectDirectory('p')).toBe(`${SAVE}/p`);
    await initFileStorage();
    expect(resolveProjectDirectory('p')).toBe(`${SAVE}/p`);
    setSavePath(SAVE);
    expect(resolveProjectDirectory('p')).toBe(`${APP_LOCAL_DATA}/workspace/p`);
  });

  it('chooses a save folder through the dialog and always announces disk', async () => {
    await initFileStorage();
    fake.dialogAnswers.push('/media/other/');
    expect(await chooseSaveFolder()).toBe('/media/other');
    expect(fake.commands('plugin:dialog|open')[0]).toMatchObject({
      options: { directory: true, multiple: false, defaultPath: DOWNLOADS, title: '选择 Zelk AI Studio 工作目录' },
    });
    expect(modes).toEqual(['local', 'disk']);
    expect(getSavePath()).toBe('/media/other');
  });

  it('leaves everything unchanged when the probe of the chosen folder fails', async () => {
    await initFileStorage();
    fake.failures.set('/media/ro', '目录不可写：Read-only file system (os error 30)');
    fake.dialogAnswers.push('/media/ro');
    await expect(chooseSaveFolder()).rejects.toBe('目录不可写：Read-only file system (os error 30)');
    expect(getSavePath()).toBeNull();
    expect(getStorageMode()).toBe('local');
    fake.dialogAnswers.push('/');
    await expect(chooseSaveFolder()).rejects.toThrow('不能选择系统根目录，请选择一个普通文件夹');
  });

  it('behaves as a browser page without the shell', async () => {
    setShellBridge(null);
    await initFileStorage();
    expect(getStorageMode()).toBe('local');
    expect(resolveProjectDirectory('1')).toBeNull();
    expect(await chooseSaveFolder()).toBeNull();
    expect(await ensureMediaExportFolder()).toBeNull();
    expect(await readWorkspaceMeta()).toBeNull();
    expect(await readProjectSnapshotFile('1')).toBeNull();
    await expect(getStorageTargetInfo()).rejects.toThrow();
    await expect(writeProjectSnapshotFile('1', createEmptyProjectSnapshot())).rejects.toThrow(
      'File system storage is not active',
    );
    await expect(writeExportFile('a.png', new Uint8Array())).rejects.toThrow('桌面文件导出仅在客户端中可用');
    expect(resolveProjectAssetUrl('1', 'assets/images/a.png')).toBe('assets/images/a.png');
  });
});

describe('project snapshot files', () => {
  const base = `${APP_LOCAL_DATA}/workspace/1`;

  it('writes through the atomic command, granting each base once per run', async () => {
    await writeProjectSnapshotFile('1', createEmptyProjectSnapshot());
    const later = fake.shell.calls.length;
    await writeProjectSnapshotFile('1', createEmptyProjectSnapshot());
    // the command makes the missing project folder itself: a later save is one round trip
    expect(fake.shell.calls.slice(later).map((call) => call.command)).toEqual(['write_project_file_compact']);
    expect(fake.commands('authorize_path')).toEqual([{ path: `${APP_LOCAL_DATA}/workspace` }]);
    expect(fake.commands('write_project_file_compact')[0].path).toBe(`${base}/project.json`);
    expect(fake.text(`${base}/project.json`)).toBe(JSON.stringify(createEmptyProjectSnapshot(), null, 2));
    expect(fake.text(`${base}/project.json.bak`)).toBeDefined();
  });

  it.each([
    ['primary good', snapshotText([{ id: 'new' }]), snapshotText([{ id: 'old' }]), 'new', false],
    ['primary cut off', '{"nodes":[', snapshotText([{ id: 'old' }]), 'old', true],
    ['primary without edges', '{"nodes":[]}', snapshotText([{ id: 'old' }]), 'old', true],
    ['only the backup', undefined, snapshotText([{ id: 'old' }]), 'old', true],
  ])('%s', async (_label, primary, backup, id, warned) => {
    fake.dirs.add(base);
    if (primary !== undefined) fake.files.set(`${base}/project.json`, primary);
    if (backup !== undefined) fake.files.set(`${base}/project.json.bak`, backup);
    const snapshot = (await readProjectSnapshotFile('1')) as { nodes: Array<{ id: string }> };
    expect(snapshot.nodes[0].id).toBe(id);
    expect(
      vi.mocked(console.warn).mock.calls.some((call) => call[0] === 'Recovered project 1 from project.json.bak'),
    ).toBe(warned);
  });

  it('gives null for a missing project and for a project id that names no folder', async () => {
    expect(await readProjectSnapshotFile('1')).toBeNull();
    expect(await readProjectSnapshotFile('../x')).toBeNull();
    await expect(writeProjectSnapshotFile('', createEmptyProjectSnapshot())).rejects.toThrow();
    await deleteProjectFolder('');
    expect(fake.commands('plugin:fs|remove')).toEqual([]);
  });

  it('does not leave the save folder for broken content, but does for an I/O failure', async () => {
    storeSavePath(SAVE);
    fake.dirs.add(`${SAVE}/1`);
    fake.files.set(`${SAVE}/1/project.json`, 'garbage');
    fake.files.set(`${SAVE}/1/project.json.bak`, 'garbage');
    fake.files.set(`${SAVE}/_zelk_studio_meta.json`, '{not json');
    expect(await readProjectSnapshotFile('1')).toBeNull();
    expect(await readWorkspaceMeta()).toBeNull();
    expect(getStorageMode()).toBe('disk');

    fake.failures.set(`${SAVE}/1`, 'failed to open file: Input/output error');
    await writeProjectSnapshotFile('1', createEmptyProjectSnapshot());
    expect(getStorageMode()).toBe('local');
    expect(modes).toEqual(['disk', 'local']);
    expect(fake.text(`${APP_LOCAL_DATA}/workspace/1/project.json`)).toBeDefined();
    expect(getSaveFolderFallback()).toEqual({ savePath: SAVE, reason: 'failed to open file: Input/output error' });
  });

  it('never repeats a failed removal in the other place', async () => {
    storeSavePath(SAVE);
    fake.dirs.add(`${SAVE}/p`);
    fake.dirs.add(`${APP_LOCAL_DATA}/workspace/p`);
    fake.failures.set(`${SAVE}/p`, 'Permission denied');
    await expect(deleteProjectFolder('p')).rejects.toBe('Permission denied');
    expect(fake.dirs.has(`${APP_LOCAL_DATA}/workspace/p`)).toBe(true);
    expect(getStorageMode()).toBe('disk');
  });
});

describe('project media', () => {
  it.each([
    [new Uint8Array([1]), 'image/jpeg', 'assets/images/a.jpg'],
    [new Uint8Array([1]), 'audio/x-m4a', 'assets/audio/a.m4a'],
    [new Uint8Array([1]), undefined, 'assets/audio/a.bin'],
    [new Uint8Array([1]), 'application/pdf', 'assets/audio/a.bin'],
    ['data:image/jpeg;base64,AQI=', 'video/mp4', 'assets/images/a.jpg'],
    ['data:audio/mpeg;codecs=mp3;base64,AQI=', undefined, 'assets/audio/a.mp3'],
  ])('stores %s of %s at %s', async (value, mime, path) => {
    expect(await storeProjectAsset('1', 'a', value, mime)).toBe(path);
    expect(await readProjectAsset('1', `/${path}/`)).toEqual(
      value instanceof Uint8Array ? value : new Uint8Array([1, 2]),
    );
  });

  it('passes references through and refuses what could leave the project folder', async () => {
    expect(await storeProjectAsset('1', 'a', 'https://x/y.png')).toBe('https://x/y.png');
    expect(await storeProjectAsset('1', 'a', 'assets/videos/x.mp4')).toBe('assets/videos/x.mp4');
    await expect(storeProjectAsset('1', '../a', new Uint8Array([1]))).rejects.toThrow();
    await expect(storeProjectAsset('1', 'a', 'data:image/png;base64,!!!')).rejects.toThrow();
    await expect(readProjectAsset('1', 'assets/../x')).rejects.toThrow('不是有效的项目素材路径');
    await expect(readProjectAsset('..', 'assets/images/a.png')).rejects.toThrow('不是有效的项目素材路径');
    expect(fake.commands('plugin:fs|write_file')).toEqual([]);
  });

  it('answers a missing medium without leaving the save folder', async () => {
    storeSavePath(SAVE);
    await expect(readProjectAsset('1', 'assets/images/gone.png')).rejects.toThrow('项目素材文件不存在');
    expect(getStorageMode()).toBe('disk');
  });

  it('resolves display addresses of project media only', async () => {
    await initFileStorage();
    expect(resolveProjectAssetUrl('1', 'assets/images/a.png')).toBe(
      `asset://localhost/${encodeURIComponent(`${APP_LOCAL_DATA}/workspace/1/assets/images/a.png`)}`,
    );
    for (const reference of ['data:image/png;base64,AA', 'https://x/a.png', 'browser-media://x', '', 'assets/../x']) {
      expect(resolveProjectAssetUrl('1', reference)).toBe(reference);
    }
  });
});

describe('media export', () => {
  it.each([
    ['shots/b.png', ['shots/b.png', 'shots/b-2.png'], 'shots/b-3.png'],
    ['x.tar.gz', ['x.tar.gz'], 'x.tar-2.gz'],
    ['notes', ['notes'], 'notes-2'],
    ['clip.mp4', [], 'clip.mp4'],
  ])('%s beside %j becomes %s', async (name, existing, chosen) => {
    const taken = new Set(existing.map((entry) => `/out/${entry}`));
    expect(await pickFreeExportPath('/out', name, async (path) => taken.has(path))).toBe(`/out/${chosen}`);
  });

  it.each([
    ['a/b.png/', 'a/b.png'],
    ['../b.png', null],
    ['a/../../b.png', null],
    ['/etc/b.png', null],
    ['C:/b.png', null],
    ['a\\b.png', null],
  ])('normalizeExportName(%j)', (name, result) => {
    expect(normalizeExportName(name)).toBe(result);
  });

  it('exports into the save folder’s Exports, or ZelkAI Studio in Downloads, without replacing files', async () => {
    expect(await writeExportFile('a.png', new Uint8Array([1]))).toBe(`${DOWNLOADS}/ZelkAI Studio/a.png`);
    expect(await writeExportFile('a.png', new Uint8Array([2]))).toBe(`${DOWNLOADS}/ZelkAI Studio/a-2.png`);
    storeSavePath(SAVE);
    expect(await writeExportFile('sub/a.png', new Uint8Array([1]))).toBe(`${SAVE}/Exports/sub/a.png`);
    // The host grants the app's own folder in Downloads, never Downloads itself.
    expect(new Set(fake.commands('authorize_path').map((args) => args.path))).toEqual(
      new Set([`${DOWNLOADS}/ZelkAI Studio`, SAVE]),
    );
    await expect(writeExportFile('../a.png', new Uint8Array([1]))).rejects.toThrow();
  });
});

describe('stored workspace readers', () => {
  it.each([
    ['null', [{ id: '1', name: 'untitled' }]],
    ['{"id":"1"}', [{ id: '1', name: 'untitled' }]],
    ['not json', [{ id: '1', name: 'untitled' }]],
    ['[]', []],
    ['[null,{"id":"2","name":"b"}]', [{ id: '2', name: 'b' }]],
  ])('project list stored as %s', (text, list) => {
    localStorage.setItem(scopedStorageKey(SCOPED_KEYS.projects), text);
    expect(readStoredProjectList()).toEqual(list);
  });

  it('keeps the fallback map for unreadable data and the other entries beside a null one', () => {
    const fallback = { x: createEmptyProjectSnapshot() };
    for (const text of ['null', '[]', '{bad']) {
      localStorage.setItem(scopedStorageKey(SCOPED_KEYS.projectData), text);
      expect(readStoredProjectData(fallback)).toBe(fallback);
    }
    localStorage.setItem(scopedStorageKey(SCOPED_KEYS.projectData), '{"a":null,"b":{"nodes":[]}}');
    expect(Object.keys(readStoredProjectData())).toEqual(['b']);
  });
});
