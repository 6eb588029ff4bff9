import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClock, createManualClock } from '../foundation/clock';
import { setRandomSource } from '../foundation/ids';
import { createFakeIndexedDb, type FakeIndexedDb } from './fakeIndexedDb';
import {
  browserMediaSafeName,
  cacheRemoteMedia,
  deleteBrowserMedia,
  fnv1aHex,
  getBrowserMediaBlob,
  getBrowserMediaObjectUrl,
  getCachedRemoteMedia,
  putBrowserMedia,
  remoteMediaCacheId,
} from './browserMediaStore';
import { blobForObjectUrl } from '../foundation/objectUrls';

let db: FakeIndexedDb;
beforeEach(() => {
  db = createFakeIndexedDb();
  vi.stubGlobal('indexedDB', db.factory);
  setClock(createManualClock(1_765_800_000_000));
  setRandomSource(() => 0.5);
});
afterEach(() => {
  vi.unstubAllGlobals();
  setClock(null);
  setRandomSource(null);
});

it.each([
  ['photo 1.png', 'photo-1.png'],
  ['参考图.png', '-.png'],
  ['***', 'asset'],
  ['', 'asset'],
  [`${'a'.repeat(60)}.png`, `${'a'.repeat(44)}.png`],
])('the safe name of %j is %j', (name, safe) => {
  expect(browserMediaSafeName(name)).toBe(safe);
});

describe('stored media', () => {
  it('puts, reads, hands out object URLs and deletes, one closed connection per call', async () => {
    const blob = new Blob(['bytes'], { type: 'image/png' });
    const reference = await putBrowserMedia(blob, '???', 'image/png');
    expect(reference).toMatch(/^browser-media:\/\/1765800000000-[0-9a-z]{6}-asset$/);
    const record = db.stores.get('media')!.get(reference.slice('browser-media://'.length));
    expect(record).toEqual({
      id: reference.slice(16),
      blob,
      name: '???',
      mimeType: 'image/png',
      createdAt: 1_765_800_000_000,
    });
    expect(await getBrowserMediaBlob(reference)).toBe(blob);
    URL.createObjectURL = () => 'blob:zelk://localhost/7';
    const url = await getBrowserMediaObjectUrl(reference);
    expect(url).toBe('blob:zelk://localhost/7');
    expect(blobForObjectUrl(url!)).toBe(blob);
    await deleteBrowserMedia(reference);
    expect(await getBrowserMediaBlob(reference)).toBeNull();
    expect(await getBrowserMediaObjectUrl(reference)).toBeNull();
    expect(db.closed).toBe(db.opened);
  });

  it('ignores references of other forms', async () => {
    expect(await getBrowserMediaBlob('assets/images/a.png')).toBeNull();
    await deleteBrowserMedia('https://cdn/a.png');
    expect(db.opened).toBe(0);
  });

  it('reports a refused write with the platform error', async () => {
    db.refuseWrites = new DOMException('full', 'QuotaExceededError');
    await expect(putBrowserMedia(new Blob(['x']), 'a.png', 'image/png')).rejects.toMatchObject({
      name: 'QuotaExceededError',
    });
  });

  it('fails writes and answers null to getters without an indexed database', async () => {
    vi.stubGlobal('indexedDB', undefined);
    await expect(putBrowserMedia(new Blob(['x']), 'a.png', 'image/png')).rejects.toThrow('IndexedDB is unavailable');
    expect(await getBrowserMediaBlob('browser-media://1-abcdef-a.png')).toBeNull();
    expect(await getCachedRemoteMedia('https://cdn/a.png')).toBeNull();
  });
});

describe('the download cache', () => {
  it('keys an address by its SHA-256, always the same', async () => {
    const id = await remoteMediaCacheId('abc');
    expect(id).toBe('remote-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    await cacheRemoteMedia('https://cdn/a.png', new Blob(['x'], { type: 'video/mp4' }));
    const [record] = db.stores.get('media')!.values() as Iterable<Record<string, unknown>>;
    expect(record).toMatchObject({
      id: await remoteMediaCacheId('https://cdn/a.png'),
      name: 'generated-media',
      mimeType: 'video/mp4',
    });
    expect((await getCachedRemoteMedia('https://cdn/a.png'))?.size).toBe(1);
    expect(await getCachedRemoteMedia('')).toBeNull();
  });

  it('falls back to FNV-1a where the page has no SHA-256', async () => {
    expect(fnv1aHex(new Uint8Array())).toBe('811c9dc5');
    expect(fnv1aHex(new TextEncoder().encode('a'))).toBe('e40c292c');
    vi.stubGlobal('crypto', {});
    expect(await remoteMediaCacheId('a')).toBe('remote-e40c292c');
  });
});
