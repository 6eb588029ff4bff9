import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defaultModelCatalog } from '../../ai/catalog';
import { resetMediaTaskOwners } from '../../ai/mediaTaskOwners';
import {
  installFakeFetch,
  installManualClock,
  json,
  restoreFakes,
  runClock,
  type FakeFetch,
  type ManualClock,
} from '../../ai/testing/fakeFetch';
import type { CanvasNode } from '../../canvas/model';
import { graphHarness } from '../testing/generationFixtures';
import { node } from '../testing/planFixtures';
import { ASSISTANT_TEXTS, assistantSystemMessage, audioAssistantModel, runAudioTextAssistant } from './assistant';
import { CLONE_TEXTS, cloneVoice, type CloneVoiceArgs } from './cloneVoice';
import { runSunoAdvancedAction, SUNO_ACTION_TEXTS, sunoActionHistoryPrompt, type SunoActionArgs } from './sunoAction';

let fake: FakeFetch;
let clock: ManualClock;
beforeEach(() => {
  fake = installFakeFetch();
  clock = installManualClock();
  resetMediaTaskOwners();
});
afterEach(restoreFakes);

const speechNode = (extra: Partial<CanvasNode> = {}) =>
  node('target', 'audio', { generationModelId: 'minimax-speech-2.6-hd', ...extra });
const musicNode = (extra: Partial<CanvasNode> = {}) =>
  node('target', 'audio', { generationModelId: 'suno-5.5', ...extra });

function runInput(harness: ReturnType<typeof graphHarness>) {
  const input = harness.input();
  return { node: input.node, chosenModel: input.chosenModel, requestId: input.options.requestId, projectId: 'p1' };
}

describe('follow-up history prompts', () => {
  it.each<[string, Partial<CanvasNode>, SunoActionArgs, string | undefined]>([
    ['stems', {}, { action: 'stems' }, '人声分轨：lead_vocal'],
    ['cover with a text', {}, { action: 'cover', prompt: ' 爵士版 ' }, '爵士版'],
    ['cover without', { audioStyle: ' 摇滚 ' }, { action: 'cover' }, '风格翻唱：摇滚'],
    ['cover without a style', {}, { action: 'cover' }, '风格翻唱：沿用当前风格'],
    ['extend falls back to the prompt', { promptText: ' 副歌 ' }, { action: 'extend' }, '副歌'],
    ['extend with nothing', {}, { action: 'extend' }, undefined],
  ])('%s', (_name, extra, args, want) => {
    expect(sunoActionHistoryPrompt(musicNode(extra), args)).toBe(want);
  });
});

describe('a follow-up refused before any request', () => {
  it.each<[string, CanvasNode, string]>([
    ['a speech model', speechNode({ mediaTask: { taskId: 'own-task-1' } as never }), SUNO_ACTION_TEXTS.notSuno],
    [
      'a pending node',
      musicNode({ generationStatus: 'pending', audioSourceTaskId: 'up-task-1' }),
      SUNO_ACTION_TEXTS.stillRunning,
    ],
    ['no source song', musicNode(), SUNO_ACTION_TEXTS.noSource],
  ])('%s', async (_name, target, text) => {
    const harness = graphHarness([target]);
    const outcome = await runClock(clock, runSunoAdvancedAction(runInput(harness), harness.env, { action: 'extend' }));
    expect((outcome.error as Error).message).toBe(text);
    expect(fake.requests).toHaveLength(0);
  });

  it('fails the node with the text and throws on', async () => {
    const harness = graphHarness([musicNode({ audioSourceTaskId: 'up-task-1' })]);
    fake.on('POST /api/ai/suno/submit/music', () => json(409, { error: { message: 'route busy' } }));
    const outcome = await runClock(clock, runSunoAdvancedAction(runInput(harness), harness.env, { action: 'stems' }));
    expect(outcome.error).toBeInstanceOf(Error);
    expect(harness.node()).toMatchObject({
      generationStatus: 'failed',
      audioTransformAction: 'stems',
      mediaTask: { phase: 'failed' },
    });
    expect(harness.node().generationError).toContain('route busy');
  });
});

