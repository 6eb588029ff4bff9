// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { recoverAudioRequest } from './audioRecovery';
import { MediaTaskStillProcessingError } from './mediaTask';
import {
  buildMusicRequestBody,
  generateMusic,
  isSunoModel,
  isTransientMusicError,
  resumeMusicTask,
  type MusicOptions,
} from './music';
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
const TASK = 'music-task-0001';
const SONG_A = 'https://cdn.test/a.mp3';
const SONG_B = 'https://cdn.test/b.mp3';
const SUBMIT = 'POST /api/ai/suno/submit/music';
const FETCH = `GET /api/ai/suno/fetch/${TASK}`;
const twoClips = { status: 'complete', data: [{ audio_url: SONG_A, title: 'Song' }, { audio_url: SONG_B }] };

afterEach(restoreFakes);

describe('buildMusicRequestBody', () => {
  it.each<[string, MusicOptions, Record<string, unknown>]>([
    [
      'generate with defaults',
      {},
      {
        model: 'suno_music',
        prompt: ' rain ',
        mv: 'chirp-fenix',
        title: 'ZelkAI Studio',
        tags: 'pop, electronic',
        style: 'pop, electronic',
        make_instrumental: true,
        instrumental: true,
        customMode: false,
        custom_mode: false,
      },
    ],
    [
      'generate with its own fields',
      { title: 'T', tags: 'jazz', negativeTags: ' metal ', instrumental: false, customMode: true, version: 'v5' },
      {
        model: 'suno_music',
        prompt: ' rain ',
        mv: 'v5',
        title: 'T',
        tags: 'jazz',
        style: 'jazz',
        negative_tags: 'metal',
        make_instrumental: false,
        instrumental: false,
        customMode: true,
        custom_mode: true,
      },
    ],
    [
      'extend without custom mode',
      { action: 'extend', sourceTaskId: ' src-1 ', audioIndex: 2.4 },
      {
        model: 'suno_music',
        action: 'extend',
        source_task_id: 'src-1',
        task_id: 'src-1',
        audio_index: 2,
        version: 'chirp-fenix',
        custom: false,
        gpt_description: 'rain',
        continue_at: 30,
      },
    ],
    [
      'extend in custom mode',
      { action: 'extend', sourceTaskId: 'src-1', customMode: true, continueAt: 0, tags: ' lo-fi ' },
      {
        model: 'suno_music',
        action: 'extend',
        source_task_id: 'src-1',
        task_id: 'src-1',
        audio_index: 1,
        version: 'chirp-fenix',
        custom: true,
        prompt: 'rain',
        tags: 'lo-fi',
        style: 'lo-fi',
        continue_at: 1,
      },
    ],
    [
      'stems',
      { action: 'stems', sourceTaskId: 'src-1', audioIndex: -3, vocalGender: ' f ' },
      {
        model: 'suno_music',
        action: 'stems',
        source_task_id: 'src-1',
        task_id: 'src-1',
        audio_index: 1,
        version: 'chirp-fenix',
        prompt: 'rain',
        vocal_gender: 'f',
        stem_type: 'lead_vocal',
      },
    ],
  ])('%s', (_, options, body) => {
    expect(buildMusicRequestBody('suno_music', ' rain ', options)).toEqual(body);
  });

  it.each([
    ['suno_music', true],
    [' Suno-v5 ', true],
    ['suno', false],
    ['speech-2.6-hd', false],
  ])('isSunoModel(%j) is %s', (id, expected) => {
    expect(isSunoModel(id)).toBe(expected);
  });
});

it.each([
  [new Error('查询音乐生成任务失败：503 Service Unavailable.'), true],
  [new Error('HTTP 429'), true],
  [new Error('code 5030'), false],
  [new DOMException('signal timed out', 'TimeoutError'), true],
  [new TypeError('Failed to fetch'), true],
  [new Error('AI_PROXY_UNREACHABLE'), true],
  [new Error('上游暂时不可用'), true],
  [new Error('查询音乐生成任务失败：401 Unauthorized.'), false],
  ['Network down', true],
])('isTransientMusicError(%s) is %s', (error, expected) => {
  expect(isTransientMusicError(error)).toBe(expected);
});

async function runMusic(routes: Record<string, Handler[]>, call: () => Promise<unknown>, stepMs = 1_000) {
  const fake = installFakeFetch();
  for (const [route, handlers] of Object.entries(routes)) fake.on(route, ...handlers);
  const clock = installManualClock();
  const start = clock.now();
  const outcome = await runClock(clock, call(), stepMs);
  return { ...outcome, fake, elapsed: clock.now() - start };
}

