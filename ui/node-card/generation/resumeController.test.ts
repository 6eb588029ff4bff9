import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defaultModelCatalog } from '../../ai/catalog';
import { createMediaTask, markMediaTaskSubmitted, MEDIA_TASK_MAX_AGE_MS } from '../../ai/mediaTask';
import { resetMediaTaskOwners } from '../../ai/mediaTaskOwners';
import {
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  restoreFakes,
  type FakeFetch,
  type ManualClock,
} from '../../ai/testing/fakeFetch';
import type { CanvasNode } from '../../canvas/model';
import { now, sleep } from '../../foundation/clock';
import { graphHarness, t, type GraphHarness } from '../testing/generationFixtures';
import { node } from '../testing/planFixtures';
import { ResumeController } from './resumeController';
import { blocksNewSubmit } from './submitGeneration';
import { RESUME_TEXTS } from './texts';
import type { MediaTask } from '../../canvas/records/mediaTask';

const PNG = 'https://cdn.test/result.png';
const MP4 = 'https://cdn.test/result.mp4';
const VIDEO_TASK = 'vid-task-0001';
const OFFICIAL_LOCK = {
  routeMode: 'official' as const,
  provider: 'unknown',
  endpointHost: '',
  relayProtocol: 'openai-v1' as const,
  providerRequestModel: 'gpt-image-2',
  fallbackAllowed: true,
};

let fake: FakeFetch;
let clock: ManualClock;
beforeEach(() => {
  fake = installFakeFetch();
  clock = installManualClock();
  resetMediaTaskOwners();
});
afterEach(restoreFakes);

