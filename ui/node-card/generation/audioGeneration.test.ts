import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defaultModelCatalog, type ModelDefinition } from '../../ai/catalog';
import { createMediaTask, markMediaTaskSubmitted, MEDIA_TASK_MAX_AGE_MS } from '../../ai/mediaTask';
import { resetMediaTaskOwners } from '../../ai/mediaTaskOwners';
import {
  installFakeFetch,
  installManualClock,
  json,
  networkFailure,
  restoreFakes,
  runClock,
  type FakeFetch,
  type ManualClock,
} from '../../ai/testing/fakeFetch';
import type { CanvasNode } from '../../canvas/model';
import { now } from '../../foundation/clock';
import { createFakeShell, setShellBridge } from '../../shell';
import { graphHarness, t, type GraphHarness } from '../testing/generationFixtures';
import { edge, node } from '../testing/planFixtures';
import { ResumeController } from './resumeController';
import { submitGeneration } from './submitGeneration';
import { RESUME_TEXTS } from './texts';
import type { MediaTask } from '../../canvas/records/mediaTask';

const SONG_1 = 'https://cdn.test/song-1.mp3';
const SONG_2 = 'https://cdn.test/song-2.mp3';
const TASK_ID = 'suno-task-0001';
const BILLING = { requestId: 'bill-1', pointsConsumed: 5, pointsBalance: 95 };
const twoSongs = (extra: Record<string, unknown> = {}) =>
  json(200, {
    status: 'completed',
    data: [
      { audio_url: SONG_1, title: 'Rain' },
      { audio_url: SONG_2, title: 'Rain' },
    ],
    zelkBilling: BILLING,
    ...extra,
  });

let fake: FakeFetch;
let clock: ManualClock;
beforeEach(() => {
  fake = installFakeFetch();
  clock = installManualClock();
  resetMediaTaskOwners();
});
afterEach(() => {
  restoreFakes();
  setShellBridge(null);
});

const musicNode = (extra: Partial<CanvasNode> = {}) =>
  node('target', 'audio', { generationModelId: 'suno-5.5', name: '雨夜', promptText: '雨夜重逢', ...extra });
const posts = (path: string) =>
  fake.requests.filter((request) => request.method === 'POST' && new URL(request.url).pathname === path);

async function submit(harness: GraphHarness) {
  const outcome = await runClock(clock, submitGeneration(harness.input(), harness.env));
  expect(outcome.error).toBeUndefined();
}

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
function mount(harness: GraphHarness, models: readonly ModelDefinition[] = defaultModelCatalog) {
  const controller = new ResumeController({ sinks: harness.env.sinks, getCurrentProjectId: () => harness.project, t });
  const chosenModel = models.find((model) => model.id === harness.node().generationModelId);
  const update = () =>
    controller.update({ node: harness.node(), models, chosenModel, submitting: false, projectId: 'p1' });
  harness.onChange = () => queueMicrotask(update);
  update();
  return controller;
}

