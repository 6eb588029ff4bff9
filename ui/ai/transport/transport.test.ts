// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { CloudApiError } from '../../foundation/cloud';
import { MediaTaskStillProcessingError } from '../mediaTask';
import { installManualClock, restoreFakes, runClock } from '../testing/fakeFetch';
import { withCapacityRetry } from './capacity';
import {
  describeHttpError,
  isAuthorizationFailure,
  isInsufficientPointsError,
  isNetworkTypeFailure,
  mergeRouteFailures,
  normalizeRequestError,
  RelayHttpError,
  shortErrorText,
  throwIfRequestMayHaveArrived,
} from './errors';
import { joinApiPath, timeoutSignal } from './relayFetch';

afterEach(restoreFakes);

describe('joinApiPath', () => {
  it.each([
    ['https://r.test/v1', '/v1/models', 'https://r.test/v1/models'],
    ['  https://r.test/v1///  ', '/v1/models', 'https://r.test/v1/models'],
    ['https://r.test/V1', '/v1/models', 'https://r.test/V1/v1/models'],
    ['https://r.test', 'v1/models', 'https://r.test/v1/models'],
    ['https://r.test/v8', '/v8/videos/generations', 'https://r.test/v8/videos/generations'],
    ['https://r.test/api/v3', '/api/v3/contents', 'https://r.test/api/v3/contents'],
    ['https://r.test/v1', '/v1', 'https://r.test/v1/v1'],
    ['https://r.test/v10', '/v1/models', 'https://r.test/v10/v1/models'],
  ])('%s + %s → %s', (base, path, expected) => {
    expect(joinApiPath(base, path)).toBe(expected);
  });
});

describe('timeoutSignal', () => {
  it('aborts on the app clock with a TimeoutError reason', () => {
    const clock = installManualClock();
    const signal = timeoutSignal(30_000);
    clock.advance(29_999);
    expect(signal.aborted).toBe(false);
    clock.advance(1);
    expect(signal.aborted).toBe(true);
    expect((signal.reason as Error).name).toBe('TimeoutError');
  });
});

describe('describeHttpError', () => {
  const answer = (status: number, statusText: string, body: string | null) =>
    new Response(body, { status, statusText });

  it.each([
    [
      answer(404, 'Not Found', 'no such route'),
      '获取模型列表失败：404 Not Found。接口地址不存在，请检查 Base URL 是否正确，尤其不要重复填写 /v1。 接口返回：no such route',
    ],
    [
      answer(418, "I'm a teapot", null),
      "获取模型列表失败：418 I'm a teapot。请求失败，请检查 API 地址、密钥、模型名和网络连接。",
    ],
    [
      answer(401, 'Unauthorized', '{"error":{"message":"invalid key","type":"auth"}}'),
      '获取模型列表失败：401 Unauthorized。API Key 验证未通过，请检查密钥是否正确或是否已过期。 接口返回：invalid key',
    ],
    [
      answer(503, 'Service Unavailable', '{"message":"busy"}'),
      '获取模型列表失败：503 Service Unavailable。服务暂时不可用，可能是平台维护或服务器过载，请稍后重试。 接口返回：busy',
    ],
    [
      answer(500, 'Internal Server Error', '{"error":"x"}'),
      '获取模型列表失败：500 Internal Server Error。服务端内部错误，通常不是本机问题，请稍后重试。',
    ],
  ])('%#: builds the status, hint and detail', async (response, expected) => {
    const error = await describeHttpError(response, '获取模型列表');
    expect(error.message).toBe(expected);
    expect(error).toBeInstanceOf(RelayHttpError);
    expect(error.status).toBe(response.status);
  });
});