const flush = async () => {
  for (let i = 0; i < 8; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};
async function pass(ms: number, step = 1_000) {
  for (let spent = 0; spent < ms; spent += step) {
    await flush();
    clock.advance(step);
  }
  await flush();
}

function mount(harness: GraphHarness, projectId = 'p1'): ResumeController {
  const controller = new ResumeController({ sinks: harness.env.sinks, getCurrentProjectId: () => harness.project, t });
  const update = () =>
    controller.update({ node: harness.node(), models: defaultModelCatalog, submitting: false, projectId });
  harness.onChange = () => queueMicrotask(update);
  update();
  return controller;
}

const imageTask = (extra: Partial<MediaTask> = {}): MediaTask => ({
  ...createMediaTask('image', 'gpt-image-2', null, OFFICIAL_LOCK),
  phase: 'processing',
  ...extra,
});
const imageNodeWith = (task: MediaTask, extra: Partial<CanvasNode> = {}) =>
  node('target', 'image', {
    generationModelId: 'gpt-image-2',
    generationStatus: 'processing',
    generationRequestId: task.operationId,
    generationEstimatedPoints: 4,
    mediaTask: task,
    ...extra,
  });
const recovered = (billing: Record<string, unknown> = { requestId: 'bill-1', pointsConsumed: 6, pointsBalance: 990 }) =>
  json(200, { status: 'succeeded', data: { model: 'gpt-image-2', data: [{ url: PNG }] }, zelkBilling: billing });
const lookups = (path: string) => fake.routes().filter((route) => route === `GET ${path}`);

describe('resuming a cloud image', () => {
  it('recovers the job by its operation id, adds its history and announces its points once', async () => {
    const task = imageTask();
    const harness = graphHarness([imageNodeWith(task)]);
    fake.on(`GET /api/ai/images/requests/${task.operationId}`, () => recovered());
    mount(harness);
    await pass(3_000);
    expect(harness.node()).toMatchObject({
      generationStatus: 'success',
      content: PNG,
      mediaTask: { phase: 'success', billingReported: true },
    });
    expect(harness.env.sinks.addHistory).toHaveBeenCalledTimes(1);
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
    expect(harness.env.sinks.announce).toHaveBeenCalledWith({ requestId: 'bill-1', points: 6, balanceAfter: 990 });
    // a card made again for the finished node asks nothing
    mount(harness);
    await pass(12_000);
    expect(lookups(`/api/ai/images/requests/${task.operationId}`)).toHaveLength(1);
  });

  it('announces nothing for a task whose points were already reported', async () => {
    const task = imageTask({ billingReported: true });
    const harness = graphHarness([imageNodeWith(task)]);
    fake.on(`GET /api/ai/images/requests/${task.operationId}`, () => recovered());
    mount(harness);
    await pass(3_000);
    expect(harness.node().generationStatus).toBe('success');
    expect(harness.env.sinks.announce).not.toHaveBeenCalled();
  });

  it('stops with the mismatch text on a changed route, keeps the phase, and Generate stays refused', async () => {
    const task = imageTask({ routeMode: 'custom', endpointHost: 'relay.test', provider: 'relay.test' });
    const harness = graphHarness([imageNodeWith(task)]);
    mount(harness);
    await pass(1_000);
    expect(harness.node().generationStatus).toBe('failed');
    expect(harness.node().generationError).toContain('为避免查询其他中转');
    expect(harness.node().mediaTask!.phase).toBe('processing');
    expect(blocksNewSubmit(harness.node().mediaTask)).toBe(true);
    expect(fake.requests).toHaveLength(0);
  });

  it('drops a result that arrives after a project switch, and the card made again there announces it once', async () => {
    const task = imageTask();
    const harness = graphHarness([imageNodeWith(task)]);
    fake.on(
      `GET /api/ai/images/requests/${task.operationId}`,
      () => {
        harness.project = 'p2';
        return recovered();
      },
      () => recovered(),
    );
    mount(harness).dispose();
    mount(harness);
    await pass(3_000);
    expect(harness.node().generationStatus).toBe('processing');
    expect(harness.env.sinks.announce).not.toHaveBeenCalled();
    harness.project = 'p1';
    mount(harness);
    await pass(3_000);
    expect(harness.node().generationStatus).toBe('success');
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
  });

  it('lets only one of two cards of the same node ask at a time, the other taking over after the release', async () => {
    const task = imageTask();
    const harness = graphHarness([imageNodeWith(task)]);
    let inFlight = 0;
    let most = 0;
    const answering = (response: () => Response) => async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await sleep(500);
      inFlight -= 1;
      return response();
    };
    fake.on(
      `GET /api/ai/images/requests/${task.operationId}`,
      answering(() => json(200, { status: 'processing' })),
      answering(() => recovered()),
    );
    const old = mount(harness);
    mount(harness);
    await flush();
    old.dispose();
    await pass(6_000, 250);
    expect(most).toBe(1);
    expect(lookups(`/api/ai/images/requests/${task.operationId}`).length).toBeGreaterThan(1);
    expect(harness.node().generationStatus).toBe('success');
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
  });
});