describe('an audio submit', () => {
  it('makes two labelled songs from one music task, with an entry per song and one charge', async () => {
    const harness = graphHarness([musicNode()]);
    fake.on('POST /api/ai/suno/submit/music', () => json(200, { task_id: TASK_ID }));
    fake.on(
      `GET /api/ai/suno/fetch/${TASK_ID}`,
      () => json(200, { status: 'processing' }),
      () => twoSongs(),
    );
    await submit(harness);
    expect(harness.node()).toMatchObject({
      generationStatus: 'success',
      content: SONG_1,
      generationCount: 2,
      generationActualPoints: 5,
      audioActiveTrackIndex: 1,
      mediaTask: { phase: 'success', taskId: TASK_ID, billingReported: true },
    });
    expect(harness.node().audioTracks!.map((track) => track.displayLabel)).toEqual(['第一首', '第二首']);
    expect(harness.env.sinks.addHistory.mock.calls.map(([entry]) => [entry.nodeName, entry.content])).toEqual([
      ['雨夜 · 第1首', SONG_1],
      ['雨夜 · 第2首', SONG_2],
    ]);
    expect(harness.env.sinks.addAsset).toHaveBeenCalledTimes(2);
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
    expect(harness.env.sinks.announce).toHaveBeenCalledWith({ requestId: 'bill-1', points: 5, balanceAfter: 95 });
    expect(posts('/api/ai/suno/submit/music')).toHaveLength(1);
  });

  it('in transform mode runs the follow-up on the upstream song, from second 1 at the earliest', async () => {
    const harness = graphHarness(
      [
        musicNode({
          audioSourceTaskId: 'src-task-0001',
          audioSourceTrackIndex: 2,
          audioTransformAction: 'extend',
          audioContinueAt: 0,
        }),
        node('source', 'audio', { content: SONG_1 }),
      ],
      [edge('source', 'target')],
    );
    fake.on('POST /api/ai/suno/submit/music', () => twoSongs({ task_id: 'ext-task-0001' }));
    await submit(harness);
    const body = (await posts('/api/ai/suno/submit/music')[0].clone().json()) as Record<string, unknown>;
    expect(body).toMatchObject({ action: 'extend', source_task_id: 'src-task-0001', audio_index: 2, continue_at: 1 });
    expect(harness.node()).toMatchObject({
      generationStatus: 'success',
      audioTransformAction: 'extend',
      content: SONG_1,
    });
    expect(harness.env.sinks.addHistory.mock.calls.map(([entry]) => entry.nodeName)).toEqual([
      '雨夜 · 续写 · 第一首',
      '雨夜 · 续写 · 第二首',
    ]);
  });

  it('puts the previous content back when the speech request fails', async () => {
    const harness = graphHarness([
      node('target', 'audio', {
        generationModelId: 'minimax-speech-2.6-hd',
        promptText: '你好',
        content: 'assets/audio/old.mp3',
      }),
    ]);
    fake.on('POST /api/ai/audio/speech', () => json(400, { error: { message: 'voice not found' } }));
    await submit(harness);
    expect(harness.node()).toMatchObject({ generationStatus: 'failed', content: 'assets/audio/old.mp3' });
    expect(harness.node().generationError).toContain('voice not found');
    expect(harness.node().mediaTask?.phase).toBe('failed');
  });

  it('hands a submit whose answer was lost to the poller, which finds it by its operation id: one submit', async () => {
    const harness = graphHarness([musicNode()]);
    fake.on('POST /api/ai/suno/submit/music', networkFailure);
    await submit(harness);
    const task = harness.node().mediaTask!;
    expect(harness.node().generationStatus).toBe('processing');
    fake.on(`GET /api/ai/requests/${task.operationId}`, () =>
      json(200, {
        status: 'succeeded',
        data: { data: [{ audio_url: SONG_1 }, { audio_url: SONG_2 }] },
        zelkBilling: BILLING,
      }),
    );
    mount(harness);
    await pass(3_000);
    expect(harness.node()).toMatchObject({ generationStatus: 'success', content: SONG_1, generationCount: 2 });
    expect(harness.node().audioTracks).toHaveLength(2);
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
    expect(posts('/api/ai/suno/submit/music')).toHaveLength(1);
  });
});

const audioTask = (extra: Partial<MediaTask> = {}): MediaTask => ({
  ...markMediaTaskSubmitted(createMediaTask('audio', 'suno_music'), TASK_ID),
  ...extra,
});

