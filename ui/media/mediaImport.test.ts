import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from '../foundation/cloud/fakeCloudFetch';
import { setRandomSource } from '../foundation/ids';
import {
  APP_LOCAL_DATA,
  flushAsync,
  installFakeStorageShell,
  type FakeStorageShell,
} from '../projects/fakeStorageShell';
import { ensureStorageTarget, resetStorageLocationForTests } from '../projects/storageLocation';
import { getBrowserMediaBlob } from './browserMediaStore';
import { createFakeIndexedDb } from './fakeIndexedDb';
import { installFakeMediaElements, type FakeMediaElements } from './fakeMediaElements';
import { createLocalPreviewMedia, importMedia, type MediaImportSource } from './mediaImport';
import { MediaImportError } from './mediaImportErrors';

const START = 1_700_000_000_000;
const projectFolder = `${APP_LOCAL_DATA}/workspace/p1`;
const assetUrl = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;
const WIDE = { width: 4000, height: 1000 };
const png = (name = 'wide.png', bytes = [1, 2, 3]) => new File([new Uint8Array(bytes)], name, { type: 'image/png' });

let clock: ReturnType<typeof createManualClock>;
let media: FakeMediaElements;
let objectUrls: Blob[];
let revoked: string[];
let objectUrlsFail: boolean;

