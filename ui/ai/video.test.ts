// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setMediaBytesReader } from './mediaBytes';
import { MediaTaskStillProcessingError } from './mediaTask';
import type { ReferenceMedia } from './references';
import {
  hang,
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  restoreFakes,
  runClock,
  type Handler,
} from './testing/fakeFetch';
import { buildVideoRequestBody, generateVideo, type VideoGenerationOptions, type VideoRequestBodyInput } from './video';
import { checkVideoReferenceLimits, dataUrlByteSize, inlineRelayReferences } from './videoReferences';
import { findVideoTaskByOperationId, isRetryableVideoPollError, resumeVideoTask, testVideoRelay } from './videoTask';

const OP = 'zelk-media-op1';
const TASK = 'vid-task-1';
const MP4 = 'https://cdn.test/out.mp4';
const ZIZI_BASE = 'https://zizi.test/v8';
const WETOKEN_BASE = 'https://wetoken.test/api/v3';
const OPENAI_BASE = 'https://relay.test/v1';

afterEach(() => {
  restoreFakes();
  setMediaBytesReader(null);
});

const image = (url: string, role?: ReferenceMedia['role']): ReferenceMedia => ({
  type: 'image',
  url,
  ...(role ? { role } : {}),
});
const video = (url: string): ReferenceMedia => ({ type: 'video', url });

describe('buildVideoRequestBody', () => {
  const base = { requestModel: 'm', prompt: 'a fox' };
  it.each<[string, Partial<VideoRequestBodyInput>, Record<string, unknown>]>([
    [
      'cloud with references and skip',
      {
        useCloudRoute: true,
        aspectRatio: '9:16',
        generateAudio: false,
        moderationStrategy: 'skip',
        preparedReferences: [image('https://a/1.png', 'reference')],
      },
      {
        model: 'm',
        prompt: 'a fox',
        size: '720x1280',
        duration: 6,
        aspect_ratio: '9:16',
        media_inputs: [{ type: 'image', url: 'https://a/1.png', role: 'reference' }],
        generate_audio: false,
        Moderation: { Strategy: 'Skip' },
      },
    ],
    [
      'openai-v1 relay 1:1 without size',
      {
        useCloudRoute: false,
        directProtocol: 'openai-v1',
        aspectRatio: '1:1',
        resolution: '720P',
        preparedReferences: [image('https://a/1.png'), video('https://a/2.mp4')],
      },
      {
        model: 'm',
        prompt: 'a fox',
        size: '1024x1024',
        duration: 6,
        aspect_ratio: '1:1',
        resolution: '720P',
        images: ['https://a/1.png'],
        videos: ['https://a/2.mp4'],
      },
    ],
    [
      'cloud defaults',
      { useCloudRoute: true, size: '1920x1080', duration: 10 },
      { model: 'm', prompt: 'a fox', size: '1920x1080', duration: 10, aspect_ratio: '16:9' },
    ],
    [
      'zizi defaults',
      { useCloudRoute: false, directProtocol: 'zizi-v8', moderationStrategy: 'skip' },
      { model: 'm', prompt: 'a fox', resolution: '720P', duration: 5, aspect_ratio: '16:9' },
    ],
    [
      'zizi with values',
      {
        useCloudRoute: false,
        directProtocol: 'zizi-v8',
        resolution: '1080p',
        duration: 10,
        aspectRatio: '9:16',
        generateAudio: true,
      },
      { model: 'm', prompt: 'a fox', resolution: '1080P', duration: 10, aspect_ratio: '9:16', generate_audio: true },
    ],
    [
      'wetoken defaults',
      { useCloudRoute: false, directProtocol: 'wetoken-seedance-v3' },
      {
        model: 'm',
        content: [{ type: 'text', text: 'a fox' }],
        duration: 5,
        ratio: 'adaptive',
        resolution: '720p',
        watermark: false,
        generate_audio: true,
      },
    ],
    [
      'wetoken 1080P, references and skip',
      {
        useCloudRoute: false,
        directProtocol: 'wetoken-seedance-v3',
        resolution: '1080P',
        aspectRatio: '16:9',
        generateAudio: false,
        moderationStrategy: 'skip',
        preparedReferences: [
          image('data:a', 'first_frame'),
          image('data:b', 'reference'),
          video('https://v'),
          { type: 'audio', url: 'https://s' },
        ],
      },
      {
        model: 'm',
        content: [
          { type: 'text', text: 'a fox' },
          { type: 'image_url', image_url: { url: 'data:a' }, role: 'first_frame' },
          { type: 'image_url', image_url: { url: 'data:b' }, role: 'reference_image' },
          { type: 'video_url', video_url: { url: 'https://v' }, role: 'reference_video' },
          { type: 'audio_url', audio_url: { url: 'https://s' }, role: 'reference_audio' },
        ],
        duration: 5,
        ratio: '16:9',
        resolution: '1080p',
        watermark: false,
        generate_audio: false,
        Moderation: { Strategy: 'Skip' },
      },
    ],
  ])('%s', (_, input, body) => {
    expect(buildVideoRequestBody({ ...base, useCloudRoute: true, ...input })).toEqual(body);
  });

  it('sends 4K for "4k" on WeToken, and only the image item for an empty prompt', () => {
    const body = buildVideoRequestBody({
      useCloudRoute: false,
      directProtocol: 'wetoken-seedance-v3',
      requestModel: 'm',
      prompt: ' ',
      resolution: '4k',
      preparedReferences: [image('https://a/1.png', 'last_frame')],
    });
    expect(body.resolution).toBe('4K');
    expect(body.content).toEqual([{ type: 'image_url', image_url: { url: 'https://a/1.png' }, role: 'last_frame' }]);
  });
});

