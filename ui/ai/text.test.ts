// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { setMediaBytesReader } from './mediaBytes';
import {
  chatCompletion,
  chatCompletionWithImages,
  listProviderModels,
  stripThinkBlocks,
  type ChatMessage,
} from './text';
import {
  hang,
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  RELAY_BASE,
  restoreFakes,
  runClock,
} from './testing/fakeFetch';

afterEach(() => {
  restoreFakes();
  setShellBridge(null);
  setMediaBytesReader(null);
});

const choice = (content: unknown) => ({ choices: [{ message: { role: 'assistant', content } }] });

describe('stripThinkBlocks', () => {
  it.each([
    ['<think>plan</think>\n答案', '答案'],
    ['<THINK type="x">a\nb</Think > 答 <think>c</think>案', '答 案'],
    ['  <think>only reasoning</think>  ', '<think>only reasoning</think>'],
    ['stray</think> text after', 'stray text after'],
    ['<think>unclosed reasoning', 'unclosed reasoning'],
    ['<thinking>kept</thinking>', '<thinking>kept</thinking>'],
  ])('%j → %j', (text, expected) => {
    expect(stripThinkBlocks(text)).toBe(expected);
  });
});

describe('chatCompletion', () => {
  const messages: ChatMessage[] = [{ role: 'user', content: 'hi' }];

  it.each([
    ['cloud', '', 'POST /api/ai/chat/completions'],
    ['relay', RELAY_BASE, 'POST /v1/chat/completions'],
  ])('sends one web_search tool only when asked, on the %s', async (_, base, route) => {
    const fake = installFakeFetch();
    fake.on(route, () => json(200, choice('ok')));
    await chatCompletion(base, 'k', 'm', messages, { webSearch: true });
    await chatCompletion(base, 'k', 'm', messages);
    const [withSearch, without] = await Promise.all(fake.requests.map((request) => request.json()));
    expect(withSearch).toEqual({ model: 'm', messages, stream: false, tools: [{ type: 'web_search' }] });
    expect(without).not.toHaveProperty('tools');
  });

  it('reads the cloud answer top-level content before its choices and strips reasoning', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/chat/completions', () => json(200, { content: '<think>x</think>top', ...choice('choice') }));
    await expect(chatCompletion('', '', 'm', messages)).resolves.toBe('top');
    expect(fake.requests[0].headers.get('x-zelk-request-id')).toMatch(/^zelk-/);
  });

  it('sends the relay key as a bearer token and reports relay failures with their texts', async () => {
    const fake = installFakeFetch();
    fake.on(
      'POST /v1/chat/completions',
      () => json(200, choice('fine')),
      () =>
        new Response(JSON.stringify({ error: { message: 'bad key' } }), { status: 401, statusText: 'Unauthorized' }),
      () => new Response('<html>gateway</html>', { headers: { 'content-type': 'text/html' } }),
      networkFailure,
    );
    await expect(chatCompletion(RELAY_BASE, 'sk-1', 'm', messages)).resolves.toBe('fine');
    expect(fake.requests[0].headers.get('authorization')).toBe('Bearer sk-1');
    expect(fake.requests[0].headers.get('idempotency-key')).toBeNull();
    await expect(chatCompletion(RELAY_BASE, 'sk-1', 'm', messages)).rejects.toThrow(
      '文字生成失败：401 Unauthorized。API Key 验证未通过，请检查密钥是否正确或是否已过期。 接口返回：bad key',
    );
    await expect(chatCompletion(RELAY_BASE, 'sk-1', 'm', messages)).rejects.toThrow(
      'chatCompletion: no content in response',
    );
    await expect(chatCompletion(RELAY_BASE, 'sk-1', 'm', messages)).rejects.toThrow(
      '文字生成失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。',
    );
  });

  it('reaches a relay through the host on the desktop, where a host outside the HTTP scope reads as a connection failure', async () => {
    const fake = installFakeFetch();
    const shell = createFakeShell();
    shell.handle('plugin:http|fetch', () => {
      throw 'url not allowed on the configured scope: https://relay.test/v1/chat/completions';
    });
    setShellBridge(shell);
    await expect(chatCompletion(RELAY_BASE, 'sk-1', 'm', messages)).rejects.toThrow(
      '文字生成失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。',
    );
    expect(fake.requests).toHaveLength(0);
  });

  it('times out after 120 s with the label', async () => {
    const clock = installManualClock();
    installFakeFetch().on('POST /api/ai/chat/completions', hang);
    const outcome = await runClock(clock, chatCompletion('', '', 'm', messages), 10_000);
    expect((outcome.error as Error).message).toBe('云端文字生成超时，请检查网络或稍后重试。');
    expect(clock.now() - 1_000_000).toBe(120_000);
  });
});

