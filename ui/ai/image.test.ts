// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CloudApiError } from '../foundation/cloud';
import { editImages, generateImages } from './image';
import { setMediaBytesReader } from './mediaBytes';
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
} from './testing/fakeFetch';

const OP = 'zelk-media-op1';
const PNG = 'https://cdn.test/out.png';

afterEach(() => {
  restoreFakes();
  setMediaBytesReader(null);
});

const run = <T>(promise: () => Promise<T>, step = 1_000) => {
  const clock = installManualClock();
  return { clock, outcome: () => runClock(clock, promise(), step) };
};

describe('generateImages input', () => {
  it.each([
    [' ', 'p', '1024x1024', '图像生成失败：未选择有效模型。'],
    ['m', '  ', '1024x1024', '图像生成失败：提示词不能为空。'],
    ['m', 'p', '1024*1024', '图像生成失败：图片尺寸格式无效。'],
    ['m', 'p', '1024x', '图像生成失败：图片尺寸格式无效。'],
  ])('refuses model %j, prompt %j, size %j before any request', async (model, prompt, size, text) => {
    const fake = installFakeFetch();
    await expect(generateImages('', '', model, prompt, size)).rejects.toThrow(text);
    expect(fake.requests).toHaveLength(0);
  });

  it('refuses an edit without references', async () => {
    await expect(editImages('', '', 'm', 'p', [], '1024x1024')).rejects.toThrow('图像编辑失败：没有上游参考图片。');
  });
});

describe('cloud image generation', () => {
  const route = 'POST /api/ai/images/generations';

  it('sends the operation id and the plain body, and reads images, model, cost and billing', async () => {
    const fake = installFakeFetch();
    fake.on(route, () =>
      json(200, {
        model: 'gpt-image-2-all',
        data: [{ url: PNG }],
        zelkBilling: { requestId: 'b1', pointsConsumed: 12 },
      }),
    );
    const result = await generateImages('', '', 'mj-v7', 'a fox', '1024x1024', 2, {
      operationId: OP,
      aspectRatio: '1:1',
    });
    expect(result).toEqual({
      urls: [PNG],
      requestedModel: 'mj-v7',
      actualModel: 'gpt-image-2-all',
      actualCost: 0.12,
      executionMode: 'sync',
      billing: { requestId: 'b1', pointsConsumed: 12 },
    });
    expect(fake.requests[0].headers.get('x-zelk-request-id')).toBe(OP);
    expect(await fake.requests[0].json()).toEqual({
      model: 'mj-v7',
      prompt: 'a fox',
      n: 2,
      size: '1024x1024',
      aspect_ratio: '1:1',
      response_format: 'url',
    });
  });

  it('reports a task id through onTaskSubmitted and ends still running, even when an image came along', async () => {
    installFakeFetch().on(route, () => json(200, { task_id: 'task-abc-123', data: [{ url: PNG }] }));
    const onTaskSubmitted = vi.fn();
    const failure = await generateImages('', '', 'm', 'p', '1024x1024', 1, { operationId: OP, onTaskSubmitted }).catch(
      (e) => e,
    );
    expect(failure).toBeInstanceOf(MediaTaskStillProcessingError);
    expect(failure.taskId).toBe('task-abc-123');
    expect(failure.message).toBe('图像任务已提交，客户端将继续恢复原任务，不会重复生成或扣点。');
    expect(onTaskSubmitted).toHaveBeenCalledWith('task-abc-123');
  });

  it.each([
    ['a time-out', hang],
    ['a lost answer', networkFailure],
  ])('turns %s of a submit with an operation id into a resume naming that id', async (_, handler) => {
    installFakeFetch().on(route, handler);
    const { outcome } = run(() => generateImages('', '', 'm', 'p', '1024x1024', 1, { operationId: OP }), 10_000);
    const { error } = await outcome();
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toContain(`已保存操作 ID：${OP}。`);
    expect((error as MediaTaskStillProcessingError).taskId).toBeUndefined();
  });

  it('repeats a capacity refusal under the same id, then reports failures on the pinned route', async () => {
    const fake = installFakeFetch();
    fake.on(
      route,
      () => json(429, { error: 'ai_capacity_busy', message: 'busy', retryAfterMs: 100 }),
      () => json(200, { data: [] }),
    );
    const { outcome } = run(() => generateImages('', '', 'm', 'p', '1024x1024', 1, { operationId: OP }), 100);
    const { error } = await outcome();
    expect(fake.requests.map((r) => r.headers.get('x-zelk-request-id'))).toEqual([OP, OP]);
    expect((error as Error).message).toBe(
      '图像生成失败：所选线路请求失败。未自动切换其他中转，本次不扣点。技术详情：1. m: 图像生成失败：接口没有返回图片数据。',
    );
  });

  it('reports insufficient points unchanged', async () => {
    installFakeFetch().on(route, () => json(402, { error: 'insufficient_star_balance', pointsBalance: 3 }));
    const failure = await generateImages('', '', 'm', 'p', '1024x1024', 1, { operationId: OP }).catch((e) => e);
    expect(failure).toBeInstanceOf(CloudApiError);
    expect(failure.message).toBe(
      '云端图像生成失败：星辰点不足，请联系管理员补充点数，到账后刷新重试。 当前剩余 3 点。',
    );
  });
});

