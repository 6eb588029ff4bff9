import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetCloudTokenForTests } from '../cloudToken';
import { WINDOW_EVENTS } from '../events';
import { installFakeCloudFetch, jsonAnswer, recordWindowEvents, type FakeCloudFetch } from './fakeCloudFetch';
import { buildCloudRequestHeaders, CloudApiError, cloudRequest, cloudUrl, emitStarCharge, readCloudError } from '.';

const TOKEN_KEY = 'zelk_ai_studio_cloud_token';
const ME_OK = { user: { id: 'u1', account: 'a@b.co' }, starBalance: 5 };
const events = [
  WINDOW_EVENTS.saveCurrentProjectNow,
  WINDOW_EVENTS.cloudSessionExpired,
  WINDOW_EVENTS.refreshStarBalance,
  WINDOW_EVENTS.starRefund,
  WINDOW_EVENTS.starCharge,
];

let cloud: FakeCloudFetch;
let recorded: ReturnType<typeof recordWindowEvents>;
beforeEach(() => {
  localStorage.clear();
  resetCloudTokenForTests();
  localStorage.setItem(TOKEN_KEY, 'tok');
  cloud = installFakeCloudFetch();
  recorded = recordWindowEvents(events);
});
afterEach(() => {
  recorded.stop();
  cloud.restore();
});

const generate = (init: RequestInit = {}) =>
  cloudRequest('/api/ai/images/generations', { method: 'POST', body: '{}', ...init }, '图片生成');
const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => expect.fail('resolved'),
    (error: unknown) => error,
  );

describe('request headers', () => {
  it.each([
    ['billable POST without an id', '/api/ai/chat/completions', { method: 'post' }, 'stamped'],
    [
      'caller id in lower case stays alone',
      '/api/ai/videos/generations',
      { method: 'POST', headers: { 'x-zelk-request-id': 'mine' } },
      'mine',
    ],
    ['GET on a billable prefix', '/api/ai/videos/task-1', {}, null],
    ['non-billable POST', '/api/auth/login', { method: 'POST' }, null],
  ])('%s', (_name, path, options, expected) => {
    const headers = buildCloudRequestHeaders(path, options);
    const id = headers.get('X-Zelk-Request-Id');
    if (expected === 'stamped') expect(id).toMatch(/^zelk-[0-9a-f-]{36}$/);
    else expect(id).toBe(expected);
    expect(headers.get('authorization')).toBe('Bearer tok');
  });

  it('lets the caller override the token in any letter case and in every header form', () => {
    for (const form of [
      { authorization: 'Bearer relay' },
      [['AUTHORIZATION', 'Bearer relay']],
      new Headers({ Authorization: 'Bearer relay' }),
    ]) {
      expect(buildCloudRequestHeaders('/api/x', { headers: form as HeadersInit }).get('Authorization')).toBe(
        'Bearer relay',
      );
    }
    localStorage.removeItem(TOKEN_KEY);
    expect(buildCloudRequestHeaders('/api/x').has('Authorization')).toBe(false);
  });

  it.each([
    ['https://cloud.test', '/api/a', 'https://cloud.test/api/a'],
    ['  https://cloud.test//  ', 'api/a', 'https://cloud.test/api/a'],
    ['', '/api/a', '/api/a'],
  ])('base %j + %s gives %s', (base, path, url) => {
    vi.stubEnv('VITE_ZELK_CLOUD_BASE_URL', base);
    expect(cloudUrl(path)).toBe(url);
  });
});