describe('checkVideoReferenceLimits', () => {
  const images = (n: number) => Array.from({ length: n }, (_, i) => image(`https://a/${i}.png`));
  it.each<[string, string, ReferenceMedia[], string | number]>([
    ['no limits record: four images', 'unknown-video', images(4), 0],
    ['no limits record: a fifth image', 'unknown-video', images(5), '当前视频模型最多支持 4 张参考图片。'],
    ['no limits record: a video', 'unknown-video', [video('https://v')], '当前视频模型不支持视频或音频参考素材。'],
    ['total', 'seedance-2.0-mini-wide', images(2), '当前模型最多支持 1 个参考素材。'],
    ['images', 'happyhorse-1.0', images(6), '当前模型最多支持 5 张参考图片。'],
    ['images under the total', 'seedance-2.0', images(10), '当前模型最多支持 9 张参考图片。'],
    ['videos', 'happyhorse-1.0', [video('https://1'), video('https://2')], '当前模型最多支持 1 段参考视频。'],
    ['audios', 'happyhorse-1.0', [{ type: 'audio', url: 'https://s' }], '当前模型最多支持 0 段参考音频。'],
    ['a last frame', 'happyhorse-1.0', [image('https://a', 'last_frame')], '当前视频模型不支持尾帧素材。'],
    [
      'a first and last frame',
      'seedance-2.0',
      [image('https://a', 'first_frame'), image('https://b', 'last_frame')],
      3000,
    ],
  ])('%s', (_, model, references, expected) => {
    if (typeof expected === 'number') expect(checkVideoReferenceLimits(model, references)).toBe(expected);
    else expect(() => checkVideoReferenceLimits(model, references)).toThrow(expected);
  });
});

const IMAGE_LIMIT = 30 * 1_048_576;
/**
 * An SVG data URL of `bytes` bytes: escapes ("%41" is one byte), raw three-byte characters and
 * ASCII, so a size read from the text's length instead of its bytes misses the limit either way.
 */
function percentEncodedImage(bytes: number): string {
  const escapes = '%41%42%43';
  const wide = Math.floor((bytes - 3) / 3);
  return `data:image/svg+xml,${escapes}${'中'.repeat(wide)}${'a'.repeat(bytes - 3 - wide * 3)}`;
}