describe('relay image generation', () => {
  const asyncRoute = 'POST /v1/images/generations?async=true';
  const syncRoute = 'POST /v1/images/generations';
  const task = (status: string, extra: Record<string, unknown> = {}) => json(200, { data: { status, ...extra } });

  it('falls back to the synchronous endpoint without an idempotency key when the task endpoint answers 405', async () => {
    const fake = installFakeFetch();
    fake.on(asyncRoute, () => json(405, { error: 'method not allowed' }));
    fake.on(syncRoute, () => json(200, { data: [{ b64_json: 'iVBO' }] }));
    const result = await generateImages(RELAY_BASE, 'sk', 'mj-v7', 'a fox', '1024x1024', 1, {
      operationId: OP,
      aspectRatio: '16:9',
    });
    expect(result).toMatchObject({
      urls: ['data:image/png;base64,iVBO'],
      executionMode: 'sync',
      requestedModel: 'mj-v7',
    });
    const [submit, sync] = fake.requests;
    expect(submit.headers.get('idempotency-key')).toBe(OP);
    expect(sync.headers.get('idempotency-key')).toBeNull();
    expect(sync.headers.get('authorization')).toBe('Bearer sk');
    expect(await sync.json()).toMatchObject({ model: 'mj_fast_imagine', prompt: 'a fox --v 7 --ar 16:9' });
  });

  it('polls the task every 2 s, skipping failed queries, and reads its result', async () => {
    const fake = installFakeFetch();
    fake.on(asyncRoute, () => json(200, { data: { task_id: 't-0001' }, zelkBilling: { requestId: 'sub' } }));
    fake.on(
      'GET /v1/images/tasks/t-0001',
      () => task('IN_PROGRESS', { progress: 40 }),
      networkFailure,
      () => json(503, { message: 'overloaded' }),
      () => new Response('<html>proxy</html>'),
      () => task('SUCCESS', { cost: 0.2, data: { model: 'mj-real', data: [{ url: PNG }] } }),
    );
    const onTaskSubmitted = vi.fn();
    const onProgress = vi.fn();
    const { clock, outcome } = run(() =>
      generateImages(RELAY_BASE, 'sk', 'mj-v7', 'p', '1024x1024', 1, { operationId: OP, onTaskSubmitted, onProgress }),
    );
    const start = clock.now();
    const { value } = await outcome();
    expect(value).toEqual({
      urls: [PNG],
      requestedModel: 'mj-v7',
      actualModel: 'mj-real',
      actualCost: 0.2,
      executionMode: 'async',
      taskId: 't-0001',
      billing: { requestId: 'sub' },
    });
    expect(onTaskSubmitted).toHaveBeenCalledWith('t-0001');
    expect(onProgress).toHaveBeenCalledWith(40);
    expect(clock.now() - start).toBe(10_000);
    expect(fake.requests.slice(1).every((r) => r.headers.get('idempotency-key') === null)).toBe(true);
  });

  it('ends still running at the task deadline without trying the fallback models', async () => {
    const fake = installFakeFetch();
    fake.on(asyncRoute, () => json(200, { task_id: 't-0002' }));
    fake.on('GET /v1/images/tasks/t-0002', () => task('RUNNING'));
    const { clock, outcome } = run(
      () => generateImages(RELAY_BASE, 'sk', 'a', 'p', '1024x1024', 1, { operationId: OP, fallbackModels: ['b'] }),
      2_000,
    );
    const start = clock.now();
    const { error } = await outcome();
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as MediaTaskStillProcessingError).taskId).toBe('t-0002');
    expect((error as Error).message).toBe('图像生成任务仍在后台运行，任务 ID：t-0002。已保存原任务，避免重复提交。');
    expect(clock.now() - start).toBeGreaterThanOrEqual(300_000);
    expect(fake.routes().filter((r) => r === asyncRoute)).toHaveLength(1);
  });

  it('ends a synchronous submit that timed out with the time-out text, trying no fallback', async () => {
    const fake = installFakeFetch();
    fake.on(asyncRoute, () => json(404, {}));
    fake.on(syncRoute, hang);
    const { outcome } = run(
      () => generateImages(RELAY_BASE, 'sk', 'a', 'p', '1024x1024', 1, { operationId: OP, fallbackModels: ['b'] }),
      10_000,
    );
    const { error } = await outcome();
    expect((error as Error).message).toBe('图像生成超时，请检查网络或稍后重试。');
    expect(fake.routes()).toEqual([asyncRoute, syncRoute]);
  });

  it('moves on after definite failures and merges them, in chain order, without repeats', async () => {
    const fake = installFakeFetch();
    fake.on(
      asyncRoute,
      () => new Response('<html>oops</html>', { status: 200 }),
      () => json(200, { task_id: 't-0003' }),
      () => json(404, {}),
    );
    fake.on('GET /v1/images/tasks/t-0003', () => task('FAILURE', { fail_reason: 'nsfw' }));
    fake.on(syncRoute, () => new Response('<html>not json</html>'));
    const { outcome } = run(() =>
      generateImages(RELAY_BASE, 'sk', 'a', 'p', '1024x1024', 1, { fallbackModels: ['b', ' ', 'a', 'c'] }),
    );
    const { error } = await outcome();
    expect((error as Error).message).toBe(
      '图像生成失败：同一产品模型的可用通道均失败。详情：' +
        '1. a: 提交图像生成任务失败：接口没有返回 task_id。；2. b: 图像生成失败：nsfw；3. c: 图像生成失败：接口没有返回图片数据。',
    );
  });

  it('stops the chain at insufficient points', async () => {
    const fake = installFakeFetch();
    fake.on(
      asyncRoute,
      () =>
        new Response(JSON.stringify({ error: { message: 'insufficient_points' } }), {
          status: 403,
          statusText: 'Forbidden',
        }),
    );
    const failure = await generateImages(RELAY_BASE, 'sk', 'a', 'p', '1024x1024', 1, { fallbackModels: ['b'] }).catch(
      (e) => e,
    );
    expect(failure.message).toMatch(/^提交图像生成任务失败：403 Forbidden。权限不足/);
    expect(fake.requests).toHaveLength(1);
  });
});

