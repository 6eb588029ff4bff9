// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { recoverImageRequest, resumeRelayImageTask } from './imageRecovery';
import { MediaTaskStillProcessingError } from './mediaTask';
import {
  hang,
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  RELAY_BASE,
  restoreFakes,
  runClock,
  type Handler,
} from './testing/fakeFetch';

const OP = 'zelk-media-op1';
const REQUEST_ROUTE = `GET /api/ai/images/requests/${OP}`;
const TASK_ROUTE = 'GET /v1/images/tasks/t-0001';
const PNG = 'https://cdn.test/out.png';

afterEach(restoreFakes);

async function recover(handlers: Handler[], waitMs?: number) {
  const fake = installFakeFetch();
  fake.on(REQUEST_ROUTE, ...handlers);
  const clock = installManualClock();
  const start = clock.now();
  const outcome = await runClock(clock, recoverImageRequest('gpt-image-2', ` ${OP} `, waitMs), 1_000);
  return { ...outcome, fake, elapsed: clock.now() - start };
}

describe('recoverImageRequest', () => {
  it('polls a running request every 2 s and returns its images with the billing of the answer', async () => {
    const { value, fake, elapsed } = await recover([
      () => json(200, { status: 'pending' }),
      () => json(200, { status: 'Processing ' }),
      () =>
        json(200, {
          status: 'succeeded',
          data: { model: 'gpt-image-2-all', cost: 0.3, data: [{ url: PNG }] },
          zelkBilling: { requestId: 'b1', pointsConsumed: 30 },
        }),
    ]);
    expect(value).toEqual({
      urls: [PNG],
      requestedModel: 'gpt-image-2',
      actualModel: 'gpt-image-2-all',
      actualCost: 0.3,
      executionMode: 'async',
      billing: { requestId: 'b1', pointsConsumed: 30 },
    });
    expect(fake.requests).toHaveLength(3);
    expect(elapsed).toBe(4_000);
  });

  it.each([
    ['image_task_not_started_timeout', 'failed', '图像生成失败：上游超过 3 分钟仍未启动，本次未扣点，请重新生成。'],
    [
      'image_task_success_without_media',
      'failed',
      '图像生成失败：上游已标记成功，但没有返回可用图片。本次未扣点，请重新生成。',
    ],
    ['image_task_processing_timeout', 'failed', '图像生成失败：上游超过 30 分钟仍未完成，本次未扣点，请重新生成。'],
    [
      'image_task_query_http_502',
      'failed',
      '图像生成失败：所选中转无法继续查询该任务。本次未扣点，请检查线路后重新生成。',
    ],
    ['content_blocked', 'failed', '图像生成失败：content_blocked。'],
    [undefined, 'cancelled', '图像生成失败：请求状态为 cancelled。'],
    [undefined, undefined, '图像生成失败：请求状态为 unknown。'],
  ])('fails with errorCode %s and status %s as %s', async (errorCode, status, text) => {
    const { error } = await recover([() => json(200, { status, errorCode })]);
    expect((error as Error).message).toBe(text);
    expect(error).not.toBeInstanceOf(MediaTaskStillProcessingError);
  });

  it('fails a finished request without images', async () => {
    const { error } = await recover([() => json(200, { status: 'succeeded', data: {} })]);
    expect((error as Error).message).toBe('图像生成失败：原请求已完成，但没有返回图片数据。');
  });

  it.each([
    ['a lost answer', networkFailure],
    ['a query time-out', hang],
    ['429', () => json(429, { error: 'rate_limited' })],
    ['503', () => json(503, { error: 'unavailable' })],
    ['408', () => json(408, {})],
  ])('keeps the job running after %s of a query', async (_, handler) => {
    const { error } = await recover([() => json(200, { status: 'processing' }), handler]);
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toBe(`图像请求仍在服务器执行，已保存操作 ID：${OP}。`);
    expect((error as MediaTaskStillProcessingError).taskId).toBeUndefined();
  });

  it('stays final on a refusal and still running past the wait, which is at least 2 s', async () => {
    const refused = await recover([() => json(404, { error: 'request_not_found' })]);
    expect(refused.error).not.toBeInstanceOf(MediaTaskStillProcessingError);
    expect((refused.error as Error).message).toMatch(/^恢复云端图像请求失败：404/);

    const running = await recover([() => json(200, { status: 'submitted' })], 0);
    expect(running.error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect(running.fake.requests).toHaveLength(2);
    expect(running.elapsed).toBe(2_000);
  });

  it('refuses a blank operation id', async () => {
    await expect(recoverImageRequest('m', '  ')).rejects.toThrow('恢复图像请求失败：缺少操作 ID。');
  });
});

describe('resumeRelayImageTask', () => {
  async function resume(handlers: Handler[], waitMs?: number) {
    const fake = installFakeFetch();
    fake.on(TASK_ROUTE, ...handlers);
    const clock = installManualClock();
    const start = clock.now();
    const onProgress = vi.fn();
    const outcome = await runClock(
      clock,
      resumeRelayImageTask(RELAY_BASE, 'sk', 'mj-v7', 't-0001', waitMs, onProgress),
    );
    return { ...outcome, fake, onProgress, elapsed: clock.now() - start };
  }

  it('queries at once, then every 2 s, reporting progress, and returns the task result', async () => {
    const { value, fake, onProgress, elapsed } = await resume([
      () => json(200, { data: { status: 'IN_PROGRESS', progress: 0.5 } }),
      () =>
        json(200, {
          data: { status: 'success', data: [{ url: PNG }] },
          zelkBilling: { requestId: 'b2' },
        }),
    ]);
    expect(value).toMatchObject({
      urls: [PNG],
      executionMode: 'async',
      taskId: 't-0001',
      billing: { requestId: 'b2' },
    });
    expect(onProgress).toHaveBeenCalledWith(50);
    expect(fake.requests[0].headers.get('authorization')).toBe('Bearer sk');
    expect(elapsed).toBe(2_000);
  });

  it.each([
    ['a lost answer', networkFailure, true],
    ['502', () => json(502, {}), true],
    ['425', () => json(425, {}), true],
    ['401', () => new Response('bad key', { status: 401, statusText: 'Unauthorized' }), false],
  ])('after %s of a query: still running %s', async (_, handler, stillRunning) => {
    const { error } = await resume([handler]);
    expect(error instanceof MediaTaskStillProcessingError).toBe(stillRunning);
    if (stillRunning) {
      expect((error as MediaTaskStillProcessingError).taskId).toBe('t-0001');
      expect((error as Error).message).toBe('图像仍在后台生成，已保存任务 ID：t-0001。');
    } else {
      expect((error as Error).message).toMatch(/^查询图像生成任务失败：401 Unauthorized。API Key 验证未通过/);
    }
  });

  it('fails a failed task with its reason and ends still running at the deadline', async () => {
    const failed = await resume([() => json(200, { data: { status: 'FAILURE' } })]);
    expect((failed.error as Error).message).toBe('图像生成失败：中转任务执行失败。');

    const running = await resume([() => json(200, { data: { status: 'QUEUED' } })], 10_000);
    expect(running.error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect(running.elapsed).toBe(10_000);
    expect(running.fake.requests).toHaveLength(6);
  });

  it('refuses a blank task id', async () => {
    await expect(resumeRelayImageTask(RELAY_BASE, 'sk', 'm', ' ')).rejects.toThrow('恢复图像任务失败：缺少任务 ID。');
  });
});
