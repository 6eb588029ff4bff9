import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeIndexedDb, type FakeIndexedDb } from './fakeIndexedDb';
import { cacheRemoteMedia, getCachedRemoteMedia } from './browserMediaStore';
import {
  describeMediaDownloadFailure,
  downloadRemoteMedia,
  downloadRemoteMediaCached,
  readMediaResponse,
  type MediaDownloadAttempt,
} from './remoteMedia';

const network = { networkError: new TypeError('Failed to fetch') };
const status = (code: number): MediaDownloadAttempt => ({ status: code });

it.each<[MediaDownloadAttempt | null, MediaDownloadAttempt | null, string]>([
  [status(403), status(404), '媒体源文件已过期或被删除，请重新生成或重新导入'],
  [network, status(410), '媒体源文件已过期或被删除，请重新生成或重新导入'],
  [status(401), network, '登录状态已失效，无法读取在线媒体，请重新登录'],
  [status(413), status(500), '媒体文件过大，无法在线读取，请使用原始下载地址'],
  [status(415), status(500), '当前媒体格式不支持在线预览，请使用下载按钮'],
  [status(429), network, '媒体预览服务繁忙，请稍后重试'],
  [status(503), status(500), '媒体预览服务繁忙，请稍后重试'],
  [network, network, '媒体服务暂未连接，且源文件不允许浏览器直接读取；下载仍可能可用'],
  [status(500), network, '媒体源不允许浏览器直接读取；请使用下载按钮'],
  [status(500), status(502), '媒体预览服务暂不可用（500），请稍后重试'],
  [network, status(502), '媒体源读取失败（502），请稍后重试'],
  [null, null, '媒体暂时无法在线读取，请稍后重试'],
])('proxy %j then direct %j: %s', (proxy, direct, message) => {
  expect(describeMediaDownloadFailure(proxy, direct).message).toBe(message);
});

describe('the response reader', () => {
  const streamOf = (...chunks: number[][]) =>
    new ReadableStream<Uint8Array>({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(new Uint8Array(chunk));
        controller.close();
      },
    });

  it.each([
    [
      'with a length',
      { 'content-type': 'video/mp4', 'content-length': '5' },
      [
        [2, 5, false],
        [5, 5, false],
      ],
      'video/mp4',
    ],
    [
      'without a length',
      { 'content-type': 'audio/wav' },
      [
        [2, 0, false],
        [5, 0, false],
      ],
      'audio/wav',
    ],
    [
      'without a type',
      {},
      [
        [2, 0, false],
        [5, 0, false],
      ],
      'application/octet-stream',
    ],
  ])('reads chunks %s', async (_label, headers, progress, type) => {
    const onProgress = vi.fn();
    const blob = await readMediaResponse(new Response(streamOf([1, 2], [3, 4, 5]), { headers }), onProgress);
    expect(onProgress.mock.calls).toEqual(progress);
    expect(blob.type).toBe(type);
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3, 4, 5]));
  });

  it('reads a body without a stream at once', async () => {
    const onProgress = vi.fn();
    const response = {
      body: null,
      headers: new Headers({ 'content-type': 'image/png' }),
      blob: async () => new Blob([new Uint8Array([1, 2, 3])]),
    } as unknown as Response;
    const blob = await readMediaResponse(response, onProgress);
    expect(onProgress.mock.calls).toEqual([[3, 3, false]]);
    expect(blob.type).toBe('image/png');
  });

  it.each(['text/html; charset=utf-8', 'application/json'])('refuses %s and cancels the body', async (type) => {
    const body = streamOf([1]);
    const cancel = vi.spyOn(body, 'cancel');
    await expect(readMediaResponse(new Response(body, { headers: { 'content-type': type } }))).rejects.toThrow(
      '媒体地址返回的不是可预览文件，请重新生成或重新导入',
    );
    expect(cancel).toHaveBeenCalled();
  });
});

