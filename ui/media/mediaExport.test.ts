import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { DOWNLOADS, installFakeStorageShell } from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import {
  MediaExportCancelledError,
  exportMediaFiles,
  exportMimeType,
  sanitizeExportFileName,
  type MediaExportItem,
} from './mediaExport';

const item = (fileName: string, content = 'data:image/png;base64,AQI='): MediaExportItem => ({
  content,
  fileName,
  projectId: 'p1',
});

it.each([
  ['a/b\\c:d*e?f"g<h>i|j.png', 'a_b_c_d_e_f_g_h_i_j.png'],
  ['  two   words\t.png ', 'two words .png'],
  ['   ', 'ZelkAI-导出'],
  ['', 'ZelkAI-导出'],
])('sanitizeExportFileName(%j) is %j', (name, expected) => {
  expect(sanitizeExportFileName(name)).toBe(expected);
});

it.each([
  ['a.png', 'Image/JPEG; q=1', 'image/jpeg'],
  ['a.MP4', 'application/octet-stream', 'video/mp4'],
  ['a.webm', 'binary/octet-stream', 'video/webm'],
  ['a.mp3', '', 'audio/mpeg'],
  ['a.wav', undefined, 'audio/wav'],
  ['a.jpeg', undefined, 'image/jpeg'],
  ['a.gif', undefined, 'image/gif'],
  ['a.webp', undefined, 'image/webp'],
  ['a.mov', undefined, 'image/png'],
  ['noext', undefined, 'image/png'],
])('the export type of %j given %j is %s', (fileName, mimeType, expected) => {
  expect(exportMimeType({ fileName, mimeType })).toBe(expected);
});

describe('export in a browser', () => {
  let clock: ReturnType<typeof createManualClock>;
  const written = new Map<string, Blob>();
  const folderHandle = (prefix: string) => ({
    getDirectoryHandle: vi.fn(async (name: string) => folderHandle(`${prefix}${name}/`)),
    getFileHandle: vi.fn(async (name: string) => ({
      createWritable: async () => ({
        write: async (blob: Blob) => void written.set(`${prefix}${name}`, blob),
        close: async () => {},
        abort: async () => {},
      }),
    })),
  });
  beforeEach(() => {
    clock = createManualClock(0);
    setClock(clock);
    written.clear();
    URL.createObjectURL = () => 'blob:zelk://localhost/d';
    URL.revokeObjectURL = () => {};
  });
  afterEach(() => {
    setClock(null);
    vi.unstubAllGlobals();
  });

  it('writes several items into a picked sub-folder, with "_2" for a repeated name', async () => {
    vi.stubGlobal('showDirectoryPicker', async () => folderHandle(''));
    const onProgress = vi.fn();
    const running = exportMediaFiles([item('a.png'), item(''), item('a.png'), item('b.mp4')], 'my/set', { onProgress });
    await vi.waitFor(() => expect(written.size).toBe(1));
    clock.advance(120);
    await vi.waitFor(() => expect(written.size).toBe(2));
    clock.advance(120);
    const result = await running;
    expect(result).toEqual({ savedPaths: ['a.png', 'a_2.png', 'b.mp4'], failures: [], delivery: 'file-system' });
    expect([...written.keys()]).toEqual(['my_set/a.png', 'my_set/a_2.png', 'my_set/b.mp4']);
    expect(written.get('my_set/b.mp4')!.type).toBe('video/mp4');
    expect(onProgress.mock.calls.filter(([p]) => p.itemIndex === 0).map(([p]) => p.phase)).toEqual([
      'preparing',
      'saving',
      'complete',
    ]);
    expect(onProgress.mock.calls[2][0]).toMatchObject({
      phase: 'complete',
      itemCount: 3,
      loadedBytes: 2,
      totalBytes: 2,
    });
  });

  it('offers one item to the save picker and fails with the cancel error when it is dismissed', async () => {
    const picker = vi.fn(async () => folderHandle('').getFileHandle('x'));
    vi.stubGlobal('showSaveFilePicker', picker);
    expect((await exportMediaFiles([{ ...item('clip.MP4'), mimeType: 'binary/octet-stream' }])).delivery).toBe(
      'file-system',
    );
    expect(picker).toHaveBeenCalledWith({
      suggestedName: 'clip.MP4',
      types: [{ description: 'ZelkAI 媒体文件', accept: { 'video/mp4': ['.mp4'] } }],
    });
    picker.mockRejectedValueOnce(new DOMException('dismissed', 'AbortError'));
    const cancelled = exportMediaFiles([item('a.png')]);
    await expect(cancelled).rejects.toBeInstanceOf(MediaExportCancelledError);
    await expect(cancelled).rejects.toMatchObject({ name: 'MediaExportCancelledError', message: '已取消保存' });
  });

  it('downloads 120 ms apart without a live activation; a failing item becomes an entry', async () => {
    const folderPicker = vi.fn();
    vi.stubGlobal('showDirectoryPicker', folderPicker);
    vi.stubGlobal('navigator', { userActivation: { isActive: false } });
    const clicks: Array<[number, string, string]> = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push([clock.now(), this.download, this.rel]);
    });
    const running = exportMediaFiles([item('a.png'), item('..'), item('b.png', 'data:broken'), item('c.png')]);
    // each item waits for the gap on the manual clock
    for (let step = 0; step < 4; step += 1) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      clock.advance(120);
    }
    const result = await running;
    expect(folderPicker).not.toHaveBeenCalled();
    expect(result).toEqual({
      savedPaths: ['a.png', 'c.png'],
      failures: [
        { fileName: '..', message: '导出文件名称无效' },
        { fileName: 'b.png', message: '无效的图片数据' },
      ],
      delivery: 'browser-download',
    });
    expect(clicks).toEqual([
      [0, 'a.png', 'noopener noreferrer'],
      [360, 'c.png', 'noopener noreferrer'],
    ]);
    click.mockRestore();
  });

  it('falls back to downloads when a picker fails otherwise', async () => {
    vi.stubGlobal('showSaveFilePicker', async () => {
      throw new DOMException('blocked', 'SecurityError');
    });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    expect(await exportMediaFiles([item('a.png')])).toMatchObject({
      savedPaths: ['a.png'],
      delivery: 'browser-download',
    });
    click.mockRestore();
  });
});

describe('export on the desktop', () => {
  beforeEach(() => {
    localStorage.clear();
    resetStorageLocationForTests();
  });

  it('numbers items inside the folder, adds "-2" for a taken name and records failures', async () => {
    const fake = installFakeStorageShell();
    const folder = `${DOWNLOADS}/ZelkAI Studio`;
    fake.dirs.add(DOWNLOADS);
    fake.dirs.add(`${folder}/set`);
    fake.files.set(`${folder}/set/01-a.png`, new Uint8Array([0]));
    const result = await exportMediaFiles([item('a.png'), item('b.png', 'data:broken'), item('a.png')], 'set');
    expect(result).toEqual({
      savedPaths: [`${folder}/set/01-a-2.png`, `${folder}/set/03-a.png`],
      failures: [{ fileName: 'b.png', message: '无效的图片数据' }],
      delivery: 'export-folder',
    });
    expect(fake.files.get(`${folder}/set/03-a.png`)).toEqual(new Uint8Array([1, 2]));
    const loose = await exportMediaFiles([item('a.png'), item('..')]);
    expect(loose.savedPaths).toEqual([`${folder}/a.png`]);
    expect(loose.failures).toEqual([{ fileName: '..', message: '导出文件名称无效' }]);
    fake.uninstall();
  });
});
