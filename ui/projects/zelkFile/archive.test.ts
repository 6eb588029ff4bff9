import { describe, expect, it } from 'vitest';
import {
  encodeProjectArchive,
  projectArchiveHeader,
  readProjectArchive,
  sliceProjectArchiveAsset,
  validateProjectArchiveManifest,
} from './archive';
import { MAX_ARCHIVE_MANIFEST_BYTES } from './limits';
import { encodeUtf8 } from './text';

const graph = (extra: Record<string, unknown> = {}) => ({ nodes: [], edges: [], ...extra });
const manifestOf = (assets: unknown[], snapshot: unknown = graph(), extra: Record<string, unknown> = {}) => ({
  kind: 'zelk-ai-studio-project-archive',
  version: 2,
  createdAt: '2026-01-01T00:00:00.000Z',
  project: { name: 'P', snapshot },
  assets,
  ...extra,
});
/** Arrays nested `levels` deep. */
const nested = (levels: number): unknown => JSON.parse(`${'['.repeat(levels)}${']'.repeat(levels)}`);
const entry = (id: string, byteLength: unknown = 0) => ({ id, name: id, mimeType: 'image/png', byteLength });

/** An archive from raw pieces, so broken headers and lengths can be written on purpose. */
function rawArchive(header: string, manifest: string | Uint8Array, tail: Uint8Array = new Uint8Array()): Blob {
  const manifestBytes = typeof manifest === 'string' ? encodeUtf8(manifest) : manifest;
  return new Blob([encodeUtf8(header) as BlobPart, manifestBytes as BlobPart, tail as BlobPart]);
}
const archiveWith = (manifest: unknown, tail?: Uint8Array) => {
  const text = JSON.stringify(manifest);
  return rawArchive(projectArchiveHeader(encodeUtf8(text).byteLength), text, tail);
};

const bytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

describe('archive header', () => {
  it('writes a 1,234-byte manifest as 00000000000004d2 with the first asset byte at 1,259', () => {
    const header = projectArchiveHeader(1234);
    expect(header).toBe('ZELKAI2\n00000000000004d2\n');
    expect(header.length + 1234).toBe(1259);
  });

  it.each([
    ['shorter than the header', rawArchive('ZELKAI2\n0000000000000002', ''), '工程归档已损坏或不完整'],
    ['wrong magic', rawArchive('ZELKAI3\n0000000000000002\n', '{}'), '不是有效的 ZelkAI 工程归档'],
    ['no line feed after the digits', rawArchive('ZELKAI2\n0000000000000002 ', '{}'), '不是有效的 ZelkAI 工程归档'],
    ['a non-hex digit', rawArchive('ZELKAI2\n000000000000000g\n', '{}'), '工程归档头已损坏'],
    ['a blank among the digits', rawArchive('ZELKAI2\n 000000000000002\n', '{}'), '工程归档头已损坏'],
    ['sixteen zeros', rawArchive('ZELKAI2\n0000000000000000\n', '{}'), '工程归档清单大小异常'],
    [
      '64 MiB + 1',
      rawArchive(`ZELKAI2\n${(MAX_ARCHIVE_MANIFEST_BYTES + 1).toString(16).padStart(16, '0')}\n`, '{}'),
      '工程归档清单大小异常',
    ],
    ['all f', rawArchive('ZELKAI2\nffffffffffffffff\n', '{}'), '工程归档清单大小异常'],
    [
      '64 MiB exactly but absent',
      rawArchive(`ZELKAI2\n${MAX_ARCHIVE_MANIFEST_BYTES.toString(16).padStart(16, '0')}\n`, '{}'),
      '工程归档清单不完整',
    ],
    ['manifest longer than the file', rawArchive('ZELKAI2\n0000000000000010\n', '{}'), '工程归档清单不完整'],
    ['manifest not JSON', rawArchive('ZELKAI2\n0000000000000002\n', '{x'), '工程归档清单已损坏'],
  ])('refuses %s', async (_label, file, message) => {
    await expect(readProjectArchive(file)).rejects.toThrow(message);
  });

  it('reads upper-case length digits', async () => {
    const text = JSON.stringify(manifestOf([])).padEnd(0xab, ' ');
    const opened = await readProjectArchive(rawArchive('ZELKAI2\n00000000000000AB\n', text));
    expect(opened.dataOffset).toBe(25 + 0xab);
  });
});