describe('normalizeRequestError', () => {
  const cloud = new CloudApiError({ status: 500, message: '云端图像生成失败：500 x.' });
  const still = new MediaTaskStillProcessingError('仍在运行');
  it.each([
    ['a time-out', new DOMException('signal timed out', 'TimeoutError'), '图像生成超时，请检查网络或稍后重试。'],
    ['an abort', new DOMException('aborted', 'AbortError'), '图像生成已取消。'],
    [
      'a failed page fetch',
      new TypeError('Failed to fetch'),
      '图像生成失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。',
    ],
    [
      'a failed host transfer',
      new TypeError('Failed to fetch: Could not resolve host'),
      '图像生成失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。',
    ],
    ['WebKit', new TypeError('Load failed'), '图像生成失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。'],
    ['another TypeError', new TypeError('x is not a function'), 'x is not a function'],
    ['a thrown text', 'boom', '图像生成失败，请检查网络和模型设置。'],
  ])('%s', (_, error, expected) => {
    expect(normalizeRequestError(error, '图像生成').message).toBe(expected);
  });

  it('passes errors with their own text unchanged', () => {
    expect(normalizeRequestError(cloud, '图像生成')).toBe(cloud);
    expect(normalizeRequestError(still, '图像生成')).toBe(still);
  });
});

