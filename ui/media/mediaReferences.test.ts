import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearCloudToken, setCloudToken } from '../foundation/cloudToken';
import { installFakeStorageShell, APP_LOCAL_DATA, type FakeStorageShell } from '../projects/fakeStorageShell';
import { ensureStorageTarget, resetStorageLocationForTests } from '../projects/storageLocation';
import {
  fetchVideoPreviewUrl,
  isAbsoluteLocalPath,
  resolveNodeContent,
  tryResolveNodeContent,
} from './mediaReferences';

const asset = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;
const projectFolder = `${APP_LOCAL_DATA}/workspace/p1`;

describe('resolveNodeContent', () => {
  let fake: FakeStorageShell | null = null;
  beforeEach(() => resetStorageLocationForTests());
  afterEach(() => {
    fake?.uninstall();
    fake = null;
  });

  // [reference, on the desktop, in a browser]
  it.each([
    ['', '', ''],
    ['browser-media://1-abc123-a.png', '', ''],
    ['data:image/png;base64,AA==', 'data:image/png;base64,AA==', 'data:image/png;base64,AA=='],
    ['https://cdn.example/a.png', 'https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['HTTPS://cdn.example/a.mp4', 'HTTPS://cdn.example/a.mp4', 'HTTPS://cdn.example/a.mp4'],
    ['blob:zelk://localhost/1', 'blob:zelk://localhost/1', 'blob:zelk://localhost/1'],
    ['zelk://localhost/logo.svg', 'zelk://localhost/logo.svg', 'zelk://localhost/logo.svg'],
    ['assets/images/a.png', asset(`${projectFolder}/assets/images/a.png`), 'assets/images/a.png'],
    ['assets/images/../../x.png', 'assets/images/../../x.png', 'assets/images/../../x.png'],
    ['/home/user/a.png', asset('/home/user/a.png'), '/home/user/a.png'],
    ['C:\\media\\a.png', asset('C:\\media\\a.png'), 'C:\\media\\a.png'],
    ['\\\\server\\share\\a.png', asset('\\\\server\\share\\a.png'), '\\\\server\\share\\a.png'],
    ['images/a.png', 'images/a.png', 'images/a.png'],
  ])('%j', async (reference, desktop, browser) => {
    expect(resolveNodeContent('p1', reference)).toBe(browser);
    fake = installFakeStorageShell();
    await ensureStorageTarget();
    expect(resolveNodeContent('p1', reference)).toBe(desktop);
  });

  it('leaves project media unchanged on the desktop while no project folder is known', () => {
    fake = installFakeStorageShell();
    expect(resolveNodeContent('p1', 'assets/images/a.png')).toBe('assets/images/a.png');
  });

  it('tryResolveNodeContent answers null for nothing, stored blobs and failures', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(tryResolveNodeContent('p1', undefined)).toBeNull();
    expect(tryResolveNodeContent('p1', 42)).toBeNull();
    expect(tryResolveNodeContent('p1', 'browser-media://x')).toBeNull();
    expect(tryResolveNodeContent('p1', 'https://a/b.png')).toBe('https://a/b.png');
    const broken = new Proxy(
      {},
      {
        get() {
          throw new Error('bridge gone');
        },
      },
    );
    fake = installFakeStorageShell();
    fake.shell.convertFileSrc = () => (broken as { x: string }).x;
    expect(tryResolveNodeContent('p1', '/a.png')).toBeNull();
    expect(error).toHaveBeenCalledWith(
      'Failed to resolve media content:',
      expect.objectContaining({ message: 'bridge gone' }),
    );
    error.mockRestore();
  });
});

it.each([
  ['/a', true],
  ['C:\\a', true],
  ['d:/a', true],
  ['\\\\host\\a', true],
  ['C:a', false],
  ['folder/a.png', false],
  ['\\a', false],
  ['', false],
])('isAbsoluteLocalPath(%j) is %s', (text, expected) => {
  expect(isAbsoluteLocalPath(text)).toBe(expected);
});

describe('fetchVideoPreviewUrl', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    clearCloudToken();
  });

  it('exchanges https addresses in any case with the bearer token and passes others through', async () => {
    setCloudToken('tok');
    const fetch = vi.fn(async () => Response.json({ previewUrl: 'https://cdn/p.mp4' }));
    vi.stubGlobal('fetch', fetch);
    expect(await fetchVideoPreviewUrl('http://cdn/v.mp4')).toBe('http://cdn/v.mp4');
    expect(fetch).not.toHaveBeenCalled();
    expect(await fetchVideoPreviewUrl('HTTPS://cdn/v.mp4')).toBe('https://cdn/p.mp4');
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/ai\/media\/preview-tokens$/);
    expect(init).toMatchObject({
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' },
      body: JSON.stringify({ url: 'HTTPS://cdn/v.mp4' }),
    });
  });

  it.each([
    [new Response('no', { status: 502 }), '视频预览服务返回 502'],
    [Response.json({ other: 1 }), '视频预览服务未返回可播放地址'],
    [new Response('not json'), '视频预览服务未返回可播放地址'],
  ])('fails with the service text', async (response, message) => {
    vi.stubGlobal('fetch', async () => response);
    await expect(fetchVideoPreviewUrl('https://cdn/v.mp4')).rejects.toThrow(message);
  });
});