describe('validateProjectArchiveManifest', () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => entry(`a${i}`));
  it.each<[string, unknown, string]>([
    ['a non-object', [], '不是有效的 ZelkAI 工程归档'],
    ['version "2"', manifestOf([], graph(), { version: '2' }), '不是有效的 ZelkAI 工程归档'],
    ['the version 1 kind', manifestOf([], graph(), { kind: 'zelk-ai-studio-project' }), '不是有效的 ZelkAI 工程归档'],
    ['project 0', manifestOf([], graph(), { project: 0 }), '不是有效的 ZelkAI 工程归档'],
    ['assets as an object', manifestOf([], graph(), { assets: {} }), '不是有效的 ZelkAI 工程归档'],
    ['no edges', manifestOf([], { nodes: [] }), '工程归档缺少画布节点或连线数据'],
    ['a blank name', { ...manifestOf([]), project: { name: ' \n', snapshot: graph() } }, '工程归档缺少工程名称'],
    ['a snapshot nested 128 levels', manifestOf([], graph({ deep: nested(127) })), '工程归档清单已损坏'],
    ['a snapshot nested 60,000 levels', manifestOf([], graph({ deep: nested(59_999) })), '工程归档清单已损坏'],
    [
      '10,001 entries, the first invalid',
      manifestOf([{ id: '' }, ...many(10_000)]),
      '工程素材超过 10000 个，无法安全打开',
    ],
    ['an id of 129 characters', manifestOf([entry('a'.repeat(129))]), '工程归档包含重复或无效的素材编号'],
    ['an id with "/"', manifestOf([entry('a/b')]), '工程归档包含重复或无效的素材编号'],
    ['an id with a blank', manifestOf([entry('a b')]), '工程归档包含重复或无效的素材编号'],
    ['an id ending in a line feed', manifestOf([entry('a\n')]), '工程归档包含重复或无效的素材编号'],
    ['a repeated id', manifestOf([entry('a'), entry('a')]), '工程归档包含重复或无效的素材编号'],
    ['byteLength 1.5', manifestOf([entry('a', 1.5)]), '工程素材“a”的数据不完整'],
    ['byteLength -1', manifestOf([entry('a', -1)]), '工程素材“a”的数据不完整'],
    ['byteLength "10"', manifestOf([entry('a', '10')]), '工程素材“a”的数据不完整'],
    ['byteLength 2^53', manifestOf([entry('a', 2 ** 53)]), '工程素材“a”的数据不完整'],
    ['a missing name', manifestOf([{ id: 'a', mimeType: '', byteLength: 0 }]), '工程素材“a”的数据不完整'],
    ['a total past 2^53 - 1', manifestOf([entry('a', 2 ** 53 - 1), entry('b', 1)]), '工程素材大小超出安全范围'],
    [
      'a referenced id not listed',
      manifestOf([], graph({ x: ['zelk-asset://asset-1'] })),
      '工程归档缺少 1 个素材，无法完整恢复',
    ],
    ['"zelk-asset://" alone', manifestOf([], graph({ x: 'zelk-asset://' })), '工程归档缺少 1 个素材，无法完整恢复'],
    [
      'one absent id named twice',
      manifestOf([], graph({ x: 'zelk-asset://q', y: ['zelk-asset://q'] })),
      '工程归档缺少 1 个素材，无法完整恢复',
    ],
  ])('refuses %s', (_label, manifest, message) => {
    expect(() => validateProjectArchiveManifest(manifest)).toThrow(message);
  });

  it('accepts 10,000 entries, case-distinct ids, unreferenced assets and 5.0 as a whole number', () => {
    expect(validateProjectArchiveManifest(manifestOf(many(10_000)))).toBe(0);
    expect(validateProjectArchiveManifest(manifestOf([entry('A', 5.0), entry('a', 2)]))).toBe(7);
    expect(validateProjectArchiveManifest(manifestOf([], graph({ deep: nested(126) })))).toBe(0);
  });
});