describe('lost answers', () => {
  it.each([
    [new DOMException('t', 'TimeoutError'), true],
    [new DOMException('a', 'AbortError'), true],
    [new TypeError('NetworkError when attempting to fetch resource.'), true],
    [new Error('Connection reset by peer'), true],
    [new Error('socket hang up'), true],
    [new Error('Network request failed'), true],
    [new CloudApiError({ status: 502, message: 'bad gateway' }), false],
    [new Error('图像生成失败：接口没有返回图片数据。'), false],
  ])('%s is network-type: %s', (error, expected) => {
    expect(isNetworkTypeFailure(error)).toBe(expected);
  });

  it('turns a lost answer with an operation id into a resume, and leaves the rest to the caller', () => {
    const lost = new TypeError('Failed to fetch');
    let thrown: unknown;
    try {
      throwIfRequestMayHaveArrived(lost, 'zelk-media-1', '图像生成');
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((thrown as Error).message).toBe(
      '图像生成请求可能已到达服务器，已保存操作 ID：zelk-media-1。客户端将恢复原请求，不会重新提交或重复扣点。',
    );
    expect((thrown as MediaTaskStillProcessingError).taskId).toBeUndefined();
    expect(() => throwIfRequestMayHaveArrived(lost, undefined, '图像生成')).not.toThrow();
    expect(() => throwIfRequestMayHaveArrived(new Error('400'), 'zelk-media-1', '图像生成')).not.toThrow();
  });
});

describe('withCapacityRetry', () => {
  const busy = (retryAfterMs?: number) =>
    new CloudApiError({ status: 429, code: 'ai_capacity_busy', message: 'busy', retryAfterMs });

  it.each([
    [20_000, 5_000],
    [100, 250],
    [0, 1_500],
    [undefined, 1_500],
  ])('retryAfterMs %s waits %s ms', async (retryAfterMs, wait) => {
    const clock = installManualClock();
    const attempts: number[] = [];
    const call = () => {
      attempts.push(clock.now());
      return attempts.length === 1 ? Promise.reject(busy(retryAfterMs)) : Promise.resolve('ok');
    };
    const outcome = await runClock(clock, withCapacityRetry(call, 300_000), 50);
    expect(outcome.value).toBe('ok');
    expect(attempts[1] - attempts[0]).toBeGreaterThanOrEqual(wait);
    expect(attempts[1] - attempts[0]).toBeLessThan(wait + 50);
  });

  it('throws the last 429 once the window has passed, and any other failure at once', async () => {
    const clock = installManualClock();
    const failures: CloudApiError[] = [];
    const last = await runClock(
      clock,
      withCapacityRetry(() => Promise.reject(failures[failures.push(busy(5_000)) - 1]), 12_000),
    );
    // attempts at 0, 5 s, 10 s and 15 s: the fourth fails after the window and is thrown
    expect(failures).toHaveLength(4);
    expect(last.error).toBe(failures[3]);

    let calls = 0;
    const refused = new CloudApiError({ status: 429, code: 'rate_limited', message: 'slow down' });
    const other = await runClock(
      clock,
      withCapacityRetry(() => (calls++, Promise.reject(refused)), 300_000),
    );
    expect(other.error).toBe(refused);
    expect(calls).toBe(1);
  });
});

describe('error classes', () => {
  it.each([
    ['云端图像生成失败：星辰点不足，请联系管理员补充点数，到账后刷新重试。 当前剩余 3 点。', true, false],
    ['HTTP 402 Payment Required', true, false],
    ['insufficient_points', true, false],
    ['当前剩余 12 点', true, false],
    ['额度不足', true, false],
    ['401 Unauthorized', false, true],
    ['Invalid API key', false, true],
    ['图像生成失败：500 Internal Server Error。服务端内部错误，通常不是本机问题，请稍后重试。', false, false],
  ])('%s: points %s, authorisation %s', (text, points, authorization) => {
    expect(isInsufficientPointsError(new Error(text))).toBe(points);
    expect(isAuthorizationFailure(new Error(text))).toBe(authorization);
  });

  it('shortens texts to one line of 180 characters', () => {
    expect(shortErrorText(new Error('a\n\n  b\tc'))).toBe('a b c');
    expect(shortErrorText(new Error('x'.repeat(300)))).toHaveLength(180);
    expect(shortErrorText('plain')).toBe('plain');
  });
});

describe('mergeRouteFailures', () => {
  const failure = (model: string, text: string) => ({ model, error: new Error(text) });

  it.each([
    [
      'a 451 beats a 500 on a fixed route',
      [failure('gpt-image-2', 'HTTP 451 blocked'), failure('gpt-image-2', '500 oops')],
      true,
      '图像生成失败：所选线路因内容或区域策略拒绝了本次请求（HTTP 451）。未自动切换其他中转，本次不扣点。技术详情：1. gpt-image-2: HTTP 451 blocked；2. gpt-image-2: 500 oops',
    ],
    [
      'a refusal on a fixed route',
      [failure('m', '403 Forbidden')],
      true,
      '图像生成失败：所选线路当前无权执行本次请求（HTTP 401/403）。请检查该中转账号的模型权限、余额或内容策略；未自动切换其他中转，本次不扣点。技术详情：1. m: 403 Forbidden',
    ],
    [
      'another failure on a fixed route',
      [failure('m', 'timeout')],
      true,
      '图像生成失败：所选线路请求失败。未自动切换其他中转，本次不扣点。技术详情：1. m: timeout',
    ],
    [
      'an authorisation failure on a relay chain',
      [failure('a', 'boom'), failure('b', '401 Unauthorized')],
      false,
      '图像生成失败：当前模型通道授权失败，已尝试备用通道仍不可用。请在后台检查中转 Key、余额或渠道分组。详情：1. a: boom；2. b: 401 Unauthorized',
    ],
    [
      'other failures on a relay chain',
      [failure('a', 'boom'), failure('b', 'bad\ngateway')],
      false,
      '图像生成失败：同一产品模型的可用通道均失败。详情：1. a: boom；2. b: bad gateway',
    ],
  ])('%s', (_, failures, fixedCloudRoute, expected) => {
    expect(mergeRouteFailures('图像生成', failures, { fixedCloudRoute }).message).toBe(expected);
  });

  it('reports insufficient points unchanged', () => {
    const points = new CloudApiError({ status: 402, message: '图像生成失败：星辰点不足' });
    expect(mergeRouteFailures('图像生成', [failure('a', 'x'), { model: 'b', error: points }])).toBe(points);
    expect(mergeRouteFailures('图像生成', [{ model: 'b', error: '余额不足' }]).message).toBe('余额不足');
  });
});