describe('downloads', () => {
  let db: FakeIndexedDb;
  let fetch: ReturnType<typeof vi.fn>;
  const media = (...values: number[]) =>
    new Response(new Uint8Array(values), { headers: { 'content-type': 'image/png' } });
  beforeEach(() => {
    db = createFakeIndexedDb();
    vi.stubGlobal('indexedDB', db.factory);
    fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('tries the proxy, then the address itself without credentials or referrer', async () => {
    fetch.mockResolvedValueOnce(new Response('', { status: 500 })).mockResolvedValueOnce(media(1, 2));
    const blob = await downloadRemoteMedia('https://cdn.example/a.png');
    expect(blob.size).toBe(2);
    expect(fetch.mock.calls[1]).toEqual([
      'https://cdn.example/a.png',
      { credentials: 'omit', referrerPolicy: 'no-referrer' },
    ]);
  });

  it('fails at once when the proxy answers a page instead of media', async () => {
    fetch.mockResolvedValueOnce(new Response('<html>', { headers: { 'content-type': 'text/html' } }));
    await expect(downloadRemoteMedia('https://cdn.example/a.png')).rejects.toThrow(
      '媒体地址返回的不是可预览文件，请重新生成或重新导入',
    );
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('describes both failed attempts', async () => {
    fetch.mockResolvedValueOnce(new Response('', { status: 500 })).mockRejectedValueOnce(new TypeError('cors'));
    await expect(downloadRemoteMedia('https://cdn.example/a.png')).rejects.toThrow(
      '媒体源不允许浏览器直接读取；请使用下载按钮',
    );
  });

  it('serves a second download from the cache with progress (size, size, true)', async () => {
    fetch.mockImplementation(async () => media(1, 2, 3));
    await downloadRemoteMediaCached('https://cdn.example/a.png');
    const onProgress = vi.fn();
    const blob = await downloadRemoteMediaCached('https://cdn.example/a.png', { onProgress });
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(blob.size).toBe(3);
    expect(onProgress.mock.calls).toEqual([[3, 3, true]]);
  });

  it('lets concurrent callers share one transfer', async () => {
    let answer: (response: Response) => void = () => {};
    fetch.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const first = vi.fn();
    const second = vi.fn();
    const downloads = [
      downloadRemoteMediaCached('https://cdn.example/b.png', { onProgress: first }),
      downloadRemoteMediaCached('https://cdn.example/b.png', { onProgress: second }),
    ];
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
    answer(media(1, 2));
    const [a, b] = await Promise.all(downloads);
    expect(a).toBe(b);
    expect(fetch).toHaveBeenCalledTimes(1);
    // whichever caller's cache lookup ends first owns the transfer; the other is told at the end
    const [owner, joiner] =
      second.mock.calls.length === 1 && second.mock.calls[0][2] ? [first, second] : [second, first];
    expect(owner.mock.calls.at(-1)).toEqual([2, 0, false]);
    expect(joiner.mock.calls).toEqual([[2, 2, true]]);
  });

  it('succeeds when the cache refuses the write, and reads nothing without a database', async () => {
    db.refuseWrites = new DOMException('full', 'QuotaExceededError');
    fetch.mockImplementation(async () => media(9));
    expect((await downloadRemoteMediaCached('https://cdn.example/c.png')).size).toBe(1);
    expect(await getCachedRemoteMedia('https://cdn.example/c.png')).toBeNull();
    await expect(cacheRemoteMedia('https://cdn.example/c.png', new Blob(['x']))).rejects.toMatchObject({
      name: 'QuotaExceededError',
    });
    vi.stubGlobal('indexedDB', undefined);
    expect(await getCachedRemoteMedia('https://cdn.example/c.png')).toBeNull();
    await expect(cacheRemoteMedia('https://cdn.example/c.png', new Blob(['x']))).resolves.toBeUndefined();
  });
});
