import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_LOCAL_DATA, installFakeStorageShell, type FakeStorageShell } from '../projects/fakeStorageShell';
import { ensureStorageTarget, resetStorageLocationForTests } from '../projects/storageLocation';
import { createFakeIndexedDb } from './fakeIndexedDb';
import { putBrowserMedia } from './browserMediaStore';
import { fetchRemoteMediaBytes, readMediaAsDataUrl, readMediaBytes } from './mediaBytes';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../foundation/objectUrls';

const bytes = (...values: number[]) => new Uint8Array(values);
const projectFolder = `${APP_LOCAL_DATA}/workspace/p1`;
const assetUrl = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;

let objectUrlCount = 0;
beforeEach(() => {
  resetStorageLocationForTests();
  vi.stubGlobal('indexedDB', createFakeIndexedDb().factory);
  URL.createObjectURL = () => `blob:zelk://localhost/${(objectUrlCount += 1)}`;
  URL.revokeObjectURL = () => {};
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('readMediaBytes in both settings', () => {
  it.each([
    ['data:image/png;base64,AQID', bytes(1, 2, 3)],
    ['data:;base64,AQ\nID', bytes(1, 2, 3)],
    ['data:image/png;name=a.png;base64,AQID', bytes(1, 2, 3)],
  ])('decodes %j', async (reference, expected) => {
    expect(await readMediaBytes(reference, '')).toEqual(expected);
  });

  it.each(['data:image/png;base64', 'data:image/png;base64,@@@'])('refuses the data URL %j', async (reference) => {
    await expect(readMediaBytes(reference, '')).rejects.toThrow('无效的图片数据');
  });

  it('reads stored media and fails for a missing record', async () => {
    const reference = await putBrowserMedia(new Blob([bytes(7, 8)]), 'a.png', 'image/png');
    expect(await readMediaBytes(reference, '')).toEqual(bytes(7, 8));
    await expect(readMediaBytes('browser-media://1-abcdef-gone.png', '')).rejects.toThrow('本地素材已失效，请重新上传');
  });

  it.each([
    ['assets/images/a.png', '', '缺少项目标识，无法读取本地素材'],
    ['assets/images/../../../etc/passwd', 'p1', '不是有效的项目素材路径'],
    ['assets/images\\..\\x.png', 'p1', '不是有效的项目素材路径'],
    ['assets//etc/passwd', 'p1', '不是有效的项目素材路径'],
    ['assets/C:/x.png', 'p1', '不是有效的项目素材路径'],
  ])('refuses %j of project %j', async (reference, projectId, message) => {
    await expect(readMediaBytes(reference, projectId)).rejects.toThrow(message);
  });

  it('reads a registered blob: address from its Blob and fails once it is revoked', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    const url = createMediaObjectUrl(new Blob([bytes(4, 5)]));
    expect(await readMediaBytes(url, '')).toEqual(bytes(4, 5));
    revokeMediaObjectUrl(url);
    await expect(readMediaBytes(url, '')).rejects.toThrow('本地素材已失效，请重新上传');
    await expect(readMediaBytes('blob:zelk://localhost/unknown', '')).rejects.toThrow('本地素材已失效，请重新上传');
    expect(fetch).not.toHaveBeenCalled();
  });

  it('fetches other local addresses in a browser and reports their status', async () => {
    vi.stubGlobal('fetch', async (url: string) =>
      url === 'logo.bin' ? new Response(bytes(9)) : new Response('', { status: 404 }),
    );
    expect(await readMediaBytes('logo.bin', '')).toEqual(bytes(9));
    await expect(readMediaBytes('missing.bin', '')).rejects.toThrow('读取本地媒体失败：404');
  });
});

describe('readMediaBytes on the desktop', () => {
  let fake: FakeStorageShell;
  let fetch: ReturnType<typeof vi.fn>;
  beforeEach(async () => {
    fake = installFakeStorageShell();
    await ensureStorageTarget();
    fake.dirs.add(`${projectFolder}/assets/images`);
    fake.files.set(`${projectFolder}/assets/images/a.png`, bytes(1, 1));
    fake.shell.handle('read_external_file', (args) => {
      if (args.path === '/home/user/b.png') return bytes(2, 2);
      throw 'forbidden path: ' + String(args.path);
    });
    fetch = vi.fn(async () => new Response(bytes(3, 3)));
    vi.stubGlobal('fetch', fetch);
  });
  afterEach(() => fake.uninstall());

  it.each([
    ['assets/images/a.png', bytes(1, 1)],
    [assetUrl(`${projectFolder}/assets/images/a.png`), bytes(1, 1)],
    ['/home/user/b.png', bytes(2, 2)],
    [assetUrl('/home/user/b.png'), bytes(2, 2)],
    ['zelk://localhost/logo.bin', bytes(3, 3)],
  ])('reads %j', async (reference, expected) => {
    expect(await readMediaBytes(reference, 'p1')).toEqual(expected);
  });

  it('sends asset addresses inside and outside the project to the right reader, fetching neither', async () => {
    await readMediaBytes(assetUrl(`${projectFolder}/assets/images/a.png`), 'p1');
    expect(fake.commands('read_external_file')).toEqual([]);
    // another project's folder is not this project's media: the host's scopes decide
    await expect(readMediaBytes(assetUrl(`${APP_LOCAL_DATA}/workspace/p2/assets/images/a.png`), 'p1')).rejects.toBe(
      `forbidden path: ${APP_LOCAL_DATA}/workspace/p2/assets/images/a.png`,
    );
    await expect(readMediaBytes(assetUrl(`${projectFolder}/assets/images/../../../x.png`), 'p1')).rejects.toBe(
      `forbidden path: ${projectFolder}/assets/images/../../../x.png`,
    );
    expect(fetch).not.toHaveBeenCalled();
  });

  it('refuses addresses of other schemes without fetching them', async () => {
    await expect(readMediaBytes('file:///etc/passwd', 'p1')).rejects.toThrow('读取本地媒体失败：不支持的地址');
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('fetchRemoteMediaBytes', () => {
  it('asks the address through the host first, then the proxy, with the token only on the proxy', async () => {
    const fake = installFakeStorageShell();
    localStorage.clear();
    const sent: Array<{ url: string; headers: Array<[string, string]> }> = [];
    let directStatus = 200;
    fake.shell.handle('plugin:http|fetch', (args) => {
      const config = args.clientConfig as { url: string; headers: Array<[string, string]> };
      sent.push(config);
      return 1;
    });
    fake.shell.handle('plugin:http|fetch_send', () => ({ status: directStatus, statusText: '', url: '', headers: [] }));
    let chunks = [bytes(1, 2), null];
    fake.shell.handle('plugin:http|fetch_read_body', () => chunks.shift() ?? null);
    fake.shell.handle('plugin:http|fetch_cancel_body', () => null);
    const proxy = vi.fn(async () => new Response(bytes(5), { headers: { 'content-type': 'image/png' } }));
    vi.stubGlobal('fetch', proxy);

    expect(await fetchRemoteMediaBytes('https://cdn.example/a.png')).toEqual(bytes(1, 2));
    expect(proxy).not.toHaveBeenCalled();
    expect(sent[0].headers.some(([name]) => name.toLowerCase() === 'authorization')).toBe(false);

    directStatus = 403;
    chunks = [];
    expect(await fetchRemoteMediaBytes('https://cdn.example/a.png')).toEqual(bytes(5));
    const [url, init] = proxy.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/ai\/media\/download$/);
    expect(JSON.parse(String(init.body))).toEqual({ url: 'https://cdn.example/a.png' });

    proxy.mockImplementation(async () => new Response('', { status: 502 }));
    await expect(fetchRemoteMediaBytes('https://cdn.example/a.png')).rejects.toThrow('下载服务返回 502');
    fake.uninstall();
  });
});

describe('readMediaAsDataUrl', () => {
  it('keeps data URLs and encodes other media with the given type', async () => {
    expect(await readMediaAsDataUrl('data:image/gif;base64,AQ==')).toBe('data:image/gif;base64,AQ==');
    const url = createMediaObjectUrl(new Blob([bytes(1, 2, 3)]));
    expect(await readMediaAsDataUrl(url)).toBe('data:image/png;base64,AQID');
    expect(await readMediaAsDataUrl(url, 'image/webp')).toBe('data:image/webp;base64,AQID');
  });
});