describe('generateMusic', () => {
  it.each<[string, string, MusicOptions, string]>([
    ['blank model', ' ', {}, '音乐生成失败：未选择有效模型。'],
    ['blank prompt', 'suno_music', {}, '音乐生成失败：提示词不能为空。'],
    [
      'follow-up without a source',
      'suno_music',
      { action: 'cover', sourceTaskId: ' ' },
      '音乐处理失败：当前音频缺少可追溯的 Suno 源任务 ID。',
    ],
  ])('refuses a %s before sending', async (_, model, options, message) => {
    const fake = installFakeFetch();
    await expect(generateMusic('', '', model, ' ', options)).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });

  it('returns at once when the submit answer already carries audio, without polling', async () => {
    const { value, fake } = await runMusic({ [SUBMIT]: [() => json(200, twoClips)] }, () =>
      generateMusic('', '', 'suno_music', 'rain', { operationId: OP }),
    );
    expect(fake.routes()).toEqual([SUBMIT]);
    expect(fake.requests[0].headers.get('x-zelk-request-id')).toBe(OP);
    expect(value).toMatchObject({
      url: SONG_A,
      status: 'complete',
      tracks: [
        { audioIndex: 1, url: SONG_A, title: 'Song' },
        { audioIndex: 2, url: SONG_B },
      ],
    });
  });

  it('polls every 8 s past passing failures and keeps the submit billing when the task has none', async () => {
    const onTaskSubmitted = vi.fn();
    const onProgress = vi.fn();
    const { value, fake, elapsed } = await runMusic(
      {
        [SUBMIT]: [() => json(200, { data: { task_id: TASK }, zelkBilling: { requestId: 'b1', pointsConsumed: 20 } })],
        [FETCH]: [
          () => json(200, { data: { status: 'running', progress: 0.3 } }),
          () => json(503, { error: 'busy' }),
          () =>
            json(200, {
              data: {
                status: 'SUCCESS',
                data: [{ audio_url: SONG_A, stem_type: 'Lead Vocal' }, { audio_url: SONG_B }],
              },
            }),
        ],
      },
      () =>
        generateMusic('', '', 'suno_music', 'x', {
          action: 'stems',
          sourceTaskId: 'src',
          stemType: 'accompaniment',
          onTaskSubmitted,
          onProgress,
        }),
    );
    expect(onTaskSubmitted).toHaveBeenCalledWith(TASK);
    expect(onProgress).toHaveBeenCalledWith(30);
    expect(elapsed).toBe(24_000);
    expect(fake.requests).toHaveLength(4);
    expect(value).toMatchObject({
      taskId: TASK,
      status: 'success',
      billing: { requestId: 'b1', pointsConsumed: 20 },
      actualCost: 0.2,
      tracks: [{ stemType: 'lead_vocal' }, { stemType: 'accompaniment' }],
    });
  });

  it.each<[string, Handler, string]>([
    ['a failed status', () => json(200, { status: 'FAILED' }), '音乐生成失败：任务状态为 failed'],
    [
      'a refused query',
      () => new Response('no', { status: 401, statusText: 'Unauthorized' }),
      '查询音乐生成任务失败：401 Unauthorized。',
    ],
  ])('ends on %s', async (_, handler, message) => {
    const { error } = await runMusic(
      { 'POST /suno/submit/music': [() => json(200, { task_id: TASK })], [`GET /suno/fetch/${TASK}`]: [handler] },
      () => generateMusic(RELAY_BASE, 'sk', 'suno_music', 'rain'),
    );
    expect(error).not.toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toContain(message);
  });

  it('submits to the relay root, and ends still running at the deadline', async () => {
    const { error, fake, elapsed } = await runMusic(
      { 'POST /suno/submit/music': [() => json(200, { task_id: TASK })], [`GET /suno/fetch/${TASK}`]: [hang] },
      () => generateMusic(RELAY_BASE, 'sk', 'suno_music', 'rain', { operationId: OP }),
      4_000,
    );
    expect(fake.requests[0].url).toBe('https://relay.test/suno/submit/music');
    expect(fake.requests[0].headers.get('idempotency-key')).toBe(OP);
    expect(fake.requests[1].headers.get('idempotency-key')).toBeNull();
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as MediaTaskStillProcessingError).taskId).toBe(TASK);
    expect((error as Error).message).toBe(`音乐仍在后台生成，已保存任务 ID：${TASK}。`);
    expect(elapsed).toBeGreaterThanOrEqual(900_000);
  });

  it('fails an answer without task id or audio, and turns a lost cloud submit into a resume', async () => {
    const missing = await runMusic({ [SUBMIT]: [() => json(200, { ok: 1 })] }, () =>
      generateMusic('', '', 'suno_music', 'rain'),
    );
    expect((missing.error as Error).message).toBe('音乐生成失败：接口没有返回任务 ID。');
    const lost = await runMusic({ [SUBMIT]: [networkFailure] }, () =>
      generateMusic('', '', 'suno_music', 'rain', { operationId: OP }),
    );
    expect(lost.error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((lost.error as Error).message).toContain(`音乐生成请求可能已到达服务器，已保存操作 ID：${OP}。`);
  });
});