describe('the assistant', () => {
  it.each([
    ['lyrics', 'suno_music', '你是专业中文歌曲作词与结构设计助手。'],
    ['sound-design', 'suno_music', '你是专业音乐编曲与风格描述助手。'],
    ['sound-design', 'doubao-seed-audio-1', '你是专业影视声音设计提示词助手。'],
    ['sound-design', 'speech-2.6-hd', '你是专业台词与口播表演助手。'],
  ])('%s on %s', (kind, model, opening) => {
    expect(assistantSystemMessage(kind, model).startsWith(opening)).toBe(true);
  });

  it('asks the chosen text model and returns its answer unchanged; without one it says so', async () => {
    fake.on('POST /api/ai/chat/completions', () => json(200, { content: '[Verse]\n雨夜\n\n[Chorus]' }));
    const model = audioAssistantModel(defaultModelCatalog, 'kimi-k3');
    expect(model?.id).toBe('kimi-k3');
    expect(await runAudioTextAssistant(model, 'suno_music', '雨夜', 'lyrics')).toBe('[Verse]\n雨夜\n\n[Chorus]');
    const body = (await fake.requests[0].clone().json()) as { messages: { role: string; content: string }[] };
    expect(body.messages.map((message) => message.role)).toEqual(['system', 'user']);
    await expect(runAudioTextAssistant(undefined, 'suno_music', '雨夜', 'lyrics')).rejects.toThrow(
      ASSISTANT_TEXTS.noTextModel,
    );
  });
});

const cloneArgs = (extra: Partial<CloneVoiceArgs> = {}): CloneVoiceArgs => ({
  voiceId: 'zelk_1765800000000',
  previewText: '你好',
  noiseReduction: true,
  volumeNormalization: true,
  ...extra,
});
const sample = () => new File([new Uint8Array(2048)], 'me.wav', { type: 'audio/wav' });

describe('voice cloning', () => {
  it('uploads the sample and creates the voice on the route that took it', async () => {
    const harness = graphHarness([speechNode()]);
    fake.on('POST /api/ai/voice-clone/upload?model=speech-2.6-hd', () =>
      json(200, { file: { file_id: 'file-1' }, zelkRoute: { routeId: 'route-7', provider: 'minimax' } }),
    );
    fake.on('POST /api/ai/voice-clone', () =>
      json(200, { demo_audio: 'https://cdn.test/demo.mp3', zelkBilling: { requestId: 'bill-9', pointsConsumed: 150 } }),
    );
    await runClock(clock, cloneVoice(runInput(harness), harness.env, cloneArgs({ file: sample() })));
    expect(harness.node()).toMatchObject({
      audioCloneStatus: 'ready',
      audioCloneFileId: 'file-1',
      audioCloneRouteId: 'route-7',
      audioCloneSampleName: 'me.wav',
      audioCustomVoiceId: 'zelk_1765800000000',
    });
    const create = fake.requests.find((request) => new URL(request.url).pathname === '/api/ai/voice-clone')!;
    expect(create.headers.get('X-Zelk-Route-Id')).toBe('route-7');
    expect(create.headers.get('X-Zelk-Request-Id') ?? create.headers.get('Idempotency-Key')).toMatch(
      /^zelk-voice-clone-/,
    );
    expect(harness.env.sinks.announce).toHaveBeenCalledWith(
      expect.objectContaining({ requestId: 'bill-9', points: 150 }),
    );
  });

  it('retries with the stored file id and no new file', async () => {
    const harness = graphHarness([speechNode({ audioCloneFileId: 'file-1', audioCloneRouteId: 'route-7' })]);
    fake.on('POST /api/ai/voice-clone', () => json(200, {}));
    await runClock(clock, cloneVoice(runInput(harness), harness.env, cloneArgs()));
    expect(fake.routes()).toEqual(['POST /api/ai/voice-clone']);
    expect(harness.node()).toMatchObject({ audioCloneStatus: 'ready', audioCloneRouteId: 'route-7' });
  });

  it.each([
    ['no file and no file id', {}, CLONE_TEXTS.noFileId, 0],
    ['a refused clone', { audioCloneFileId: 'file-1' }, 'bad voice', 1],
  ])('%s ends "failed" with the message', async (_name, extra, message, requests) => {
    const harness = graphHarness([speechNode(extra)]);
    fake.on('POST /api/ai/voice-clone', () => json(400, { error: { message: 'bad voice' } }));
    const outcome = await runClock(clock, cloneVoice(runInput(harness), harness.env, cloneArgs()));
    expect(outcome.error).toBeInstanceOf(Error);
    expect(harness.node().audioCloneStatus).toBe('failed');
    expect(harness.node().audioCloneError).toContain(message);
    expect(fake.requests).toHaveLength(requests);
  });
});