describe('dataUrlByteSize', () => {
  it.each([
    ['data:text/plain,abc', 3],
    ['data:text/plain,%E4%B8%AD', 3],
    ['data:text/plain,%e4%b8%ad%20', 4],
    ['data:text/plain,中', 3],
    ['data:text/plain,é🎬', 6],
    // a stray or short escape is its own characters
    ['data:text/plain,100%', 4],
    ['data:text/plain,%zz%4', 5],
    ['data:image/png;base64,AAAA', 3],
  ])('%s holds %i bytes', (url, bytes) => {
    expect(dataUrlByteSize(url)).toBe(bytes);
  });
});

describe('inlineRelayReferences', () => {
  it('inlines local media as data URLs and passes https and trusted ids unchanged', async () => {
    setMediaBytesReader(async () => new Uint8Array([0xff, 0xd8, 0xff]));
    const prepared = await inlineRelayReferences('seedance-2.0', [
      { type: 'image', url: 'asset://localhost/%2Fhome%2Fu%2Fa.png', mimeType: 'image/png' },
      image('HTTPS://cdn/a.png'),
      image('asset://ta-123', 'first_frame'),
      image('data:image/png;base64,AAAA'),
    ]);
    expect(prepared).toEqual([
      { type: 'image', url: 'data:image/png;base64,/9j/', mimeType: 'image/png', role: 'reference' },
      { type: 'image', url: 'HTTPS://cdn/a.png', role: 'reference' },
      { type: 'image', url: 'asset://ta-123', role: 'first_frame' },
      { type: 'image', url: 'data:image/png;base64,AAAA', role: 'reference' },
    ]);
  });

  // the large references are made when their case runs, not all of them when the table is read
  it.each<[string, string, () => ReferenceMedia[], string]>([
    [
      'a data URL over the per-file limit',
      'seedance-2.0',
      () => [{ type: 'audio', url: `data:audio/mpeg;base64,${'A'.repeat(21_000_000)}` }],
      '音频参考单个不能超过 15MB。',
    ],
    [
      'a percent-encoded data URL over the limit',
      'seedance-2.0-mini-wide',
      () => [image(percentEncodedImage(IMAGE_LIMIT + 1))],
      '图片参考单个不能超过 30MB。',
    ],
    [
      'a kind the model takes none of',
      'seedance-2.0-mini-wide',
      () => [video('blob:zelk://localhost/1')],
      '当前模型不支持此类参考素材。',
    ],
    [
      'inlined references over 64 MiB in all',
      'seedance-2.0',
      () => {
        const clip = `data:video/mp4;base64,${'A'.repeat(35_000_000)}`;
        return [video(clip), video(clip)];
      },
      '当前线路多参请求总大小超过 64MB，请减少引用数量或压缩素材。',
    ],
  ])('refuses %s', async (_, model, references, message) => {
    await expect(inlineRelayReferences(model, references())).rejects.toThrow(message);
  });

  it('takes a percent-encoded data URL of exactly the limit', async () => {
    const url = percentEncodedImage(IMAGE_LIMIT);
    await expect(inlineRelayReferences('seedance-2.0-mini-wide', [image(url)])).resolves.toEqual([
      { type: 'image', url, role: 'reference' },
    ]);
  });
});

async function runVideo(routes: Record<string, Handler[]>, call: () => Promise<unknown>, stepMs = 1_000) {
  const fake = installFakeFetch();
  for (const [route, handlers] of Object.entries(routes)) fake.on(route, ...handlers);
  const clock = installManualClock();
  const start = clock.now();
  const outcome = await runClock(clock, call(), stepMs);
  return { ...outcome, fake, elapsed: clock.now() - start };
}

const cloudRoutes = (preferred: Record<string, unknown> = {}) => ({
  'GET /api/ai/model-routes/seedance-2.0?endpointKind=video': [
    () =>
      json(200, { routes: [{ id: 'r1', capabilities: preferred }], preference: { mode: 'default', routeId: 'r1' } }),
  ],
});

