import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { APP_LOCAL_DATA, HOME, installFakeStorageShell, type FakeStorageShell } from './fakeStorageShell';
import {
  collectUnsavedMediaRefs,
  exportPortableProjectFolder,
  importPortableProjectFolder,
  joinStoragePath,
  openPortableProjectFolder,
  parseInspectionSnapshot,
  unsavedMediaName,
  withPortableFolderExtension,
} from './portableFolders';
import { resetStorageLocationForTests } from './storageLocation';

const PNG_DATA_URL =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const SVG_DATA_URL = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg"><circle r="4"/></svg>')}`;

describe('media a portable folder cannot carry', () => {
  it.each([
    { ref: 'zelk-asset://pack/asset_12.png', name: 'asset_12.png' },
    { ref: 'zelk-asset://pack/', name: 'zelk-asset://pack/' },
    { ref: 'https://cdn.example.com/out/clip.mp4?sig=abc', name: 'clip.mp4' },
    { ref: 'browser-media://m-1-photo.png', name: 'm-1-photo.png' },
    { ref: 'blob:zelk://localhost/6f1c', name: '6f1c' },
    { ref: 'file:///home/u/a.png', name: 'a.png' },
    { ref: PNG_DATA_URL, name: 'data:image/png' },
    { ref: SVG_DATA_URL, name: 'data:image/svg+xml' },
    { ref: 'DATA:Audio/wav;base64,UklGRg==', name: 'DATA:Audio/wav' },
  ])('$ref is refused and named "$name"', ({ ref, name }) => {
    expect(collectUnsavedMediaRefs({ nodes: [{ content: ref }] })).toEqual([ref]);
    expect(unsavedMediaName(ref)).toBe(name);
  });

  it.each([
    'assets/images/a.png',
    '/home/u/Pictures/a.png',
    'C:\\media\\a.mp4',
    'https://example.com/docs/page',
    'https://example.com/a.aac',
    'Blob:zelk://localhost/1',
    ' browser-media://padded',
    'data:text/plain,hello',
  ])('%s passes', (ref) => {
    expect(collectUnsavedMediaRefs({ nodes: [{ content: ref }] })).toEqual([]);
  });

  it('walks the snapshot depth first, each reference once, keys not looked at', () => {
    const snapshot = {
      nodes: [
        { id: 'a', content: 'browser-media://first', doodle: { layers: [{ src: PNG_DATA_URL }] } },
        { id: 'b', content: 'browser-media://first' },
      ],
      edges: [],
      modelPreferences: { 'blob:key': 'kept' },
      historyItems: [{ url: 'https://cdn.example.com/h.webp' }],
      viewport: { zoom: 1, centerX: 0, centerY: 0 },
    };
    expect(collectUnsavedMediaRefs(snapshot)).toEqual([
      'browser-media://first',
      PNG_DATA_URL,
      'https://cdn.example.com/h.webp',
    ]);
  });

  it('cuts a long name to 80 characters without splitting one', () => {
    const name = unsavedMediaName(`zelk-asset://${'图'.repeat(70)}${'😀'.repeat(20)}.png`);
    expect(Array.from(name)).toHaveLength(80);
    expect(name.endsWith('😀')).toBe(true);
  });
});

describe('portable folder paths', () => {
  it.each([
    ['/out/Demo', '/out/Demo.zelkproject'],
    ['/out/Demo.zelkproject', '/out/Demo.zelkproject'],
    ['/out/Demo.ZELKPROJECT', '/out/Demo.ZELKPROJECT'],
    ['/out/Demo.zelk', '/out/Demo.zelk.zelkproject'],
  ])('withPortableFolderExtension(%s) is %s', (path, expected) => {
    expect(withPortableFolderExtension(path)).toBe(expected);
  });

  it.each([
    ['/data/workspace', '/data/workspace/p1'],
    ['/data/workspace/', '/data/workspace/p1'],
    ['D:\\Zelk\\', 'D:\\Zelk/p1'],
    ['/mnt/disk/\\/', '/mnt/disk/p1'],
  ])('joinStoragePath(%s) gives %s', (base, expected) => {
    expect(joinStoragePath(base, 'p1')).toBe(expected);
  });

  it.each(['{"nodes":[', '', 'undefined'])('a snapshot text %j is reported broken', (snapshotJson) => {
    expect(() => parseInspectionSnapshot({ snapshotJson })).toThrow('便携工程的 project.json 已损坏');
  });

  it('a readable snapshot text is normalised', () => {
    const snapshot = parseInspectionSnapshot({ snapshotJson: '{"nodes":[{"id":"a"},null],"edges":"x"}' });
    expect(snapshot).toEqual({
      nodes: [{ id: 'a' }],
      edges: [],
      historyItems: [],
      viewport: { zoom: 1, centerX: 0, centerY: 0 },
    });
  });
});

