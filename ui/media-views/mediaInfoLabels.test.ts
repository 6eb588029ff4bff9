import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { createTranslator } from '../foundation/translate';
import { mediaInfoLabels, type MediaInfoLabelsInput } from './mediaInfoLabels';

const t = createTranslator('zh');
const node = (fields: Partial<CanvasNode>): CanvasNode => ({ id: 'n', type: 'image', x: 0, y: 0, ...fields });
const labels = (fields: Partial<CanvasNode>, extra: Partial<MediaInfoLabelsInput> = {}) =>
  mediaInfoLabels({
    node: node(fields),
    imageLoadFailed: false,
    videoLoadFailed: false,
    audioLoadFailed: false,
    isGenerating: false,
    t,
    ...extra,
  });

describe('mediaInfoLabels', () => {
  it.each([
    [{ name: 'Fox', content: 'https://x/a.png' }, 'Fox'],
    [{ content: 'https://x/a%20b.png?x=1#f' }, 'a b.png'],
    [{ content: 'assets/images/%E7%8B%90.png' }, '狐.png'],
    [{ content: 'https://x/bad%E0.png' }, 'bad%E0.png'],
    [{ content: 'data:image/png;base64,AA' }, '图片节点'],
    [{}, '图片节点'],
  ])('file name of %o is %s', (fields, expected) => {
    expect(labels(fields).imageFileName).toBe(expected);
  });

  it.each([
    [{ mediaMimeType: 'video/quicktime', content: 'assets/videos/a.mov' }, 'QUICKTIME'],
    [{ mediaMimeType: 'image/jpeg' }, 'JPG'],
    [{ mediaMimeType: 'image/svg+xml' }, 'SVG'],
    [{ content: 'data:image/webp;base64,AA' }, 'WEBP'],
    [{ content: 'assets/images/a.gif' }, 'GIF'],
    [{ content: 'https://x/noextension' }, '未知格式'],
  ])('format of %o is %s', (fields, expected) => {
    expect(labels(fields).imageKind).toBe(expected);
  });

  it.each([
    [{ mediaSizeBytes: 3 * 1024 * 1024 + 200_000 }, '3.2 MB'],
    [{ mediaSizeBytes: 1024 * 1024 }, '1024 KB'],
    [{ mediaSizeBytes: 10 }, '1 KB'],
    [{ content: `data:image/png;base64,${'A'.repeat(4096)}` }, '3 KB'],
    [{ content: 'assets/images/a.png' }, '已导入，大小未知'],
    [{ content: 'https://x/a.png', mediaSizeBytes: 0 }, '未知'],
  ])('size of %o is %s', (fields, expected) => {
    expect(labels(fields).imageSizeLabel).toBe(expected);
  });

  it.each([
    [{ width: 1920, height: 1080 }, undefined, '16:9'],
    [{ width: 1920, height: 1080 }, { width: 800, height: 600 }, '4:3'],
    [{ width: 300, height: 300 }, { width: 0, height: Number.NaN }, '1:1'],
    [{ aspectRatio: '3:2' }, { width: Number.NaN, height: 0 }, '3:2'],
    [{}, null, '自适应'],
  ])('ratio of %o with natural size %o is %s', (fields, imageNaturalSize, expected) => {
    expect(labels(fields, { imageNaturalSize }).imageRatioLabel).toBe(expected);
  });

  it.each<[Partial<CanvasNode>, Partial<MediaInfoLabelsInput>, string]>([
    [{ generationStatus: 'failed', generationError: 'quota' }, {}, '生成失败: quota'],
    [{ generationStatus: 'failed' }, { imageLoadFailed: true }, '生成失败'],
    [{ type: 'video', generationStatus: 'success', content: 'https://x/v.mp4' }, { videoLoadFailed: true }, '生成完成'],
    [{ type: 'video', generationStatus: 'success' }, { videoLoadFailed: true }, '预览不可用'],
    [{ type: 'audio' }, { audioLoadFailed: true }, '预览不可用'],
    [{ previewStatus: 'degraded' }, { isGenerating: true }, '素材已导入，但预览元数据读取失败'],
    [{}, { isGenerating: true }, '生成中'],
    [{ generationStatus: 'pending' }, {}, '生成中'],
    [{ generationStatus: 'success' }, {}, ''],
  ])('status of %o with %o is "%s"', (fields, extra, expected) => {
    expect(labels(fields, extra).nodeStatusLabel).toBe(expected);
  });
});