describe('generateVideo input', () => {
  it.each<[string, string, string, VideoGenerationOptions, string]>([
    ['a blank model', ' ', 'p', {}, '视频生成失败：未选择有效模型。'],
    ['a blank prompt', 'seedance-2.0', ' ', {}, '视频生成失败：提示词不能为空。'],
    [
      'a blank prompt on the cloud even with references',
      'seedance-2.0',
      '',
      { referenceImages: ['https://a'] },
      '视频生成失败：提示词不能为空。',
    ],
    [
      'a prompt over the limit in UTF-16 units',
      'seedance-2.0',
      '😀'.repeat(1501),
      {},
      '当前模型的提示词最多为 3000 个字符。',
    ],
    [
      'too many references',
      'unknown-video',
      'p',
      { referenceImages: ['1', '2', '3', '4', '5'] },
      '当前视频模型最多支持 4 张参考图片。',
    ],
  ])('refuses %s before sending', async (_, model, prompt, options, message) => {
    const fake = installFakeFetch();
    await expect(generateVideo('', '', model, prompt, options)).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });

  it('accepts a prompt of exactly the limit', async () => {
    const { value } = await runVideo(
      { ...cloudRoutes(), 'POST /api/ai/videos/generations': [() => json(200, { task_id: TASK, video_url: MP4 })] },
      () => generateVideo('', '', 'seedance-2.0', '😀'.repeat(1500)),
    );
    expect(value).toMatchObject({ url: MP4 });
  });

  it.each<[string, string, ReferenceMedia, string]>([
    [
      'ZiZi refuses any reference',
      ZIZI_BASE,
      image('https://a/1.png'),
      '当前 ZiZi /v8 文档没有公开多参素材字段，请先断开图片、视频或音频引用后使用文生视频。',
    ],
    [
      'openai-v1 refuses an object URL',
      OPENAI_BASE,
      image('blob:zelk://localhost/abc'),
      '当前中转无法读取本地参考素材，请使用 https 素材或 WeToken 协议。',
    ],
    [
      'openai-v1 refuses local asset media',
      OPENAI_BASE,
      image('asset://localhost/%2Fa.png'),
      '当前中转无法读取本地参考素材',
    ],
    [
      'openai-v1 refuses the loopback media server',
      OPENAI_BASE,
      image('http://127.0.0.1:43111/media/a.png'),
      '当前中转无法读取本地参考素材',
    ],
    ['openai-v1 refuses a project path', OPENAI_BASE, image('assets/a.png'), '当前中转无法读取本地参考素材'],
  ])('%s before submitting', async (_, base, reference, message) => {
    const fake = installFakeFetch();
    const protocol = base === ZIZI_BASE ? 'zizi-v8' : 'openai-v1';
    await expect(
      generateVideo(base, 'sk', 'seedance-2.0', 'p', { referenceMedia: [reference], directApi: { protocol } }),
    ).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });
});