describe('encode and read', () => {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
  const mp4 = new Uint8Array(300).map((_, i) => i % 251);
  const wav = new Uint8Array([0x52, 0x49, 0x46, 0x46]);
  const snapshot = graph({
    nodes: [{ content: 'zelk-asset://asset-1' }, { content: 'zelk-asset://asset-2' }],
    audio: 'zelk-asset://asset-4',
  });

  it('round-trips images, video, audio and an empty asset by range', async () => {
    const archive = encodeProjectArchive(
      '我的 工程',
      snapshot,
      [
        { id: 'asset-1', name: 'a.png', mimeType: 'image/png', data: png },
        { id: 'asset-2', name: 'b.mp4', mimeType: 'video/mp4', data: new Blob([mp4 as BlobPart]) },
        { id: 'asset-3', name: 'empty', mimeType: '', data: new Uint8Array() },
        { id: 'asset-4', name: 'c.wav', mimeType: 'audio/wav', data: wav },
      ],
      '2026-02-03T04:05:06.007Z',
    );
    expect(archive.type).toBe('application/x-zelk-project');
    const opened = await readProjectArchive(archive);
    expect(opened.project).toEqual({ name: '我的 工程', snapshot });
    expect(opened.createdAt).toBe('2026-02-03T04:05:06.007Z');
    expect(opened.assets.map((a) => a.byteLength)).toEqual([7, 300, 0, 4]);
    expect(archive.size).toBe(opened.dataOffset + 311);
    expect(await bytes(sliceProjectArchiveAsset(opened, 'asset-1'))).toEqual(png);
    expect(await bytes(sliceProjectArchiveAsset(opened, 'asset-2'))).toEqual(mp4);
    expect(await bytes(sliceProjectArchiveAsset(opened, 'asset-4'))).toEqual(wav);
    const empty = sliceProjectArchiveAsset(opened, 'asset-3');
    expect([empty.size, empty.type]).toEqual([0, 'application/octet-stream']);
    expect(sliceProjectArchiveAsset(opened, 'asset-2').type).toBe('video/mp4');
    expect(() => sliceProjectArchiveAsset(opened, 'asset-9')).toThrow('工程归档缺少素材“asset-9”');
  });

  it('writes an asset-less archive as header and manifest alone, in key order', async () => {
    const archive = encodeProjectArchive('P', graph(), [], '2026-01-01T00:00:00.000Z');
    const text = new TextDecoder().decode(await bytes(archive));
    const manifest =
      '{"kind":"zelk-ai-studio-project-archive","version":2,"createdAt":"2026-01-01T00:00:00.000Z","project":{"name":"P","snapshot":{"nodes":[],"edges":[]}},"assets":[]}';
    expect(text).toBe(projectArchiveHeader(manifest.length) + manifest);
    expect(archive.size).toBe(25 + manifest.length);
  });

  it.each([
    ['one byte appended', (b: Uint8Array) => new Blob([b as BlobPart, new Uint8Array([0]) as BlobPart])],
    ['one byte missing', (b: Uint8Array) => new Blob([b.subarray(0, b.length - 1) as BlobPart])],
  ])('refuses %s after the last asset', async (_label, change) => {
    const archive = encodeProjectArchive('P', graph({ x: 'zelk-asset://asset-1' }), [
      { id: 'asset-1', name: 'a', mimeType: 'image/png', data: png },
    ]);
    await expect(readProjectArchive(change(await bytes(archive)))).rejects.toThrow('工程归档素材大小与清单不一致');
  });

  it('refuses a manifest over 64 MiB when encoding', { timeout: 30_000 }, () => {
    // three UTF-8 bytes per character: the manifest's byte size counts, not its length
    const big = graph({ text: '中'.repeat(Math.ceil(MAX_ARCHIVE_MANIFEST_BYTES / 3)) });
    expect(() => encodeProjectArchive('P', big, [])).toThrow('工程画布数据过大，无法安全保存');
  });

  it('decodes the manifest with a byte-order mark dropped', async () => {
    const text = JSON.stringify(manifestOf([]));
    const withBom = new Uint8Array([0xef, 0xbb, 0xbf, ...encodeUtf8(text)]);
    const opened = await readProjectArchive(rawArchive(projectArchiveHeader(withBom.length), withBom));
    expect(opened.project.name).toBe('P');
  });

  it('validates through the reader', async () => {
    await expect(readProjectArchive(archiveWith(manifestOf([entry('a', 3)])))).rejects.toThrow(
      '工程归档素材大小与清单不一致',
    );
    const opened = await readProjectArchive(archiveWith(manifestOf([entry('a', 3)]), new Uint8Array([1, 2, 3])));
    expect(await bytes(sliceProjectArchiveAsset(opened, 'a'))).toEqual(new Uint8Array([1, 2, 3]));
  });
});