describe('the portable folder commands', () => {
  let fake: FakeStorageShell;
  let saveAnswers: unknown[];
  const inspection = (snapshot: unknown, assetCount = 2) => ({
    projectName: 'Trip',
    snapshotJson: JSON.stringify(snapshot),
    assetCount,
    totalAssetBytes: 300,
  });

  beforeEach(() => {
    resetStorageLocationForTests();
    setClock(createManualClock(Date.UTC(2026, 0, 2, 3, 4, 5, 67)));
    fake = installFakeStorageShell();
    saveAnswers = [];
    fake.shell.handle('plugin:dialog|save', () => (saveAnswers.length ? saveAnswers.shift() : null));
    fake.shell.handle('export_portable_project_folder', () => inspection({ nodes: [], edges: [] }));
    fake.shell.handle('inspect_portable_project_folder', () =>
      inspection({ nodes: [{ id: 'n1', content: 'assets/images/a.png' }], edges: [] }),
    );
    fake.shell.handle('import_portable_project_folder', () =>
      inspection({ nodes: [{ id: 'from-import' }], edges: [] }),
    );
  });
  afterEach(() => {
    fake.uninstall();
    setClock(null);
  });

  const dialogCalls = () => fake.shell.calls.filter((call) => call.command.startsWith('plugin:dialog|'));

  it('exports the saved project to the chosen folder, the extension appended', async () => {
    saveAnswers.push('/out/Demo');
    const snapshot = { nodes: [{ id: 'n1', content: 'assets/images/a.png' }], edges: [] };
    await expect(exportPortableProjectFolder('p1', ' Trip: day/1 ', snapshot)).resolves.toBe(true);
    expect(dialogCalls()[0].args).toEqual({
      options: {
        title: '保存大型便携工程文件夹',
        // no save folder chosen: the panel opens at home
        defaultPath: `${HOME}/Trip- day-1.zelkproject`,
        filters: [{ name: 'ZelkAI 便携工程文件夹', extensions: ['zelkproject'] }],
        // the export refuses an existing name: the panel must not offer to replace it
        confirmOverwrite: false,
      },
    });
    const [args] = fake.commands('export_portable_project_folder');
    expect(args).toEqual({
      sourceProjectDir: `${APP_LOCAL_DATA}/workspace/p1`,
      targetPath: '/out/Demo.zelkproject',
      projectName: 'Trip- day-1',
      createdAt: '2026-01-02T03:04:05.067Z',
      snapshotJson: expect.any(String),
    });
    expect(JSON.parse(String(args.snapshotJson))).toEqual({
      nodes: [{ id: 'n1', content: 'assets/images/a.png' }],
      edges: [],
      historyItems: [],
      viewport: { zoom: 1, centerX: 0, centerY: 0 },
    });
  });

  it('a cancelled save panel runs no command', async () => {
    await expect(exportPortableProjectFolder('p1', 'Trip', { nodes: [], edges: [] })).resolves.toBe(false);
    expect(fake.commands('export_portable_project_folder')).toEqual([]);
  });

  it('unsaved media refuse the export before any panel opens', async () => {
    const snapshot = {
      nodes: [
        { id: 'n1', content: 'assets/a.png' },
        { id: 'n2', content: PNG_DATA_URL },
      ],
      edges: [],
    };
    await expect(exportPortableProjectFolder('p1', 'Trip', snapshot)).rejects.toThrow(
      '素材“data:image/png”尚未保存到当前工程，请先导入本地后再制作便携工程。',
    );
    expect(dialogCalls()).toEqual([]);
  });

  it('opens a folder by its inspection and imports it with the answer of the import', async () => {
    fake.dialogAnswers.push('/in/Trip.zelkproject');
    const selection = await openPortableProjectFolder();
    expect(dialogCalls()[0].args).toEqual({
      options: { directory: true, multiple: false, defaultPath: undefined, title: '打开 ZelkAI 便携工程文件夹' },
    });
    expect(fake.commands('inspect_portable_project_folder')).toEqual([{ sourcePath: '/in/Trip.zelkproject' }]);
    expect(selection).toMatchObject({
      sourcePath: '/in/Trip.zelkproject',
      projectName: 'Trip',
      assetCount: 2,
      totalAssetBytes: 300,
      snapshot: { nodes: [{ id: 'n1', content: 'assets/images/a.png' }] },
    });
    const snapshot = await importPortableProjectFolder(selection!, 'project-9');
    expect(fake.commands('import_portable_project_folder')).toEqual([
      { sourcePath: '/in/Trip.zelkproject', targetProjectDir: `${APP_LOCAL_DATA}/workspace/project-9` },
    ]);
    expect(snapshot.nodes).toEqual([{ id: 'from-import' }]);
  });

  it.each([null, ['/a.zelkproject', '/b.zelkproject']])('a panel answering %j opens nothing', async (answer) => {
    fake.dialogAnswers.push(answer);
    await expect(openPortableProjectFolder()).resolves.toBeNull();
    expect(fake.commands('inspect_portable_project_folder')).toEqual([]);
  });

  it('outside the desktop shell every function refuses before a panel opens', async () => {
    fake.uninstall();
    const selection = {
      sourcePath: '/in/x',
      projectName: 'x',
      snapshot: parseInspectionSnapshot({ snapshotJson: '{}' }),
      assetCount: 0,
      totalAssetBytes: 0,
    };
    for (const run of [
      () => exportPortableProjectFolder('p1', 'Trip', { nodes: [], edges: [] }),
      () => openPortableProjectFolder(),
      () => importPortableProjectFolder(selection, 'p2'),
    ]) {
      await expect(run()).rejects.toThrow('大型便携工程文件夹仅在桌面客户端中可用');
    }
    expect(fake.shell.calls).toEqual([]);
  });
});