describe('generateVideo on the cloud', () => {
  const SUBMIT = 'POST /api/ai/videos/generations';
  const QUERY = `GET /api/ai/videos/${TASK}`;

  it('checks the route, submits with the operation id, polls every 5 s and bills from the submit when the task does not', async () => {
    const onTaskSubmitted = vi.fn();
    const onProgress = vi.fn();
    const { value, fake, elapsed } = await runVideo(
      {
        ...cloudRoutes({ multiReference: true }),
        [SUBMIT]: [
          () => json(200, { id: TASK, status: 'queued', zelkBilling: { requestId: 'b1', pointsConsumed: 120 } }),
        ],
        [QUERY]: [
          () => json(200, { status: 'running', progress: 40 }),
          () => json(200, { status: 'succeeded', model: 'seedance-2.0-pro', resolution: '720p', video_url: MP4 }),
        ],
      },
      () =>
        generateVideo('', '', 'seedance-2.0', 'a fox', {
          referenceMedia: [image('https://a/1.png'), image('asset://ta-1')],
          operationId: OP,
          duration: 5,
          onTaskSubmitted,
          onProgress,
        }),
    );
    expect(fake.routes()).toEqual(['GET /api/ai/model-routes/seedance-2.0?endpointKind=video', SUBMIT, QUERY, QUERY]);
    expect(fake.requests[1].headers.get('x-zelk-request-id')).toBe(OP);
    expect((await fake.requests[1].json()).media_inputs).toEqual([
      { type: 'image', url: 'https://a/1.png', role: 'reference' },
      { type: 'image', url: 'asset://ta-1', role: 'reference' },
    ]);
    expect(onTaskSubmitted).toHaveBeenCalledWith(TASK);
    expect(onProgress).toHaveBeenCalledWith(40);
    expect(elapsed).toBe(10_000);
    expect(value).toEqual({
      url: MP4,
      taskId: TASK,
      status: 'succeeded',
      requestedModel: 'seedance-2.0',
      actualModel: 'seedance-2.0-pro',
      reportedResolution: '720p',
      actualCost: 1.2,
      billing: { requestId: 'b1', pointsConsumed: 120 },
    });
  });

  it('turns a timed-out submit with an operation id into a recovery by that id', async () => {
    const { error } = await runVideo({ ...cloudRoutes(), [SUBMIT]: [hang] }, () =>
      generateVideo('', '', 'seedance-2.0', 'p', { operationId: OP }),
    );
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as MediaTaskStillProcessingError).taskId).toBeUndefined();
    expect((error as Error).message).toContain(`视频生成请求可能已到达服务器，已保存操作 ID：${OP}。`);
  });

  it.each<[string, Record<string, Handler[]>, ReferenceMedia[]]>([
    ['route check', { 'GET /api/ai/model-routes/seedance-2.0?endpointKind=video': [networkFailure] }, []],
    [
      'reference upload',
      { ...cloudRoutes(), 'POST /api/ai/media/references': [hang] },
      [image('data:image/png;base64,AAAA')],
    ],
  ])(
    'keeps a lost %s before the submit a plain failure, never a job to wait for',
    async (_, routes, referenceMedia) => {
      const { error, fake } = await runVideo(
        routes,
        () => generateVideo('', '', 'seedance-2.0', 'p', { operationId: OP, referenceMedia }),
        10_000,
      );
      expect(error).not.toBeInstanceOf(MediaTaskStillProcessingError);
      expect((error as Error).message).toMatch(/^视频生成(超时|失败：网络)/);
      expect(fake.routes()).not.toContain(SUBMIT);
    },
  );

  it('fails a failed task naming its reason and task id', async () => {
    const { error } = await runVideo(
      {
        ...cloudRoutes(),
        [SUBMIT]: [() => json(200, { task_id: TASK })],
        [QUERY]: [() => json(200, { status: 'failed', fail_reason: 'nsfw  content', code: 'E42' })],
      },
      () => generateVideo('', '', 'seedance-2.0', 'p'),
    );
    expect((error as Error).message).toBe(`视频生成失败：nsfw content（E42）（任务 ID：${TASK}）`);
  });

  it('fails a submit answer without a task id, and goes on without a route check when the service has no route data', async () => {
    const { error, fake } = await runVideo({ [SUBMIT]: [() => json(200, { status: 'ok', video_url: MP4 })] }, () =>
      generateVideo('', '', 'seedance-2.0', 'p'),
    );
    expect(fake.routes()[0]).toBe('GET /api/ai/model-routes/seedance-2.0?endpointKind=video');
    expect((error as Error).message).toBe('视频生成失败：接口没有返回任务 ID。');
  });
});