describe('401 recovery', () => {
  it('resends once with a fresh id when the session check says the login holds', async () => {
    cloud.on(
      'POST /api/ai/images/generations',
      () => jsonAnswer(401, { error: 'unauthorized' }),
      () => jsonAnswer(200, { data: [1] }),
    );
    cloud.on('GET /api/auth/me', () => jsonAnswer(200, ME_OK));
    expect(await generate()).toEqual({ data: [1] });
    const sends = cloud.requests.filter((request) => request.method === 'POST');
    const ids = sends.map((request) => request.headers.get('x-zelk-request-id'));
    expect(ids).toHaveLength(2);
    expect(ids[0]).not.toBe(ids[1]);
    expect(recorded.fired).toEqual([WINDOW_EVENTS.refreshStarBalance]);
    expect(localStorage.getItem('zelk_ai_studio_cloud_account_id')).toBe('u1');
  });

  it('reports request_unauthorized when the resend is refused too, without an expired session', async () => {
    cloud.on('POST /api/ai/images/generations', () => jsonAnswer(401, {}));
    cloud.on('GET /api/auth/me', () => jsonAnswer(200, ME_OK));
    const error = (await failure(generate())) as CloudApiError;
    expect([error.status, error.code]).toEqual([401, 'request_unauthorized']);
    expect(error.message).toBe('图片生成暂时未获授权，请重试。账号登录仍然有效，此次任务未提交，也不会扣点。');
    expect(recorded.fired).toEqual([]);
  });

  it('announces the expired session (save first) and keeps the credentials when the login is gone', async () => {
    cloud.on('POST /api/ai/images/generations', () => jsonAnswer(401, { error: { code: 'token_revoked' } }));
    cloud.on('GET /api/auth/me', () => jsonAnswer(401, { error: 'unauthorized' }));
    const error = (await failure(generate())) as CloudApiError;
    expect([error.status, error.code]).toEqual([401, 'token_revoked']);
    expect(error.message).toBe('登录已失效，请重新登录后继续。此次任务未提交到模型，也不会扣点。');
    expect(recorded.fired).toEqual([WINDOW_EVENTS.saveCurrentProjectNow, WINDOW_EVENTS.cloudSessionExpired]);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok');
  });

  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a 403', () => jsonAnswer(403, {})],
    ['an answer without a user id', () => jsonAnswer(200, { user: {} })],
  ])('gives 503 session_validation_unavailable when the check meets %s', async (_name, answer) => {
    cloud.on('POST /api/ai/images/generations', () => jsonAnswer(401, {}));
    cloud.on('GET /api/auth/me', answer as () => Response);
    const error = (await failure(generate())) as CloudApiError;
    expect([error.status, error.code]).toEqual([503, 'session_validation_unavailable']);
    expect(error.message).toBe(
      '图片生成暂时无法确认登录状态，请检查网络后重试。账号不会被退出，此次任务未提交，也不会扣点。',
    );
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok');
    expect(recorded.fired).toEqual([]);
  });

  it('gives account paths no recovery and never asks for a development session while that is off', async () => {
    cloud.on('POST /api/auth/password/change', () => jsonAnswer(401, { error: 'invalid_current_password' }));
    const error = (await failure(
      cloudRequest('/api/auth/password/change', { method: 'POST' }, '修改密码'),
    )) as CloudApiError;
    expect(error.code).toBe('invalid_current_password');
    cloud.on('POST /api/ai/images/generations', () => jsonAnswer(401, {}));
    cloud.on('GET /api/auth/me', () => jsonAnswer(401, {}));
    await failure(generate());
    expect(cloud.paths()).toEqual([
      'POST /api/auth/password/change',
      'POST /api/ai/images/generations',
      'GET /api/auth/me',
    ]);
  });

  it('tries the development session first in a development build that asks for it', async () => {
    vi.stubEnv('DEV', true);
    vi.stubEnv('VITE_ZELK_DEV_SESSION', '1');
    cloud.on(
      'POST /api/ai/images/generations',
      () => jsonAnswer(401, {}),
      (request) => jsonAnswer(request.headers.get('authorization') === 'Bearer dev' ? 200 : 401, { ok: true }),
    );
    cloud.on('GET /api/auth/dev-session', () =>
      jsonAnswer(200, { token: 'dev', user: { id: 'dev-user', account: 'dev' } }),
    );
    expect(await generate()).toEqual({ ok: true });
    expect(cloud.paths()).toEqual([
      'POST /api/ai/images/generations',
      'GET /api/auth/dev-session',
      'POST /api/ai/images/generations',
    ]);
  });

  it('shares one session check between concurrent refused calls', async () => {
    cloud.on('POST /api/ai/images/generations', () => jsonAnswer(401, {}));
    cloud.on('GET /api/auth/me', () => jsonAnswer(401, {}));
    await Promise.all([failure(generate()), failure(generate())]);
    expect(cloud.paths().filter((path) => path === 'GET /api/auth/me')).toHaveLength(1);
  });
});