beforeEach(() => {
  resetStorageLocationForTests();
  clock = createManualClock(START);
  setClock(clock);
  setRandomSource(() => 0.5);
  vi.stubGlobal('indexedDB', createFakeIndexedDb().factory);
  objectUrls = [];
  revoked = [];
  objectUrlsFail = false;
  URL.createObjectURL = (blob: Blob) => {
    if (objectUrlsFail) throw new Error('no object URLs');
    objectUrls.push(blob);
    return `blob:test/${objectUrls.length}`;
  };
  URL.revokeObjectURL = (url: string) => void revoked.push(url);
  media = installFakeMediaElements();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  media.restore();
  setClock(null);
  setRandomSource(null);
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** Runs the manual clock forward, letting the promise callbacks of each step run. */
async function advance(ms: number, step = 10) {
  for (let passed = 0; passed < ms; passed += step) {
    await flushAsync();
    clock.advance(Math.min(step, ms - passed));
    await flushAsync();
  }
}

const failureOf = (promise: Promise<unknown>) =>
  promise.then(
    () => null,
    (error: unknown) => error as MediaImportError,
  );

describe('importMedia on the desktop', () => {
  let fake: FakeStorageShell;
  beforeEach(async () => {
    fake = installFakeStorageShell();
    await ensureStorageTarget();
    fake.shell.handle('read_external_file', (args) => {
      if (String(args.path).startsWith('/media/')) return new Uint8Array([7, 7, 7, 7]);
      throw `forbidden path: ${String(args.path)}`;
    });
  });
  afterEach(() => fake.uninstall());

  it('stores a picked file as a project asset and measures its preview', async () => {
    media.answer('blob:test/1', WIDE);
    const result = await importMedia('p1', { kind: 'file', file: png() });
    const stored = `assets/images/import_${START}_iiiiii.png`;
    expect(result).toEqual({
      type: 'image',
      relativePath: stored,
      resolvedUrl: assetUrl(`${projectFolder}/${stored}`),
      previewUrl: 'blob:test/1',
      renderProbe: 'preview',
      persisted: true,
      mimeType: 'image/png',
      name: 'wide.png',
      sizeBytes: 3,
      width: 600,
      height: 150,
      aspectRatio: '4:1',
      previewStatus: 'ready',
    });
    expect(fake.files.get(`${projectFolder}/${stored}`)).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('keeps a file whose project write fails in the browser media store when it has a preview', async () => {
    fake.failures.set(`${projectFolder}/assets`, 'failed to create directory: read-only file system');
    media.answer('blob:test/1', WIDE);
    const result = await importMedia('p1', { kind: 'file', file: png() });
    expect(result.relativePath).toMatch(/^browser-media:\/\/\d+-iiiiii-wide\.png$/);
    expect([result.persisted, result.resolvedUrl, result.renderProbe]).toEqual([true, 'blob:test/1', 'disk']);
    expect(await (await getBrowserMediaBlob(result.relativePath))!.arrayBuffer()).toEqual(
      new Uint8Array([1, 2, 3]).buffer,
    );
  });

  it.each([
    ['failed to write file: disk full', 'asset-write-failed'],
    [`forbidden path: ${projectFolder}/assets`, 'authorization-failed'],
  ])('fails a project write of %j without a preview as %s', async (text, code) => {
    fake.failures.set(`${projectFolder}/assets`, text);
    objectUrlsFail = true;
    const failure = await failureOf(importMedia('p1', { kind: 'file', file: png() }));
    expect([failure?.name, failure?.code]).toEqual(['MediaImportError', code]);
  });

  it('has the host copy a dropped path and probes the stored copy itself', async () => {
    fake.files.set('/media/usb/clip.MP4', new Uint8Array(10));
    const stored = `assets/videos/drop_${START}_iiiiii.mp4`;
    media.answer(assetUrl(`${projectFolder}/${stored}`), { width: 1920, height: 1080, duration: 4.5 });
    const result = await importMedia('p1', { kind: 'path', path: '/media/usb/clip.MP4' });
    expect(result).toMatchObject({
      relativePath: stored,
      previewUrl: null,
      renderProbe: 'disk',
      sizeBytes: 10,
      width: 320,
      height: 180,
      duration: 4.5,
      aspectRatio: '16:9',
    });
    expect(fake.commands('plugin:fs|copy_file')).toEqual([
      // the app-local workspace is addressed relative to the data folder
      { fromPath: '/media/usb/clip.MP4', toPath: `workspace/p1/${stored}` },
    ]);
    expect(fake.commands('read_external_file')).toEqual([]);
    expect(fake.commands('plugin:fs|write_file')).toEqual([]);
  });

  it('reads the bytes into the browser media store only when the copy fails', async () => {
    // outside the file-system scope, but readable as media through the asset scope
    fake.failures.set('/media/cam', 'forbidden path: /media/cam/a.wav');
    media.answer('blob:test/1', { width: 1, height: 1 });
    const result = await importMedia('p1', { kind: 'path', path: '/media/cam/a.wav' });
    expect(result.relativePath).toMatch(/^browser-media:\/\/.*-a\.wav$/);
    expect(result).toMatchObject({ type: 'audio', resolvedUrl: 'blob:test/1', sizeBytes: 4, width: 320, height: 144 });
    expect(result.aspectRatio).toBeUndefined();
    expect(objectUrls[0].type).toBe('audio/wav');
  });

  it('keeps an unreadable path as the reference, shown through the asset protocol', async () => {
    const path = '/mnt/gone/photo.jpg';
    media.answer(assetUrl(path), { width: 1080, height: 1920 });
    const result = await importMedia('p1', { kind: 'path', path });
    expect(result).toMatchObject({
      relativePath: path,
      resolvedUrl: assetUrl(path),
      persisted: false,
      width: 180,
      height: 320,
      previewStatus: 'ready',
    });
  });

  it('fails a 0-byte or corrupt image with asset-resolve-failed and releases its preview', async () => {
    const failure = await failureOf(importMedia('p1', { kind: 'file', file: png('broken.png', []) }));
    expect([failure?.code, failure?.message]).toEqual([
      'asset-resolve-failed',
      'Unable to render imported media: broken.png',
    ]);
    expect(revoked).toEqual(['blob:test/1']);
  });

  it('retries the measurement of a project asset after 120, 260 and 520 ms', async () => {
    const reference = 'assets/images/a.png';
    const url = assetUrl(`${projectFolder}/${reference}`);
    media.answer(url, WIDE, 'error', 'error', 'error', WIDE);
    const pending = importMedia('p1', { kind: 'content', content: reference, name: 'a.png' });
    await advance(119, 1);
    expect(media.loads(url)).toBe(2);
    await advance(1, 1);
    expect(media.loads(url)).toBe(3);
    await advance(260 + 520);
    expect(await pending).toMatchObject({ width: 600, height: 150, previewStatus: 'ready' });
    expect(media.loads(url)).toBe(5);
  });
});

describe('importMedia of existing content and measuring', () => {
  it.each<[string, MediaImportSource & { kind: 'content' }, object]>([
    [
      'a video without readable metadata',
      { kind: 'content', content: 'https://cdn.test/v.mp4', name: 'v.mp4' },
      { width: 320, height: 180, previewStatus: 'degraded' },
    ],
    [
      'audio',
      { kind: 'content', content: 'https://cdn.test/a.mp3', name: 'a.mp3', type: 'audio' },
      { width: 320, height: 144, previewStatus: 'ready' },
    ],
  ])('imports %s at the default size', async (_, source, expected) => {
    media.answer(source.content, { width: 1, height: 1 }, 'error');
    const result = await importMedia('p1', source);
    expect(result).toMatchObject({ ...expected, persisted: false, relativePath: source.content });
    expect(result.aspectRatio).toBeUndefined();
    expect(result.duration).toBeUndefined();
  });

  it('warns once and measures a non-asset reference only once', async () => {
    media.answer('https://cdn.test/v.mp4', { width: 1, height: 1 }, 'error');
    await importMedia('p1', { kind: 'content', content: 'https://cdn.test/v.mp4', name: 'v.mp4' });
    expect(media.loads('https://cdn.test/v.mp4')).toBe(2);
    const [text, error] = vi.mocked(console.warn).mock.calls[0];
    expect([text, (error as MediaImportError).code]).toEqual([
      'Media metadata fallback applied:',
      'asset-metadata-failed',
    ]);
  });

  it.each([
    [{ type: 'text' }, 'Unsupported media: notes.md'],
    [{ type: 'pdf', name: '', mimeType: 'application/pdf' }, 'Unsupported media: application/pdf'],
    [{ type: 'pdf', name: '' }, 'Unsupported media: application/octet-stream'],
  ])('refuses content of %j', async (fields, message) => {
    const source = { kind: 'content' as const, content: 'x', name: 'notes.md', ...fields };
    const failure = await failureOf(importMedia('p1', source));
    expect([failure?.code, failure?.message]).toEqual(['unsupported-media', message]);
  });

  it('probes a differing preview first and falls back to the display address', async () => {
    const source = { kind: 'content' as const, content: 'https://cdn.test/p.png', name: 'p.png', previewUrl: 'blob:x' };
    media.answer('https://cdn.test/p.png', WIDE);
    const result = await importMedia('p1', source);
    expect([result.renderProbe, result.previewUrl, media.loads('blob:x')]).toEqual(['disk', null, 1]);
  });

  it('gives up on a media element that answers nothing within 20 s', async () => {
    media.answer('https://cdn.test/s.mp4', 'stall');
    const pending = failureOf(importMedia('p1', { kind: 'content', content: 'https://cdn.test/s.mp4', name: 's.mp4' }));
    await advance(19_990, 1_000);
    expect(media.released()).toBe(0);
    await advance(20);
    expect((await pending)?.code).toBe('asset-resolve-failed');
    expect(media.released()).toBe(1);

    media.answer('https://cdn.test/m.mp4', { width: 1, height: 1 }, 'stall');
    const degraded = importMedia('p1', { kind: 'content', content: 'https://cdn.test/m.mp4', name: 'm.mp4' });
    await advance(20_000, 1_000);
    expect((await degraded).previewStatus).toBe('degraded');
  });

  it('makes a local preview at once from a file', () => {
    const file = new File([new Uint8Array(5)], 'Clip.MOV');
    expect(createLocalPreviewMedia(file)).toMatchObject({
      type: 'video',
      mimeType: 'video/quicktime',
      relativePath: 'blob:test/1',
      previewUrl: 'blob:test/1',
      renderProbe: 'preview',
      persisted: false,
      width: 320,
      height: 180,
      sizeBytes: 5,
    });
    objectUrlsFail = true;
    expect(() => createLocalPreviewMedia(file)).toThrow('Unable to create local preview: Clip.MOV');
  });
});

describe('importMedia in a browser', () => {
  let cloud: FakeCloudFetch;
  beforeEach(() => {
    cloud = installFakeCloudFetch();
    vi.stubGlobal('indexedDB', createFakeIndexedDb().factory);
  });
  afterEach(() => cloud.restore());

  it('stores the cloud address of an upload and shows it', async () => {
    cloud.on('POST /api/beta/assets', () => jsonAnswer(200, { url: 'https://files.test/a.png' }));
    media.answer('https://files.test/a.png', WIDE);
    const result = await importMedia('p1', { kind: 'file', file: png() });
    expect(result).toMatchObject({ relativePath: 'https://files.test/a.png', persisted: true, renderProbe: 'disk' });
    expect(cloud.requests[0].headers.get('x-zelk-project-id')).toBe('p1');
  });

  it('keeps a fresh browser record when the upload answers without an address', async () => {
    cloud.on('POST /api/beta/assets', () => jsonAnswer(200, {}));
    media.answer('blob:test/1', WIDE);
    const result = await importMedia('p1', { kind: 'file', file: png() });
    expect(result.relativePath).toMatch(/^browser-media:\/\//);
    expect(result.resolvedUrl).toBe('blob:test/1');
  });

  it.each([
    [false, null],
    [true, 'browser-media'],
  ])('with localFirst %s, a failed upload ends as %j', async (localFirst, kept) => {
    cloud.on('POST /api/beta/assets', () => jsonAnswer(413, { message: 'too large' }));
    media.answer('blob:test/1', WIDE);
    const outcome = await importMedia('p1', { kind: 'file', file: png() }, { localFirst }).catch(
      (error: MediaImportError) => error,
    );
    if (kept === null) {
      expect([(outcome as MediaImportError).code, (outcome as Error).message]).toEqual([
        'source-read-failed',
        'Unable to persist local preview: wide.png',
      ]);
      expect(console.warn).not.toHaveBeenCalled();
    } else {
      expect((outcome as { relativePath: string }).relativePath).toMatch(/^browser-media:\/\//);
      expect(vi.mocked(console.warn).mock.calls[0][0]).toBe(
        'Cloud asset upload failed; keeping the local browser copy:',
      );
    }
  });
});