describe('generateVideo on relays', () => {
  it('passes three timed-out queries and counts them when the deadline comes', async () => {
    const { value } = await runVideo(
      {
        'POST /v8/videos/generations': [() => json(200, { data: { task_id: TASK } })],
        [`GET /v8/videos/generations/${TASK}`]: [
          hang,
          hang,
          hang,
          () => json(200, { data: { status: 'SUCCESS', url: MP4 } }),
        ],
      },
      () =>
        generateVideo(ZIZI_BASE, 'sk', 'seedance-2.0', 'p', {
          directApi: { protocol: 'zizi-v8', model: ' doubao-seedance ' },
        }),
      5_000,
    );
    expect(value).toMatchObject({ url: MP4, taskId: TASK, requestedModel: 'doubao-seedance' });

    const { error, fake } = await runVideo(
      {
        'POST /v1/videos/generations': [() => json(200, { id: TASK })],
        [`GET /v1/videos/${TASK}`]: [networkFailure, () => json(200, { status: 'running' })],
      },
      () => generateVideo(OPENAI_BASE, 'sk', 'sora-2', 'p', { operationId: OP }),
      5_000,
    );
    expect(fake.requests[0].url).toBe('https://relay.test/v1/videos/generations');
    expect(fake.requests[0].headers.get('idempotency-key')).toBe(OP);
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toBe(
      `视频仍在后台生成，已保存任务 ID：${TASK}。关闭或重开项目后会继续查询。期间网络连接中断 1 次，已持续查询原任务，未重复提交。`,
    );
  });

  it('ends on a query answering 401', async () => {
    const { error } = await runVideo(
      {
        'POST /v1/videos/generations': [() => json(200, { id: TASK })],
        [`GET /v1/videos/${TASK}`]: [() => new Response('bad key', { status: 401, statusText: 'Unauthorized' })],
      },
      () => generateVideo(OPENAI_BASE, 'sk', 'sora-2', 'p'),
    );
    expect(error).not.toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toMatch(/^查询视频任务失败：401 Unauthorized。API Key 验证未通过/);
  });

  it('inlines a local image for WeToken and sends only the image when the prompt is empty', async () => {
    setMediaBytesReader(async () => new Uint8Array([1, 2, 3]));
    const { value, fake } = await runVideo(
      {
        'POST /api/v3/contents/generations/tasks': [() => json(200, { id: TASK })],
        [`GET /api/v3/contents/generations/tasks/${TASK}`]: [
          () => json(200, { status: 'succeeded', content: { video_url: MP4 } }),
        ],
      },
      () =>
        generateVideo(WETOKEN_BASE, 'sk', 'seedance-2.0', '', {
          referenceMedia: [
            { type: 'image', url: 'asset://localhost/%2Fa.png', mimeType: 'image/png', role: 'first_frame' },
          ],
          directApi: { protocol: 'wetoken-seedance-v3' },
        }),
    );
    expect(value).toMatchObject({ url: MP4 });
    expect((await fake.requests[0].json()).content).toEqual([
      { type: 'image_url', image_url: { url: 'data:image/png;base64,AQID' }, role: 'first_frame' },
    ]);
  });
});

describe('resumeVideoTask', () => {
  const QUERY = `GET /api/ai/videos/${TASK}`;

  it('queries at once, then every 5 s, with the cost and billing of the finishing answer', async () => {
    const { value, elapsed } = await runVideo(
      { [QUERY]: [() => json(503, {}), () => json(200, { status: 'completed', video_url: MP4, cost: 0.5 })] },
      () => resumeVideoTask('', '', 'seedance-2.0', ` ${TASK} `),
    );
    expect(elapsed).toBe(5_000);
    expect(value).toMatchObject({ url: MP4, actualCost: 0.5, taskId: TASK });
  });

  it('ends still running at the deadline, naming the interruptions', async () => {
    const { error, elapsed } = await runVideo(
      { [QUERY]: [networkFailure, () => json(200, { status: 'running' })] },
      () => resumeVideoTask('', '', 'seedance-2.0', TASK, { totalTimeoutMs: 1_000 }),
    );
    expect(elapsed).toBe(5_000);
    expect((error as MediaTaskStillProcessingError).taskId).toBe(TASK);
    expect((error as Error).message).toBe(
      `视频仍在后台生成，已保存任务 ID：${TASK}。期间网络连接中断 1 次，已继续查询原任务。`,
    );
  });

  it('throws a refusal and refuses a blank id', async () => {
    const { error } = await runVideo({ [QUERY]: [() => json(404, { error: 'task_not_found' })] }, () =>
      resumeVideoTask('', '', 'm', TASK),
    );
    expect((error as Error).message).toMatch(/^查询云端视频任务失败：404/);
    await expect(resumeVideoTask('', '', 'm', ' ')).rejects.toThrow('恢复视频任务失败：缺少任务 ID。');
  });
});

