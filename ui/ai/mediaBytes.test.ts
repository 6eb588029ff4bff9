// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { readMediaBytes } from './mediaBytes';
import { installFakeFetch, restoreFakes } from './testing/fakeFetch';

afterEach(() => {
  setShellBridge(null);
  restoreFakes();
});

function desktop() {
  const shell = createFakeShell();
  shell.handle('read_external_file', () => [1, 2]);
  setShellBridge(shell);
  return shell;
}

describe('the default media reader', () => {
  it.each([
    ['asset://localhost/%2Fhome%2Fme%2Fa%20b.png', '/home/me/a b.png'],
    ['/home/me/c.webp', '/home/me/c.webp'],
  ])('reads %s on the desktop by its path %s', async (reference, path) => {
    const shell = desktop();
    expect(await readMediaBytes(reference)).toEqual(new Uint8Array([1, 2]));
    expect(shell.calls).toEqual([{ command: 'read_external_file', args: { path } }]);
  });

  it('decodes data URLs and fetches http(s) in a browser page', async () => {
    expect(await readMediaBytes('data:image/png;base64,AQID')).toEqual(new Uint8Array([1, 2, 3]));
    const fake = installFakeFetch();
    fake.on('GET /a.png', () => new Response(new Uint8Array([9])));
    fake.on('GET /gone.png', () => new Response('', { status: 410 }));
    expect(await readMediaBytes('https://x.test/a.png')).toEqual(new Uint8Array([9]));
    await expect(readMediaBytes('https://x.test/gone.png')).rejects.toThrow('下载服务返回 410');
  });

  it.each([
    ['assets/images/a.png', undefined, '缺少项目标识，无法读取本地素材'],
    ['blob:zelk://localhost/1', undefined, '当前素材无法访问'],
    ['/home/me/a.png', undefined, '当前素材无法访问'],
  ])('refuses %s in a browser page', async (reference, projectId, text) => {
    await expect(readMediaBytes(reference, projectId)).rejects.toThrow(text);
  });
});
