import { describe, expect, it } from 'vitest';
import type { AssetRecord } from './assetRecords';
import { ALL_CATEGORY, assetCategories, filterAssets } from './assetFilters';

const asset = (id: string, fields: Partial<AssetRecord> = {}): AssetRecord => ({
  id,
  name: id,
  type: 'image',
  data: '',
  createdAt: 1,
  ...fields,
});

describe('asset categories', () => {
  it.each([
    [
      'a tag shows before the type words of later assets',
      [asset('a', { type: 'text', tags: ['海报'] }), asset('b', { type: 'video' })],
      ['全部', '海报', '文本', '视频'],
    ],
    [
      'each word once, at its first appearance',
      [asset('a'), asset('b', { tags: ['图片', 'x'] }), asset('c', { type: 'text' })],
      ['全部', '图片', 'x', '文本'],
    ],
    ['"音频" only with an audio asset', [asset('a'), asset('b', { type: 'text' })], ['全部', '图片', '文本']],
    ['other types count as audio', [asset('a', { type: 'audio' })], ['全部', '音频']],
    ['no assets', [], ['全部']],
  ])('%s', (_, assets, expected) => {
    expect(assetCategories(assets)).toEqual(expected);
  });
});

describe('asset filter', () => {
  const assets = [
    asset('Sunset', { prompt: 'Warm SKY' }),
    asset('notes', { type: 'text', description: 'sky notes', tags: ['工作'] }),
    asset('clip', { type: 'video', tags: ['工作'] }),
  ];
  it.each([
    [ALL_CATEGORY, '', ['Sunset', 'notes', 'clip']],
    [ALL_CATEGORY, '  sky ', ['Sunset', 'notes']],
    [ALL_CATEGORY, 'sunset', ['Sunset']],
    ['图片', 'sky', ['Sunset']],
    ['工作', '', ['notes', 'clip']],
    ['工作', 'SKY', ['notes']],
    ['视频', 'sky', []],
    ['音频', '', []],
  ])('category %j with search %j', (category, search, expected) => {
    expect(filterAssets(assets, category, search).map((each) => each.name)).toEqual(expected);
  });
});