describe('chatCompletionWithImages', () => {
  it('adds the images, as data URLs, to the last user message only', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/chat/completions', () => json(200, choice('seen')));
    setMediaBytesReader(async () => new Uint8Array([1, 2, 3]));
    const messages: ChatMessage[] = [
      { role: 'user', content: 'first' },
      { role: 'assistant', content: 'reply' },
      { role: 'user', content: 'look' },
      { role: 'system', content: 'rules' },
    ];
    await chatCompletionWithImages('', '', 'm', messages, ['data:image/gif;base64,R0lG', 'assets/images/a.jpg'], 'p1');
    const body = await fake.requests[0].json();
    expect(body.messages.slice(0, 2)).toEqual(messages.slice(0, 2));
    expect(body.messages[3]).toEqual(messages[3]);
    expect(body.messages[2].content).toEqual([
      { type: 'text', text: 'look' },
      { type: 'image_url', image_url: { url: 'data:image/gif;base64,R0lG' } },
      { type: 'image_url', image_url: { url: 'data:image/jpeg;base64,AQID' } },
    ]);
  });

  it('leaves a conversation without a user message as it is', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/chat/completions', () => json(200, choice('ok')));
    const messages: ChatMessage[] = [{ role: 'system', content: 'rules' }];
    await chatCompletionWithImages('', '', 'm', messages, ['data:image/png;base64,AA']);
    expect((await fake.requests[0].json()).messages).toEqual(messages);
  });
});

describe('listProviderModels', () => {
  it('reads the directory entries of the cloud and of a relay', async () => {
    const fake = installFakeFetch();
    fake.on('GET /api/ai/models', () =>
      json(200, { data: [{ id: 'a' }, { name: 'no id' }, { id: 'b', owned_by: 'x' }] }),
    );
    fake.on('GET /v1/models', () => json(200, { data: [{ id: 'r' }] }));
    expect(await listProviderModels('', '')).toEqual([{ id: 'a' }, { id: 'b', owned_by: 'x' }]);
    expect(await listProviderModels(RELAY_BASE, 'sk')).toEqual([{ id: 'r' }]);
    expect(fake.requests[1].headers.get('authorization')).toBe('Bearer sk');
  });

  it.each([
    ['unreachable', networkFailure],
    ['slower than 8 s', hang],
  ])('gives an empty cloud list when the service is %s', async (_, handler) => {
    const clock = installManualClock();
    installFakeFetch().on('GET /api/ai/models', handler);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const outcome = await runClock(clock, listProviderModels('', ''), 1_000);
    expect(outcome.value).toEqual([]);
    expect(warn.mock.calls[0][0]).toBe('Cloud model list unavailable:');
    expect(clock.now() - 1_000_000).toBeLessThanOrEqual(8_000);
    warn.mockRestore();
  });

  it('throws the 404 text of a relay directory, and network failures unchanged', async () => {
    const fake = installFakeFetch();
    fake.on('GET /v1/models', () => new Response('not here', { status: 404, statusText: 'Not Found' }), networkFailure);
    await expect(listProviderModels(RELAY_BASE, 'sk')).rejects.toThrow(
      '获取模型列表失败：404 Not Found。接口地址不存在，请检查 Base URL 是否正确，尤其不要重复填写 /v1。 接口返回：not here',
    );
    await expect(listProviderModels(RELAY_BASE, 'sk')).rejects.toThrow(new TypeError('Failed to fetch'));
  });
});
