import { describe, expect, it } from 'vitest';
import { parseProjectFileDocument, validateProjectFileDocument } from './document';
import { formatSizeLimit } from './limits';
import { estimateBase64DecodedLength } from './text';

const doc = (assets: unknown[], snapshot: unknown = { nodes: [], edges: [] }, extra: Record<string, unknown> = {}) =>
  JSON.stringify({
    kind: 'zelk-ai-studio-project',
    version: 1,
    createdAt: 'x',
    project: { name: 'P', snapshot },
    assets,
    ...extra,
  });
/** A document whose snapshot nests `levels` deep, itself the first; written by hand, as no serialiser takes 60,000. */
const nestedDoc = (levels: number) =>
  `{"kind":"zelk-ai-studio-project","version":1,"createdAt":"x","project":{"name":"P","snapshot":` +
  `{"nodes":[],"edges":[],"deep":${'['.repeat(levels - 1)}${']'.repeat(levels - 1)}}},"assets":[]}`;
const asset = (id: string, base64 = 'AAAA') => ({ id, originalRef: 'r', name: 'n', mimeType: 'image/png', base64 });

describe('parseProjectFileDocument', () => {
  it.each<[string, string, string]>([
    ['text that is not JSON', '{"kind":', '工程文件已损坏或不是有效的 .zelk 文件'],
    ['version "1"', doc([], undefined, { version: '1' }), '不是有效的 ZelkAI 工程文件'],
    ['an archive kind', doc([], undefined, { kind: 'zelk-ai-studio-project-archive' }), '不是有效的 ZelkAI 工程文件'],
    ['project ""', doc([], undefined, { project: '' }), '不是有效的 ZelkAI 工程文件'],
    ['assets null', doc([], undefined, { assets: null }), '不是有效的 ZelkAI 工程文件'],
    ['a snapshot without nodes', doc([], { edges: [] }), '工程文件缺少画布节点或连线数据'],
    ['project true', doc([], undefined, { project: true }), '工程文件缺少画布节点或连线数据'],
    [
      'a name of blanks',
      doc([], undefined, { project: { name: '\u3000 ', snapshot: { nodes: [], edges: [] } } }),
      '工程文件缺少工程名称',
    ],
    ['a snapshot nested 128 levels', nestedDoc(128), '工程文件已损坏或不是有效的 .zelk 文件'],
    ['a snapshot nested 60,000 levels', nestedDoc(60_000), '工程文件已损坏或不是有效的 .zelk 文件'],
    ['an entry that is null', doc([null]), '工程文件包含重复或无效的素材编号'],
    ['a repeated id', doc([asset('a'), asset('a')]), '工程文件包含重复或无效的素材编号'],
    ['an id of 129 characters', doc([asset('x'.repeat(129))]), '工程文件包含重复或无效的素材编号'],
    ['base64 as a number', doc([{ ...asset('a'), base64: 1 }]), '工程素材“a”的数据不完整'],
    [
      'a referenced id not listed',
      doc([asset('a')], { nodes: ['zelk-asset://b', 'zelk-asset://c'], edges: ['zelk-asset://b'] }),
      '工程文件缺少 2 个素材，无法完整恢复',
    ],
  ])('refuses %s', (_label, text, message) => {
    expect(() => parseProjectFileDocument(text)).toThrow(message);
  });

  it('reads a snapshot nested 127 levels', () => {
    expect(parseProjectFileDocument(nestedDoc(127)).project.name).toBe('P');
  });

  it('bounds the media total at 512 MiB from Base64 lengths, without decoding', () => {
    // 178 entries share one text estimating 3,000,000 bytes; the last one brings the total to the cap
    const shared = 'A'.repeat(4_000_000);
    const withLast = (last: string) => ({
      ...(JSON.parse(doc([])) as Record<string, unknown>),
      assets: [...Array.from({ length: 178 }, (_, i) => asset(`a${i}`, shared)), asset('last', last)],
    });
    expect(validateProjectFileDocument(withLast(`${'A'.repeat(3_827_883)}=`)).assets).toHaveLength(179);
    expect(() => validateProjectFileDocument(withLast('A'.repeat(3_827_884)))).toThrow(
      '工程素材总量超过 512 MB，无法安全打开',
    );
  });

  it('keeps every field, unknown keys and unreferenced assets', () => {
    const parsed = parseProjectFileDocument(
      doc([asset('asset-1'), asset('Asset-1')], { nodes: ['zelk-asset://asset-1'], edges: [] }, { extra: 1 }),
    );
    expect(parsed.assets).toHaveLength(2);
    expect((parsed as unknown as Record<string, unknown>).extra).toBe(1);
  });
});

describe('Base64 helpers', () => {
  it.each([
    ['', 0],
    ['AA==', 1],
    ['AAA=', 2],
    ['AAAA', 3],
    ['=', 0],
  ])('estimates %j as %i bytes', (text, expected) => {
    expect(estimateBase64DecodedLength(text)).toBe(expected);
  });
});

it.each([
  [1, '1 KB'],
  [1024, '1 KB'],
  [1025, '2 KB'],
  [1048575, '1024 KB'],
  [1048576, '1 MB'],
  [536_870_912, '512 MB'],
  [734_003_200, '700 MB'],
])('formatSizeLimit(%i) is %s', (bytes, text) => {
  expect(formatSizeLimit(bytes)).toBe(text);
});