describe('answers', () => {
  it('refreshes the balance before a billable 402 reaches the caller, with the remaining points', async () => {
    cloud.on('POST /api/ai/images/generations', () =>
      jsonAnswer(402, { error: 'insufficient_star_balance', pointsBalance: 12 }),
    );
    let firedBeforeReject = false;
    const error = (await generate().catch((caught: unknown) => {
      firedBeforeReject = recorded.fired.includes(WINDOW_EVENTS.refreshStarBalance);
      return caught;
    })) as CloudApiError;
    expect(firedBeforeReject).toBe(true);
    expect(error.message).toBe('图片生成失败：星辰点不足，请联系管理员补充点数，到账后刷新重试。 当前剩余 12 点。');
    cloud.on('GET /api/stars/balance', () => jsonAnswer(402, {}));
    recorded.fired.length = 0;
    const plain = (await failure(cloudRequest('/api/stars/balance', {}, '刷新星辰点数'))) as CloudApiError;
    expect([plain.code, plain.message, recorded.fired]).toEqual([
      'insufficient_star_balance',
      '刷新星辰点数失败：星辰点不足，请联系管理员补充点数，到账后刷新重试。',
      [],
    ]);
  });

  it.each([
    [
      'plain text 500',
      new Response('busy', { status: 500, statusText: 'Internal Server Error' }),
      {
        message: '读取失败：500 Internal Server Error. busy',
        code: 'cloud_api_error',
        payload: undefined,
        retryAfterMs: undefined,
      },
    ],
    [
      'error object, header retry',
      jsonAnswer(429, { error: { code: 'busy', message: '稍后再试' } }, { 'x-zelk-retry-after-ms': '1500' }),
      { message: '读取失败：429 Too Many Requests. 稍后再试', code: 'busy', retryAfterMs: 1500 },
    ],
    [
      'text error, body retry wins',
      jsonAnswer(503, { error: 'capacity', message: '满载', retryAfterMs: 20 }, { 'x-zelk-retry-after-ms': '99' }),
      { message: '读取失败：503 Service Unavailable. 满载', code: 'capacity', retryAfterMs: 20 },
    ],
    [
      'errorCode and no detail',
      jsonAnswer(400, { errorCode: 'bad' }),
      { message: '读取失败：400 Bad Request.', code: 'bad' },
    ],
    [
      '401 form',
      jsonAnswer(401, {}),
      { message: '登录已失效，请重新登录后继续。此次任务未提交到模型，也不会扣点。', code: 'unauthorized' },
    ],
  ])('error reader: %s', async (_name, response, expected) => {
    const fixed = new Response(response.body, {
      status: response.status,
      statusText:
        response.statusText ||
        { 400: 'Bad Request', 401: 'Unauthorized', 429: 'Too Many Requests', 503: 'Service Unavailable' }[
          response.status
        ],
      headers: response.headers,
    });
    const error = await readCloudError(fixed, '读取');
    expect(error).toBeInstanceOf(CloudApiError);
    expect(error.name).toBe('CloudApiError');
    expect(error).toMatchObject(expected);
  });

  it('fires a rounded refund and the balance refresh after a billable success', async () => {
    cloud.on(
      'POST /api/ai/images/generations',
      () => jsonAnswer(200, { zelkRefund: { points: 3.6, balanceAfter: 40 } }),
      () => jsonAnswer(200, { zelkRefund: { points: 0 } }),
    );
    await generate();
    expect(recorded.fired).toEqual([WINDOW_EVENTS.starRefund, WINDOW_EVENTS.refreshStarBalance]);
    expect(recorded.details[0]).toEqual({ points: 4, balanceAfter: 40 });
    recorded.fired.length = 0;
    await generate();
    expect(recorded.fired).toEqual([WINDOW_EVENTS.refreshStarBalance]);
  });

  it('succeeds with null on an empty 2xx body and rejects a body that is not JSON', async () => {
    cloud.on(
      'GET /api/empty',
      () => new Response(null, { status: 204 }),
      () => new Response('', { status: 200 }),
    );
    expect(await cloudRequest('/api/empty')).toBeNull();
    expect(await cloudRequest('/api/empty')).toBeNull();
    cloud.on('GET /api/html', () => new Response('<html>', { status: 200 }));
    expect(await failure(cloudRequest('/api/html'))).toBeInstanceOf(SyntaxError);
  });

  it("passes the caller's cancellation signal to the request", async () => {
    const controller = new AbortController();
    cloud.on('GET /api/slow', (request) => jsonAnswer(200, { aborted: request.signal.aborted }));
    controller.abort();
    expect(await cloudRequest('/api/slow', { signal: controller.signal })).toEqual({ aborted: true });
  });
});

describe('star events', () => {
  it.each([
    [
      { points: 2.4, requestId: 'r1', balanceAfter: 7 },
      { points: 2, requestId: 'r1', balanceAfter: 7 },
    ],
    [{ points: 0.4 }, null],
    [{ points: 'x' }, null],
    [{ points: -3 }, null],
    [{ points: 5, balanceAfter: Number.NaN }, { points: 5 }],
  ])('emitStarCharge(%j)', (movement, detail) => {
    emitStarCharge(movement);
    expect(recorded.details).toEqual(detail ? [detail] : []);
  });
});
