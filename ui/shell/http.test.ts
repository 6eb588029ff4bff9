import { afterEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '.';
import { shellFetch } from './http';

describe('shellFetch', () => {
  afterEach(() => setShellBridge(null));

  function serve(chunks: Array<Uint8Array | string>, status = 200) {
    const shell = createFakeShell();
    let reads = 0;
    shell.handle('plugin:http|fetch', () => 7);
    shell.handle('plugin:http|fetch_send', () => ({
      status,
      statusText: 'OK',
      url: 'https://relay.example/v1/final',
      headers: [['content-type', 'application/json']],
    }));
    shell.handle('plugin:http|fetch_read_body', () => {
      const next = chunks[reads++];
      if (next === undefined) return null;
      if (typeof next === 'string') throw next;
      return next;
    });
    shell.handle('plugin:http|fetch_cancel', () => null);
    shell.handle('plugin:http|fetch_cancel_body', () => null);
    setShellBridge(shell);
    return shell;
  }

  it('sends method, headers and body bytes, and streams the answer', async () => {
    const shell = serve([new TextEncoder().encode('{"a":'), new TextEncoder().encode('1}')]);
    const response = await shellFetch('https://relay.example/v1/x', {
      method: 'post',
      headers: { Authorization: 'Bearer k', 'Content-Type': 'application/json' },
      body: '{"q":1}',
    });
    expect(response.status).toBe(200);
    expect(response.url).toBe('https://relay.example/v1/final');
    expect(response.headers.get('content-type')).toBe('application/json');
    expect(await response.json()).toEqual({ a: 1 });
    const created = shell.calls[0];
    expect(created.command).toBe('plugin:http|fetch');
    expect(created.args.clientConfig).toEqual({
      method: 'POST',
      url: 'https://relay.example/v1/x',
      headers: [
        ['authorization', 'Bearer k'],
        ['content-type', 'application/json'],
      ],
    });
    expect(new TextDecoder().decode(created.args.body as Uint8Array)).toBe('{"q":1}');
  });

  it('turns a failed body read into a stream error and a refused send into a TypeError', async () => {
    serve([new Uint8Array([1]), 'connection reset']);
    const response = await shellFetch('https://relay.example/v1/x');
    await expect(response.arrayBuffer()).rejects.toThrow('connection reset');

    const shell = serve([]);
    shell.handle('plugin:http|fetch_send', () => {
      throw 'url not allowed on the configured scope: http://203.0.113.9/';
    });
    await expect(shellFetch('https://relay.example/redirects')).rejects.toThrow(TypeError);
  });

  it('cancels the request when the signal aborts', async () => {
    const shell = serve([]);
    const controller = new AbortController();
    const response = await shellFetch('https://relay.example/v1/x', { signal: controller.signal });
    controller.abort();
    await Promise.resolve();
    expect(shell.calls.some((call) => call.command === 'plugin:http|fetch_cancel')).toBe(true);
    expect(response.status).toBe(200);
  });
});
