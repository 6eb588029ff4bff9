import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { createTranslator } from '../foundation/translate';
import { APP_LOCAL_DATA, installFakeStorageShell } from '../projects/fakeStorageShell';
import { initFileStorage, resetStorageLocationForTests } from '../projects/storageLocation';
import { mediaFileNameOf, mediaStatusLabel, resolveMediaReference } from './mediaSeam';
import { textReferenceInitial } from './ReferenceThumbnail';

describe('resolveMediaReference', () => {
  it.each([
    ['https://x/a.png', 'https://x/a.png'],
    ['HTTP://x/a.png', 'HTTP://x/a.png'],
    ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
    ['blob:zelk://localhost/1', 'blob:zelk://localhost/1'],
    ['browser-media://1-a.png', null],
    ['assets/images/a.png', null],
    ['asset://trusted-id', null],
    ['javascript:alert(1)', null],
    ['', null],
  ])('in a browser page: %s', (content, expected) => {
    expect(resolveMediaReference('p1', content)).toBe(expected);
  });

  it('turns absolute paths into asset-protocol addresses', () => {
    expect(resolveMediaReference('p1', '/home/u/a b.png')).toBe('asset://localhost/%2Fhome%2Fu%2Fa%20b.png');
  });

  it('resolves project media on the desktop and refuses an escaping path', async () => {
    resetStorageLocationForTests();
    const fake = installFakeStorageShell();
    try {
      await initFileStorage();
      expect(resolveMediaReference('1', 'assets/images/a.png')).toBe(
        `asset://localhost/${encodeURIComponent(`${APP_LOCAL_DATA}/workspace/1/assets/images/a.png`)}`,
      );
      expect(resolveMediaReference('1', 'assets/../../etc/passwd')).toBeNull();
    } finally {
      fake.uninstall();
    }
  });
});

describe('labels', () => {
  const t = createTranslator('zh');
  const node = (extra: Partial<CanvasNode>): CanvasNode => ({ id: 'n', type: 'image', x: 0, y: 0, ...extra });
  const status = (extra: Partial<CanvasNode>, failed = false, isGenerating = false) =>
    mediaStatusLabel({
      node: node(extra),
      imageLoadFailed: failed,
      videoLoadFailed: failed,
      audioLoadFailed: false,
      isGenerating,
      t,
    });

  it.each([
    ['failed with a message', status({ generationStatus: 'failed', generationError: '超时' }), '生成失败: 超时'],
    ['failed without one', status({ generationStatus: 'failed' }), '生成失败'],
    [
      'a generated video that cannot be shown',
      status({ type: 'video', generationStatus: 'success', content: 'x.mp4' }, true),
      '生成完成',
    ],
    ['a failed preview', status({}, true), '预览不可用'],
    ['degraded metadata', status({ previewStatus: 'degraded' }), '素材已导入，但预览元数据读取失败'],
    ['generating', status({}, false, true), '生成中'],
    ['nothing to say', status({}), ''],
  ])('status: %s', (_name, label, expected) => {
    expect(label).toBe(expected);
  });

  it.each([
    ['assets/images/%E7%8B%90.png?v=1#x', '狐.png'],
    ['https://x/a/b.mp4', 'b.mp4'],
    ['data:image/png;base64,AA', undefined],
    ['https://x/bad%E0.png', 'bad%E0.png'],
  ])('file name of %s', (content, expected) => {
    expect(mediaFileNameOf(content)).toBe(expected);
  });

  it.each([
    ['“ 你好”', '', '文本1', '你'],
    ['', 'Note', '文本1', 'N'],
    ['  ""  ', '', '', '文'],
  ])('text reference face of %j', (content, name, label, expected) => {
    expect(textReferenceInitial({ content, name, label })).toBe(expected);
  });
});