describe('resuming a cloud video', () => {
  const videoNodeWith = (task: MediaTask, extra: Partial<CanvasNode> = {}) =>
    node('target', 'video', {
      generationModelId: 'seedance-2.0',
      generationStatus: task.taskId ? 'processing' : 'pending',
      mediaTask: task,
      ...extra,
    });
  const pendingVideo = () =>
    createMediaTask('video', 'doubao-seedance-2-0-260128', null, { ...OFFICIAL_LOCK, providerRequestModel: 'x' });
  const notFound = () => json(404, { code: 'request_not_found', message: '请求不存在' });
  const found = () => json(200, { data: { task_id: VIDEO_TASK, status: 'processing' } });
  const done = () => json(200, { status: 'completed', video_url: MP4, zelkBilling: { pointsConsumed: 30 } });

  it('finds a submit whose answer was lost within six lookups 5 s apart and never submits again', async () => {
    const task = pendingVideo();
    const harness = graphHarness([videoNodeWith(task)]);
    fake.on(`GET /api/ai/videos/requests/${task.operationId}`, notFound, notFound, notFound, found);
    fake.on(`GET /api/ai/videos/${VIDEO_TASK}`, done);
    mount(harness);
    await pass(20_000);
    expect(lookups(`/api/ai/videos/requests/${task.operationId}`)).toHaveLength(4);
    expect(harness.node()).toMatchObject({ generationStatus: 'success', content: MP4 });
    expect(fake.routes().some((route) => route.startsWith('POST'))).toBe(false);
  });

  it('fails after six answers that know no such job, and lost lookups do not count', async () => {
    const task = pendingVideo();
    const harness = graphHarness([videoNodeWith(task)]);
    fake.on(`GET /api/ai/videos/requests/${task.operationId}`, networkFailure, networkFailure, notFound);
    mount(harness);
    await pass(25_000);
    expect(harness.node().generationStatus).toBe('pending');
    await pass(30_000);
    expect(harness.node()).toMatchObject({
      generationStatus: 'failed',
      generationError: RESUME_TEXTS.videoNotFound,
      mediaTask: { phase: 'failed' },
    });
    expect(lookups(`/api/ai/videos/requests/${task.operationId}`)).toHaveLength(8);
    expect(fake.routes().some((route) => route.startsWith('POST'))).toBe(false);
  });

  it('turns to attention past 45 minutes, and continuing polls the same task again', async () => {
    const task = {
      ...markMediaTaskSubmitted(pendingVideo(), VIDEO_TASK),
      createdAt: now() - MEDIA_TASK_MAX_AGE_MS.video - 1_000,
    };
    const harness = graphHarness([videoNodeWith(task)]);
    fake.on(`GET /api/ai/videos/${VIDEO_TASK}`, () => json(200, { status: 'running' }));
    const controller = mount(harness);
    await pass(65_000, 5_000);
    expect(harness.node()).toMatchObject({
      generationStatus: 'attention',
      generationError: RESUME_TEXTS.attention.video,
    });
    expect(harness.node().mediaTask!.phase).toBe('attention');
    const asked = lookups(`/api/ai/videos/${VIDEO_TASK}`).length;
    fake.on(`GET /api/ai/videos/${VIDEO_TASK}`, done);
    controller.continueChecking();
    await pass(6_000);
    expect(lookups(`/api/ai/videos/${VIDEO_TASK}`).length).toBe(asked + 1);
    expect(harness.node()).toMatchObject({ generationStatus: 'success', content: MP4 });
  });
});

describe('the first look of a card', () => {
  const active = imageTask();
  it.each<[string, Partial<CanvasNode>, Partial<CanvasNode>]>([
    ['a text node left pending', { type: 'text', generationStatus: 'pending' }, { generationStatus: 'idle' }],
    [
      'a node with a finished task left processing',
      { generationStatus: 'processing', mediaTask: { ...active, phase: 'success' } },
      { generationStatus: 'idle' },
    ],
    [
      'a node with an active task',
      { generationStatus: 'processing', mediaTask: active },
      { generationStatus: 'processing', mediaTask: active },
    ],
    [
      'an older node that failed with its task id',
      { type: 'video', generationStatus: 'failed', generationError: '视频生成失败：超时（任务 ID：vt-12345678）' },
      { generationStatus: 'processing', mediaTask: expect.objectContaining({ taskId: 'vt-12345678' }) },
    ],
    [
      'a media node waiting on a request id of this client',
      { generationStatus: 'pending', generationRequestId: 'zelk-media-0001' },
      {
        generationStatus: 'pending',
        mediaTask: expect.objectContaining({ operationId: 'zelk-media-0001', phase: 'pending' }),
      },
    ],
  ])('%s', (_case, fields, expected) => {
    const harness = graphHarness([node('target', 'image', { generationModelId: 'gpt-image-2', ...fields })]);
    fake.on('GET /api/ai/videos/vt-12345678', () => new Promise<Response>(() => undefined));
    fake.on(`GET /api/ai/images/requests/${active.operationId}`, () => new Promise<Response>(() => undefined));
    fake.on('GET /api/ai/images/requests/zelk-media-0001', () => new Promise<Response>(() => undefined));
    harness.onChange = undefined;
    const controller = new ResumeController({ sinks: harness.env.sinks, getCurrentProjectId: () => 'p1', t });
    controller.update({ node: harness.node(), models: defaultModelCatalog, submitting: false, projectId: 'p1' });
    expect(harness.node()).toMatchObject(expected);
    controller.dispose();
  });
});