describe('resumeMusicTask', () => {
  const resume = (handlers: Handler[]) =>
    runMusic({ [FETCH]: handlers }, () => resumeMusicTask('', '', 'suno_music', ` ${TASK} `), 4_000);

  it('returns any answer with audio, whatever its status', async () => {
    const { value, elapsed } = await resume([
      () => json(200, { status: 'queued' }),
      () => json(200, { status: 'streaming', data: [{ audio_url: SONG_A }] }),
    ]);
    expect(value).toMatchObject({ url: SONG_A, taskId: TASK, status: 'streaming' });
    expect(elapsed).toBe(8_000);
  });

  it.each<[string, Handler[], string]>([
    [
      'the last status',
      [() => json(200, { status: 'queued' })],
      `音乐生成仍在后台运行，任务 ID：${TASK}，状态：queued`,
    ],
    [
      'a remembered query error',
      [() => json(200, { status: 'running' }), () => json(502, { error: 'bad gateway' })],
      `音乐生成仍在后台运行，任务 ID：${TASK}，状态：running，最近查询错误：查询音乐生成任务失败：502`,
    ],
    ['no status at all', [() => json(200, {})], `音乐生成仍在后台运行，任务 ID：${TASK}，状态：unknown`],
  ])('names %s at the deadline', async (_, handlers, message) => {
    const { error } = await resume(handlers);
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as MediaTaskStillProcessingError).taskId).toBe(TASK);
    expect((error as Error).message.startsWith(message)).toBe(true);
  });

  it('fails a failed status and a refused query', async () => {
    expect(((await resume([() => json(200, { status: 'expired' })])).error as Error).message).toBe(
      '音乐生成失败：任务状态为 expired',
    );
    const refused = await resume([() => json(403, { error: 'forbidden' })]);
    expect(refused.error).not.toBeInstanceOf(MediaTaskStillProcessingError);
  });
});

describe('recoverAudioRequest', () => {
  const REQUEST = `GET /api/ai/requests/${OP}`;
  const recover = (model: string, handlers: Handler[], extra: Record<string, Handler[]> = {}) =>
    runMusic({ [REQUEST]: handlers, ...extra }, () => recoverAudioRequest(model, OP));

  it('returns the tracks of a finished request with the billing of the answer', async () => {
    const { value, elapsed } = await recover('suno_music', [
      () => json(200, { status: 'pending' }),
      () =>
        json(200, {
          status: 'succeeded',
          data: { model: 'chirp-x', cost: '0.3', ...twoClips },
          zelkBilling: { requestId: 'b9' },
        }),
    ]);
    expect(elapsed).toBe(2_000);
    expect(value).toMatchObject({ url: SONG_A, actualModel: 'chirp-x', actualCost: 0.3, billing: { requestId: 'b9' } });
    expect((value as { tracks: unknown[] }).tracks).toHaveLength(2);
  });

  it('reads speech audio of a finished speech request', async () => {
    const { value } = await recover('speech-2.6-hd', [
      () => json(200, { status: 'succeeded', data: { b64_json: 'SUQz' } }),
    ]);
    expect(value).toMatchObject({
      url: 'data:audio/mpeg;base64,SUQz',
      requestedModel: 'speech-2.6-hd',
      actualModel: 'speech-2.6-hd',
    });
  });

  it('continues a music request that only left a task id by resuming that task', async () => {
    const { value, fake } = await recover(
      'suno_music',
      [() => json(200, { status: 'succeeded', data: { taskId: TASK } })],
      {
        [FETCH]: [() => json(200, { data: [{ audio_url: SONG_B }] })],
      },
    );
    expect(fake.routes()).toEqual([REQUEST, FETCH]);
    expect(value).toMatchObject({ url: SONG_B, taskId: TASK });
  });

  it.each<[string, string, Handler, string]>([
    [
      'speech without audio',
      'speech-2.6-hd',
      () => json(200, { status: 'succeeded', data: { taskId: TASK } }),
      '音频生成失败：原请求已完成，但没有返回音频数据或可恢复任务 ID。',
    ],
    [
      'an error code',
      'suno_music',
      () => json(200, { status: 'failed', errorCode: 'upstream_rejected' }),
      '音频生成失败：upstream_rejected。',
    ],
    ['a final status', 'suno_music', () => json(200, { status: 'cancelled' }), '音频生成失败：请求状态为 cancelled。'],
    ['a refused query', 'suno_music', () => json(404, { error: 'request_not_found' }), '恢复云端媒体请求失败：404'],
  ])('fails on %s', async (_, model, handler, message) => {
    const { error } = await recover(model, [handler]);
    expect(error).not.toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toContain(message);
  });

  it.each<[string, Handler]>([
    ['a lost answer', networkFailure],
    ['a time-out', hang],
    ['429', () => json(429, {})],
    ['500', () => json(500, {})],
    ['a request still running past the wait', () => json(200, { status: 'processing' })],
  ])('leaves the job running after %s', async (_, handler) => {
    const { error } = await recover('suno_music', [handler]);
    expect(error).toBeInstanceOf(MediaTaskStillProcessingError);
    expect((error as Error).message).toBe(`音频请求仍在服务器执行，已保存操作 ID：${OP}。`);
    expect((error as MediaTaskStillProcessingError).taskId).toBeUndefined();
  });
});