describe('resuming audio', () => {
  it('fails an own-relay speech task that has no music task id instead of sending it again', async () => {
    setShellBridge(createFakeShell());
    const relay: ModelDefinition = {
      ...defaultModelCatalog.find((model) => model.id === 'minimax-speech-2.6-hd')!,
      customRelayEnabled: true,
      apiEndpoint: 'https://relay.test/v1',
      apiKey: 'sk-1',
    };
    const task = { ...createMediaTask('audio', 'speech-2.6-hd', 'openai-v1'), phase: 'processing' as const };
    const harness = graphHarness([
      node('target', 'audio', { generationModelId: relay.id, generationStatus: 'processing', mediaTask: task }),
    ]);
    mount(harness, [relay]);
    await pass(1_000);
    expect(harness.node()).toMatchObject({
      generationStatus: 'failed',
      generationError: RESUME_TEXTS.relayAudioWithoutTask,
    });
    expect(fake.requests).toHaveLength(0);
  });

  it('turns a task older than 20 minutes that still runs to attention, and continues it on request', async () => {
    const task = {
      ...audioTask(),
      phase: 'processing' as const,
      createdAt: now() - MEDIA_TASK_MAX_AGE_MS.audio - 60_000,
    };
    const harness = graphHarness([musicNode({ generationStatus: 'processing', mediaTask: task })]);
    fake.on(`GET /api/ai/requests/${task.operationId}`, () => json(200, { status: 'processing' }));
    const controller = mount(harness);
    await pass(200_000, 5_000);
    expect(harness.node()).toMatchObject({
      generationStatus: 'attention',
      generationError: RESUME_TEXTS.attention.audio,
    });
    const asked = fake.requests.length;
    controller.continueChecking();
    await pass(10_000);
    expect(fake.requests.length).toBeGreaterThan(asked);
  });

  it('drops a follow-up result that arrives after a project switch', async () => {
    const harness = graphHarness([
      musicNode({ mediaTask: audioTask({ phase: 'success' }), generationStatus: 'success' }),
    ]);
    fake.on('POST /api/ai/suno/submit/music', () => {
      harness.project = 'p2';
      return twoSongs({ task_id: 'ext-task-0001' });
    });
    const { runSunoAdvancedAction } = await import('../audio/sunoAction');
    const input = harness.input();
    await runClock(
      clock,
      runSunoAdvancedAction(
        { node: input.node, chosenModel: input.chosenModel, requestId: input.options.requestId, projectId: 'p1' },
        harness.env,
        { action: 'cover' },
      ),
    );
    expect(harness.node().generationStatus).toBe('pending');
    expect(harness.node().audioTracks).toBeUndefined();
    expect(harness.env.sinks.addHistory).not.toHaveBeenCalled();
  });

  it('sends no follow-up whose new task a watcher took first, and says so instead of a submit', async () => {
    const harness = graphHarness([
      musicNode({ mediaTask: audioTask({ phase: 'success' }), generationStatus: 'success' }),
    ]);
    // The watcher sees the follow-up's task before the follow-up claims it.
    mount(harness);
    const { runSunoAdvancedAction, SUNO_ACTION_TEXTS } = await import('../audio/sunoAction');
    const input = harness.input();
    const outcome = await runClock(
      clock,
      runSunoAdvancedAction(
        { node: input.node, chosenModel: input.chosenModel, requestId: input.options.requestId, projectId: 'p1' },
        harness.env,
        { action: 'extend', continueAt: 30 },
      ),
    );
    expect(outcome.error).toEqual(new Error(SUNO_ACTION_TEXTS.stillRunning));
    expect(posts('/api/ai/suno/submit/music')).toHaveLength(0);
  });

  it('turns a bare task id of an older node into its song, once', async () => {
    const harness = graphHarness([musicNode({ content: TASK_ID, generationStatus: 'idle' })]);
    fake.on(`GET /api/ai/suno/fetch/${TASK_ID}`, () => twoSongs());
    mount(harness);
    await pass(2_000);
    mount(harness);
    await pass(2_000);
    expect(harness.node()).toMatchObject({ generationStatus: 'success', content: SONG_1 });
    expect(fake.routes().filter((route) => route === `GET /api/ai/suno/fetch/${TASK_ID}`)).toHaveLength(1);
  });
});
