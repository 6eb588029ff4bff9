// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { setMediaBytesReader } from './mediaBytes';
import {
  imageMimeTypeFromName,
  readReferenceBlob,
  uploadCloudReferences,
  uploadReferenceImages,
  type ReferenceMedia,
} from './references';
import {
  hang,
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  restoreFakes,
  runClock,
} from './testing/fakeFetch';

const bytes = (size: number) => new Uint8Array(size).fill(7);

afterEach(() => {
  restoreFakes();
  setMediaBytesReader(null);
  setShellBridge(null);
});

describe('imageMimeTypeFromName', () => {
  it.each([
    ['image/webp', 'x.png', 'image/webp'],
    ['', 'assets/images/a.JPG?v=2', 'image/jpeg'],
    ['', 'https://x.test/a.jpeg#top', 'image/jpeg'],
    ['application/octet-stream', 'a.webp', 'image/webp'],
    ['', 'a.gif', 'image/gif'],
    ['', 'a.avif', 'image/avif'],
    ['', 'a.svg', 'image/svg+xml'],
    ['', 'a.bmp', 'image/png'],
    ['', 'https://x.test/a.jpg.html', 'image/png'],
  ])('blob %s named %s → %s', (type, name, expected) => {
    expect(imageMimeTypeFromName(new Blob([], { type }), name)).toBe(expected);
  });
});

describe('uploadReferenceImages', () => {
  it('uploads each image raw, in order, with its headers, and returns the temporary URLs', async () => {
    const fake = installFakeFetch();
    const read = vi.fn(async (reference: string) =>
      reference.includes('bad') ? Promise.reject(new Error()) : bytes(3),
    );
    setMediaBytesReader(read);
    fake.on(
      'POST /api/ai/media/references',
      () => json(200, { url: 'https://cdn.test/r1.jpg' }),
      () => json(200, { url: 'https://cdn.test/r2.png' }),
    );
    const urls = await uploadReferenceImages(
      'gpt-image-2',
      ['assets/images/a.jpg', 'data:image/webp;base64,AAAA'],
      'p1',
    );
    expect(urls).toEqual(['https://cdn.test/r1.jpg', 'https://cdn.test/r2.png']);
    expect(read).toHaveBeenCalledWith('assets/images/a.jpg', 'p1');
    const [first, second] = fake.requests;
    expect(Object.fromEntries(first.headers)).toMatchObject({
      'content-type': 'image/jpeg',
      'x-zelk-model': 'gpt-image-2',
      'x-zelk-media-kind': 'image',
      'x-zelk-media-role': 'reference',
      'x-zelk-file-name': 'reference-1',
    });
    expect(first.headers.has('x-zelk-request-id')).toBe(false);
    expect(second.headers.get('content-type')).toBe('image/webp');
    expect(second.headers.get('x-zelk-file-name')).toBe('reference-2');
    expect((await first.arrayBuffer()).byteLength).toBe(3);

    await expect(uploadReferenceImages('m', ['assets/bad.png'], 'p1')).rejects.toThrow(
      '读取参考图片失败：当前素材无法访问',
    );
  });

  it('reads project media without a project id as a failure with the reader text', async () => {
    installFakeFetch();
    await expect(uploadReferenceImages('m', ['assets/images/a.png'])).rejects.toThrow(
      '读取参考图片失败：缺少项目标识，无法读取本地素材',
    );
  });
});