describe('editImages', () => {
  it('sends a relay edit as multipart with image and image[] under the idempotency key', async () => {
    const fake = installFakeFetch();
    setMediaBytesReader(async (reference) => new TextEncoder().encode(reference));
    fake.on('POST /v1/images/edits', () => json(200, { data: [{ url: PNG }] }));
    const result = await editImages(
      RELAY_BASE,
      'sk',
      'gpt-image-2',
      'p',
      ['assets/a.jpg', 'assets/b.png'],
      '1024x1536',
      9,
      {
        operationId: OP,
        projectId: 'p1',
        aspectRatio: '2:3',
        quality: 'high',
      },
    );
    expect(result).toMatchObject({ urls: [PNG], executionMode: 'sync', requestedModel: 'gpt-image-2' });
    const request = fake.requests[0];
    expect(request.headers.get('idempotency-key')).toBe(OP);
    expect(request.headers.get('content-type')).toMatch(/^multipart\/form-data; boundary=/);
    const form = await request.formData();
    expect([...form.keys()]).toEqual([
      'model',
      'prompt',
      'n',
      'size',
      'aspect_ratio',
      'quality',
      'response_format',
      'image',
      'image[]',
    ]);
    expect(form.get('prompt')).toBe('竖版 2:3，最终画布必须保持 2:3 宽高比。p');
    expect(form.get('n')).toBe('4');
    const [first, second] = [form.get('image') as File, form.get('image[]') as File];
    expect([first.name, first.type, await first.text()]).toEqual(['reference-1.png', 'image/jpeg', 'assets/a.jpg']);
    expect([second.name, await second.text()]).toEqual(['reference-2.png', 'assets/b.png']);
  });

  it('uploads references for a cloud edit and sends their URLs with the decorated prompt', async () => {
    const fake = installFakeFetch();
    setMediaBytesReader(async () => new Uint8Array([1]));
    fake.on('POST /api/ai/media/references', () => json(200, { url: 'https://cdn.test/ref.png' }));
    fake.on('POST /api/ai/images/edits', () => json(200, { task_id: 'edit-task-1' }));
    const failure = await editImages('', '', 'gpt-image-2', 'p', ['assets/a.png'], '1024x1024', 1, {
      operationId: OP,
      projectId: 'p1',
      aspectRatio: '1:1',
    }).catch((e) => e);
    expect(failure).toBeInstanceOf(MediaTaskStillProcessingError);
    expect(failure.message).toBe('图像编辑任务已提交，客户端将继续恢复原任务，不会重复生成或扣点。');
    const edit = fake.requests[1];
    expect(edit.headers.get('x-zelk-request-id')).toBe(OP);
    expect(await edit.json()).toMatchObject({
      prompt: '正方形 1:1，最终画布必须保持 1:1 宽高比。p',
      image_urls: ['https://cdn.test/ref.png'],
    });
  });

  it('merges relay edit failures of every model, a lost answer ending the chain', async () => {
    const fake = installFakeFetch();
    setMediaBytesReader(async () => new Uint8Array([1]));
    fake.on(
      'POST /v1/images/edits',
      () => new Response('bad key', { status: 401, statusText: 'Unauthorized' }),
      () => json(200, {}),
    );
    const merged = await editImages(RELAY_BASE, 'sk', 'a', 'p', ['assets/x.png'], '1024x1024', 1, {
      projectId: 'p1',
      fallbackModels: ['b'],
    }).catch((e) => e);
    expect(merged.message).toMatch(
      /^图像编辑失败：当前模型通道授权失败.*1\. a: 图像编辑失败：401 Unauthorized。API Key .*2\. b: 图像编辑失败：接口没有返回图片数据。$/,
    );

    fake.on('POST /v1/images/edits', networkFailure);
    const lost = await editImages(RELAY_BASE, 'sk', 'a', 'p', ['assets/x.png'], '1024x1024', 1, {
      projectId: 'p1',
      fallbackModels: ['b'],
    }).catch((e) => e);
    expect(lost.message).toBe('图像编辑失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。');
    expect(fake.routes().filter((r) => r === 'POST /v1/images/edits')).toHaveLength(3);
  });
});
