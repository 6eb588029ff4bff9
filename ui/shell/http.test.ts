// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '.';
import { shellFetch } from './http';

describe('shellFetch', () => {
  afterEach(() => setShellBridge(null));

  const sentHeaders = (shell: ReturnType<typeof serve>) =>
    new Headers((shell.calls[0].args.clientConfig as { headers: Array<[string, string]> }).headers);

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

  it.each([
    ['a FormData', () => new FormData(), /^multipart\/form-data; boundary=/],
    ['a Blob', () => new Blob(['x'], { type: 'image/png' }), /^image\/png$/],
    ['URLSearchParams', () => new URLSearchParams({ a: '1' }), /^application\/x-www-form-urlencoded/],
  ])('keeps the content type that %s body brings', async (_, makeBody, expected) => {
    const shell = serve([]);
    const body = makeBody();
    if (body instanceof FormData) body.append('image', new Blob(['png'], { type: 'image/png' }), 'reference-1.png');
    await shellFetch('https://relay.example/v1/images/edits', { method: 'POST', body });
    const headers = sentHeaders(shell);
    expect(headers.get('content-type')).toMatch(expected);
    const sent = new TextDecoder().decode(shell.calls[0].args.body as Uint8Array);
    if (body instanceof FormData) expect(sent).toContain(headers.get('content-type')!.split('boundary=')[1]);
  });

  it('writes a FormData out itself, so its files and fields read back as they were appended', async () => {
    const shell = serve([]);
    const form = new FormData();
    form.append('prompt', '合成 "两张" 图');
    form.append('image', new Blob([new Uint8Array([137, 80, 78, 71, 0, 255])], { type: 'image/png' }), 'a.png');
    form.append('image[]', new Blob(['raw']), 'b "c".bin');
    await shellFetch('https://relay.example/v1/images/edits', { method: 'POST', body: form });
    const sent = new Response(shell.calls[0].args.body as Uint8Array<ArrayBuffer>, {
      headers: { 'content-type': sentHeaders(shell).get('content-type')! },
    });
    const read = await sent.formData();
    expect(read.get('prompt')).toBe('合成 "两张" 图');
    const first = read.get('image') as File;
    expect([first.name, first.type, [...new Uint8Array(await first.arrayBuffer())]]).toEqual([
      'a.png',
      'image/png',
      [137, 80, 78, 71, 0, 255],
    ]);
    const second = read.get('image[]') as File;
    expect([second.name, second.type, await second.text()]).toEqual(['b "c".bin', 'application/octet-stream', 'raw']);
  });

  it('lets a content type the caller set win over the one the body brings', async () => {
    const shell = serve([]);
    await shellFetch('https://relay.example/x', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: new Blob(['x'], { type: 'image/png' }),
    });
    expect(sentHeaders(shell).get('content-type')).toBe('application/octet-stream');
  });

  it('rejects with the signal reason when aborted before or while the answer is awaited', async () => {
    serve([]);
    const reason = new DOMException('signal timed out', 'TimeoutError');
    await expect(shellFetch('https://relay.example/x', { signal: AbortSignal.abort(reason) })).rejects.toBe(reason);

    const shell = serve([]);
    shell.handle('plugin:http|fetch_send', () => new Promise(() => undefined));
    const controller = new AbortController();
    const pending = shellFetch('https://relay.example/x', { signal: controller.signal });
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort(reason);
    await expect(pending).rejects.toBe(reason);
    expect(shell.calls.some((call) => call.command === 'plugin:http|fetch_cancel')).toBe(true);
  });

  it.each(['plugin:http|fetch', 'plugin:http|fetch_send'])(
    'turns a refusal of %s into a TypeError starting "Failed to fetch: "',
    async (command) => {
      const shell = serve([]);
      shell.handle(command, () => {
        throw 'url not allowed on the configured scope: http://203.0.113.9/';
      });
      const failure = await shellFetch('http://203.0.113.9/').catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(TypeError);
      expect((failure as Error).message).toBe(
        'Failed to fetch: url not allowed on the configured scope: http://203.0.113.9/',
      );
    },
  );
});
