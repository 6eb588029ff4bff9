import { describe, expect, it, vi } from 'vitest';
import { MediaExportCancelledError, type MediaExportResult } from '../../media/mediaExport';
import type { CanvasNode } from '../../canvas/model';
import {
  batchFolderName,
  exportProgressText,
  nodeMediaExportItems,
  saveNodeMediaFiles,
  type SaveNodeMediaDeps,
} from './saveNodeMedia';

const node = (id: string, type: CanvasNode['type'], name: string, content: string, mediaMimeType?: string) =>
  ({ id, type, x: 0, y: 0, name, content, ...(mediaMimeType ? { mediaMimeType } : {}) }) as CanvasNode;
const context = { projectId: 'p1', getRuntimePreviewUrl: () => null };

describe('file names of node media', () => {
  it('names files after the nodes, unique ignoring case, with plain extensions', () => {
    const nodes = [
      node('a', 'image', 'photo', 'assets/images/a.png', 'image/png'),
      node('b', 'image', 'Photo', 'assets/images/b.png', 'image/png'),
      node('c', 'image', 'photo', 'assets/images/c.png', 'image/png'),
      node('d', 'video', 'clip', 'assets/videos/d.bin', 'application/octet-stream'),
      node('e', 'image', 'shot', 'assets/images/e.jpg', 'image/jpeg'),
      node('f', 'video', 'take', 'assets/videos/f.mov', 'video/quicktime'),
      node('g', 'audio', 'song', 'assets/audio/g.mp3', 'audio/mpeg'),
      node('h', 'image', 'logo', 'assets/images/h.svg', 'image/svg+xml'),
      node('i', 'image', 'odd', 'assets/images/i.x', 'image/x-weird.format'),
      node('j', 'image', 'noted', 'assets/images/j.webp'),
      node('k', 'text', 'words', 'hello'),
      node('l', 'image', 'empty', '  '),
    ];
    expect(nodeMediaExportItems(nodes, context).map((item) => [item.fileName, item.mimeType])).toEqual([
      ['photo.png', 'image/png'],
      ['Photo-2.png', 'image/png'],
      ['photo-3.png', 'image/png'],
      ['clip.mp4', 'video/mp4'],
      ['shot.jpg', 'image/jpeg'],
      ['take.mov', 'video/quicktime'],
      ['song.mp3', 'audio/mpeg'],
      ['logo.svg', 'image/svg+xml'],
      ['odd.bin', 'image/x-weird.format'],
      ['noted.webp', undefined],
    ]);
  });

  it('keeps project media as stored and shows others through their runtime preview', () => {
    const items = nodeMediaExportItems(
      [node('a', 'image', 'a', 'assets/images/a.png'), node('b', 'image', 'b', 'browser-media://m1')],
      {
        projectId: 'p1',
        getRuntimePreviewUrl: (_p, reference) => (reference === 'browser-media://m1' ? 'blob:m1' : null),
      },
    );
    expect(items.map((item) => item.content)).toEqual(['assets/images/a.png', 'blob:m1']);
  });
});

describe('saving node media', () => {
  const progress = (
    phase: 'transferring' | 'saving' | 'preparing',
    loadedBytes = 0,
    totalBytes = 0,
    fromCache = false,
  ) => ({
    phase,
    fileName: 'a.png',
    itemIndex: 0,
    itemCount: 1,
    loadedBytes,
    totalBytes,
    fromCache,
  });

  it.each([
    [progress('preparing'), null],
    [progress('transferring', 10, 0, true), '正在读取本地预览：a.png'],
    [progress('transferring', 10, 0), '正在下载：a.png'],
    [progress('transferring', 49, 100), '正在下载：a.png 25%'],
    [progress('transferring', 100, 100), '正在下载：a.png 100%'],
    [progress('saving', 5, 5), '正在保存：a.png'],
  ])('shows progress %o as %s', (step, text) => {
    expect(exportProgressText(step)).toBe(text);
  });

  const run = async (nodes: CanvasNode[], exportFiles: SaveNodeMediaDeps['exportFiles']) => {
    const toasts: string[] = [];
    await saveNodeMediaFiles(nodes, { ...context, showToast: (text) => toasts.push(text), exportFiles }, 'F');
    return toasts;
  };
  const two = [node('a', 'image', 'a', 'assets/images/a.png'), node('b', 'image', 'b', 'assets/images/b.png')];
  const result = (extra: Partial<MediaExportResult>): MediaExportResult => ({
    savedPaths: [],
    failures: [],
    delivery: 'export-folder',
    ...extra,
  });

  it('shows each changed progress text once and the result', async () => {
    const toasts = await run(two, async (_items, folder, options) => {
      expect(folder).toBe('F');
      for (const loaded of [10, 20, 60]) options?.onProgress?.(progress('transferring', loaded, 100));
      return result({ savedPaths: ['F/01-a.png', 'F/02-b.png'] });
    });
    expect(toasts).toEqual([
      '正在准备 2 个媒体文件…',
      '正在下载：a.png 0%',
      '正在下载：a.png 50%',
      '已保存 2 个媒体文件',
    ]);
  });

  it.each([
    [
      async () => result({ savedPaths: ['a.png'], failures: [{ fileName: 'b.png', message: '' }] }),
      '已保存 1 个，1 个失败：b.png：未知错误',
    ],
    [
      async () => result({ savedPaths: ['a.png', 'b.png'], delivery: 'browser-download' }),
      '已交给浏览器下载 2 个媒体文件',
    ],
    [() => Promise.reject(new MediaExportCancelledError()), '已取消保存'],
    [() => Promise.reject(new Error('磁盘已满')), '下载失败：磁盘已满'],
    [() => Promise.reject(new Error('')), '下载失败，请检查导出目录'],
  ])('reports the outcome: %#', async (exportFiles, text) => {
    expect((await run(two, exportFiles)).at(-1)).toBe(text);
  });

  it('says so when no node has media', async () => {
    const exportFiles = vi.fn();
    expect(await run([node('t', 'text', 't', 'words')], exportFiles)).toEqual(['选中的节点没有可下载媒体']);
    expect(exportFiles).not.toHaveBeenCalled();
  });

  it('names the batch folder with the local time', () => {
    expect(batchFolderName(new Date(2026, 0, 2, 3, 4, 5).getTime())).toBe('ZelkAI-批量导出-20260102030405');
  });
});