describe('findVideoTaskByOperationId', () => {
  it('finds the task of a lost submit, or fails without one', async () => {
    const fake = installFakeFetch();
    fake.on(
      `GET /api/ai/videos/requests/${OP}`,
      () =>
        json(200, {
          data: { task_id: TASK, status: 'Processing', model: 'seedance-2.0' },
          zelkBilling: { requestId: 'b' },
        }),
      () => json(200, { status: 'pending' }),
    );
    expect(await findVideoTaskByOperationId(OP)).toEqual({
      taskId: TASK,
      status: 'processing',
      requestedModel: 'seedance-2.0',
      actualModel: 'seedance-2.0',
      billing: { requestId: 'b' },
    });
    await expect(findVideoTaskByOperationId(OP)).rejects.toThrow('恢复视频任务失败：服务端没有返回任务 ID。');
    await expect(findVideoTaskByOperationId(' ')).rejects.toThrow('恢复视频任务失败：缺少操作 ID。');
  });
});

describe('testVideoRelay', () => {
  it.each<[string, string, number, boolean]>([
    ['zizi-v8', `${ZIZI_BASE}/videos/generations/__zelk_connection_test__`, 404, true],
    ['wetoken-seedance-v3', `${WETOKEN_BASE}/contents/generations/tasks/__zelk_connection_test__`, 400, true],
    ['openai-v1', `${OPENAI_BASE}/videos/__zelk_connection_test__`, 503, false],
    ['openai-v1', `${OPENAI_BASE}/videos/__zelk_connection_test__`, 403, false],
  ])('on %s asks %s; status %i passes: %s', async (protocol, url, status, passes) => {
    const fake = installFakeFetch();
    fake.on(`GET ${new URL(url).pathname}`, () => new Response('', { status, statusText: 'X' }));
    const base = protocol === 'zizi-v8' ? ZIZI_BASE : protocol === 'openai-v1' ? OPENAI_BASE : WETOKEN_BASE;
    const outcome = testVideoRelay(base, 'sk', protocol as 'openai-v1');
    if (passes) await expect(outcome).resolves.toBeUndefined();
    else await expect(outcome).rejects.toThrow(new RegExp(`^测试视频中转失败：${status} X。`));
    expect(fake.requests[0].url).toBe(url);
    expect(fake.requests[0].headers.get('authorization')).toBe('Bearer sk');
  });

  it('names the 503 hint, and lets a network failure through unchanged', async () => {
    const fake = installFakeFetch();
    fake.on(
      `GET /v1/videos/__zelk_connection_test__`,
      () => new Response('', { status: 503, statusText: 'Service Unavailable' }),
      networkFailure,
    );
    await expect(testVideoRelay(OPENAI_BASE, 'sk', 'openai-v1')).rejects.toThrow(
      '测试视频中转失败：503 Service Unavailable。服务暂时不可用，可能是平台维护或服务器过载，请稍后重试。',
    );
    await expect(testVideoRelay(OPENAI_BASE, 'sk', 'openai-v1')).rejects.toBeInstanceOf(TypeError);
  });
});

it.each<[unknown, boolean]>([
  [new DOMException('signal timed out', 'TimeoutError'), true],
  [new DOMException('aborted', 'AbortError'), true],
  [new TypeError('Load failed'), true],
  [new Error('查询云端视频任务失败：502 Bad Gateway.'), true],
  [new Error('查询视频任务失败：425 Too Early。'), true],
  [new Error('查询视频任务失败：404 Not Found。'), false],
  [new Error('提交视频生成任务失败：503 Service Unavailable。'), false],
])('isRetryableVideoPollError(%s) is %s', (error, expected) => {
  expect(isRetryableVideoPollError(error)).toBe(expected);
});
