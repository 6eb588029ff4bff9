import { afterEach, describe, expect, it } from 'vitest';
import { convertFileSrc, createFakeShell, invoke, isDesktopShell, listen, setShellBridge } from '.';

describe('shell wrapper', () => {
  afterEach(() => setShellBridge(null));

  it('rejects with a plain string when no desktop shell is present', async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invoke('get_api_key')).rejects.toBe('desktop shell unavailable');
  });

  it('routes calls, rejections and events through the installed bridge', async () => {
    const shell = createFakeShell();
    shell.handle('get_api_key', () => 'secret');
    shell.handle('set_api_key', () => {
      throw new Error('keychain locked');
    });
    setShellBridge(shell);

    expect(isDesktopShell()).toBe(true);
    await expect(invoke('get_api_key')).resolves.toBe('secret');
    await expect(invoke('set_api_key', { value: 'x' })).rejects.toBe('keychain locked');
    await expect(invoke('no_such_command')).rejects.toBe('command no_such_command not found');

    const seen: unknown[] = [];
    const unlisten = await listen('zelk://drop', (event) => seen.push(event.payload));
    shell.emit('zelk://drop', { paths: ['/a'] });
    unlisten();
    shell.emit('zelk://drop', { paths: ['/b'] });
    expect(seen).toEqual([{ paths: ['/a'] }]);
  });

  it('encodes every special character of a path into the asset address', () => {
    const url = convertFileSrc('/home/u/我的 文件#1?.png');
    expect(url.startsWith('asset://localhost/')).toBe(true);
    expect(decodeURIComponent(url.slice('asset://localhost/'.length))).toBe('/home/u/我的 文件#1?.png');
    expect(url).not.toMatch(/[ #?]/);
  });
});