describe('uploadCloudReferences', () => {
  beforeEach(() => setMediaBytesReader(async () => bytes(4)));

  it('passes public and trusted addresses and uploads local media, keeping the answer fields', async () => {
    const fake = installFakeFetch();
    const shell = createFakeShell();
    shell.handle('read_external_file', () => bytes(5));
    setShellBridge(shell);
    setMediaBytesReader(null);
    fake.on('POST /api/ai/media/references', () =>
      json(200, {
        type: 'image',
        url: 'https://cdn.test/u1.png',
        role: 'first_frame',
        sizeBytes: 5,
        mimeType: 'image/png',
      }),
    );
    const references: ReferenceMedia[] = [
      { type: 'image', url: 'HTTPS://cdn.test/a.png', name: 'a' },
      { type: 'video', url: 'asset://trusted-42', role: 'last_frame' },
      { type: 'image', url: 'asset://localhost/%2Fhome%2Fme%2Fshot%201.png', role: 'first_frame', name: '镜头 1.png' },
    ];
    const prepared = await uploadCloudReferences('seedance-2.0', references);
    expect(prepared).toEqual([
      { type: 'image', url: 'HTTPS://cdn.test/a.png', role: 'reference', name: 'a' },
      { type: 'video', url: 'asset://trusted-42', role: 'last_frame' },
      {
        type: 'image',
        url: 'https://cdn.test/u1.png',
        role: 'first_frame',
        name: '镜头 1.png',
        bytes: 5,
        mimeType: 'image/png',
      },
    ]);
    expect(shell.calls).toEqual([{ command: 'read_external_file', args: { path: '/home/me/shot 1.png' } }]);
    expect(fake.requests).toHaveLength(1);
    expect(Object.fromEntries(fake.requests[0].headers)).toMatchObject({
      'content-type': 'image/png',
      'x-zelk-model': 'seedance-2.0',
      'x-zelk-media-kind': 'image',
      'x-zelk-media-role': 'first_frame',
      'x-zelk-file-name': encodeURIComponent('镜头 1.png'),
    });
  });

  it.each([
    ['a kind the model takes none of', { type: 'video', url: 'assets/v.mp4' }, 4, '当前模型不支持此类参考素材。'],
    ['an image over the limit', { type: 'image', url: 'assets/i.png' }, 9 * 1_048_576, '图片参考单个不能超过 8MB。'],
  ] as const)('refuses %s', async (_, reference, size, text) => {
    installFakeFetch();
    setMediaBytesReader(async () => bytes(size));
    await expect(uploadCloudReferences('sora-2', [{ ...reference, projectId: 'p1' }])).rejects.toThrow(text);
  });
});

describe('readReferenceBlob', () => {
  it('reads the original content first, falling back to the shown URL with a warning', async () => {
    const fake = installFakeFetch();
    fake.on('GET /preview.mp4', () => new Response(bytes(2), { headers: { 'content-type': 'video/mp4' } }));
    setMediaBytesReader(async () => bytes(6));
    const original = await readReferenceBlob({
      type: 'video',
      url: 'https://x.test/preview.mp4',
      sourceContent: 'assets/v.mp4',
    });
    expect([original.size, original.type]).toEqual([6, 'video/mp4']);

    setMediaBytesReader(async () => Promise.reject(new Error('gone')));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const preview = await readReferenceBlob({
      type: 'video',
      url: 'https://x.test/preview.mp4',
      sourceContent: 'assets/v.mp4',
    });
    expect([preview.size, preview.type]).toEqual([2, 'video/mp4']);
    expect(warn.mock.calls[0][0]).toBe(
      'Unable to read original video reference content, falling back to its preview URL:',
    );
    warn.mockRestore();
  });

  it.each([
    [
      'a page of another type',
      () => new Response('<html>', { headers: { 'content-type': 'text/html' } }),
      '参考素材类型与节点类型不一致。',
    ],
    ['a failure status', () => new Response('x', { status: 403 }), '读取音频参考失败。'],
    ['a failed fetch on both paths', networkFailure, '读取音频参考失败，请重新导入该素材。'],
  ])('fails on %s', async (_, handler, text) => {
    const fake = installFakeFetch();
    fake.on('GET /a.mp3', handler);
    await expect(readReferenceBlob({ type: 'audio', url: 'https://x.test/a.mp3' })).rejects.toThrow(text);
  });

  it('gives up on a URL that does not answer within 60 s', async () => {
    const clock = installManualClock();
    installFakeFetch().on('GET /a.mp3', hang);
    const outcome = await runClock(clock, readReferenceBlob({ type: 'audio', url: 'https://x.test/a.mp3' }), 5_000);
    expect((outcome.error as Error).message).toBe('读取音频参考失败，请重新导入该素材。');
    expect(clock.now() - 1_000_000).toBeGreaterThanOrEqual(60_000);
  });
});
