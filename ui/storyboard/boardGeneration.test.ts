import { describe, expect, it, vi } from 'vitest';
import { imageModelCatalog, type ModelDefinition } from '../ai/catalog';
import { MediaTaskStillProcessingError } from '../ai/mediaTask';
import {
  assembleGenerationPrompt,
  boardMarkerNames,
  currentImageModel,
  generatedSlotName,
  generationFailureText,
  placeGeneratedImage,
  requestBoardImage,
  requestSize,
  type GenerationServices,
} from './boardGeneration';
import { OPENING_STORY_CHOICES } from './storyAnalysis';
import { createStoryboardBoard } from './storyboardDocument';

const model = (id: string, category: ModelDefinition['category'] = 'image', name = id): ModelDefinition => ({
  id,
  name,
  provider: 'test',
  category,
  apiEndpoint: '',
  apiKey: '',
  connectionStatus: 'idle',
});
const board = () => createStoryboardBoard({ w: 1920, h: 1080 }, '画板 1', 'data:image/png;base64,d', () => '');
const result = (url: string) => ({ urls: [url], requestedModel: 'm', executionMode: 'async' as const });

function fakeServices(relay: boolean, generate: GenerationServices['generateImages']) {
  return {
    resolveModelConnection: vi.fn(() => ({
      apiBase: relay ? 'http://127.0.0.1:9/v1' : '',
      apiKey: relay ? 'key' : '',
      usesCustomRelay: relay,
      relayProtocol: 'openai-v1' as const,
      requestModelId: 'request-model',
    })),
    generateImages: vi.fn(generate),
    recoverImageRequest: vi.fn(async () => result('https://cloud/recovered.png')),
    resumeRelayImageTask: vi.fn(async () => result('https://relay/resumed.png')),
    createOperationId: vi.fn(() => 'zelk-media-op-1'),
  } satisfies GenerationServices;
}

describe('assembling the prompt', () => {
  it('is exactly the style, camera and shot lines when everything else is empty', () => {
    const prompt = assembleGenerationPrompt({
      storyText: '  ',
      choices: OPENING_STORY_CHOICES,
      referenceNames: [],
      markerNames: [],
      generationPrompt: ' ',
    });
    expect(prompt.split('\n')).toEqual([
      '风格：写实',
      '电影机：ARRI Alexa 35 + Cooke S4/i 35mm T2.8',
      '镜头：中景 Steadicam 缓慢推进',
    ]);
  });

  it('adds the story, the reference and marker names and the own prompt in order', () => {
    const marked = board();
    marked.imageSlots = [
      { ...marked.imageSlots[0], sourceReferenceId: 'r1', name: '雨夜 标记' },
      { ...marked.imageSlots[1], sourceReferenceId: 'r2', name: '' },
      { ...marked.imageSlots[2], sourceReferenceId: 'r3', name: '藏起', visible: false },
    ];
    const prompt = assembleGenerationPrompt({
      storyText: ' 雨夜 ',
      choices: { style: '水彩', camera: 'c', shot: 's' },
      referenceNames: ['女孩', '钥匙'],
      markerNames: boardMarkerNames(marked),
      generationPrompt: ' 远景 ',
    });
    expect(prompt.split('\n')).toEqual([
      '剧情：雨夜',
      '风格：水彩',
      '电影机：c',
      '镜头：s',
      '引用角色：女孩，钥匙',
      '画板标记参考：雨夜 标记，画板参考标记',
      '远景',
    ]);
    expect(requestSize({ w: 2048, h: 858 })).toBe('2048x858');
  });
});

describe('the model used', () => {
  it.each([
    { models: [model('llm', 'llm'), model('a'), model('b', 'image', '乙')], id: '乙', expected: 'b' },
    { models: [model('a'), model('b')], id: 'b', expected: 'b' },
    { models: [model('a'), model('b')], id: 'gone', expected: 'a' },
    { models: [model('llm', 'llm')], id: 'gone', expected: imageModelCatalog[0].id },
  ])('$id among $models.length models gives $expected', ({ models, id, expected }) => {
    expect(currentImageModel(models, id).id).toBe(expected);
  });
});

describe('requesting the picture', () => {
  it('sends one request at the canvas size under a fresh operation id', async () => {
    const services = fakeServices(false, async () => result('https://cloud/a.png'));
    expect(await requestBoardImage(services, model('m'), 'p', { w: 2048, h: 858 })).toBe('https://cloud/a.png');
    expect(services.generateImages).toHaveBeenCalledWith('', '', 'request-model', 'p', '2048x858', 1, {
      operationId: 'zelk-media-op-1',
      onTaskSubmitted: expect.any(Function),
    });
  });

  it('recovers a job still running by its ids instead of submitting again', async () => {
    const cloud = fakeServices(false, async () => {
      throw new MediaTaskStillProcessingError('still running', 'task-12345678');
    });
    expect(await requestBoardImage(cloud, model('m'), 'p', { w: 1920, h: 1080 })).toBe('https://cloud/recovered.png');
    expect(cloud.generateImages).toHaveBeenCalledTimes(1);
    expect(cloud.recoverImageRequest).toHaveBeenCalledWith('request-model', 'zelk-media-op-1');

    const relay = fakeServices(true, async (_base, _key, _model, _prompt, _size, _count, options) => {
      options?.onTaskSubmitted?.('relay-task-1');
      throw new MediaTaskStillProcessingError('lost');
    });
    expect(await requestBoardImage(relay, model('m'), 'p', { w: 1920, h: 1080 })).toBe('https://relay/resumed.png');
    expect(relay.resumeRelayImageTask).toHaveBeenCalledWith(
      'http://127.0.0.1:9/v1',
      'key',
      'request-model',
      'relay-task-1',
    );
    expect(relay.recoverImageRequest).not.toHaveBeenCalled();
  });

  it('fails when a relay gave no task id, on other errors and on an incomplete route', async () => {
    const noTask = fakeServices(true, async () => {
      throw new MediaTaskStillProcessingError('lost');
    });
    await expect(requestBoardImage(noTask, model('m'), 'p', { w: 1, h: 1 })).rejects.toThrow('lost');
    expect(noTask.resumeRelayImageTask).not.toHaveBeenCalled();
    const refused = fakeServices(false, async () => {
      throw new Error('余额不足');
    });
    await expect(requestBoardImage(refused, model('m'), 'p', { w: 1, h: 1 })).rejects.toThrow('余额不足');
    expect(refused.recoverImageRequest).not.toHaveBeenCalled();
    const route = fakeServices(true, async () => result('x'));
    route.resolveModelConnection.mockImplementation(() => {
      throw new Error('请填写中转地址');
    });
    await expect(requestBoardImage(route, model('m'), 'p', { w: 1, h: 1 })).rejects.toThrow('请填写中转地址');
    expect(route.generateImages).not.toHaveBeenCalled();
  });

  it.each([
    { error: new Error('余额不足'), text: '生成失败：余额不足' },
    { error: new Error(''), text: '生成失败，请检查模型和 API 设置' },
    { error: 'text', text: '生成失败，请检查模型和 API 设置' },
  ])('the toast for $error', ({ error, text }) => {
    expect(generationFailureText(error)).toBe(text);
  });
});

describe('placing the picture', () => {
  it('fills slot 0 of the remembered board, not the active one, and shows it', () => {
    const first = board();
    const second = board();
    const boards = placeGeneratedImage([first, second], first.id, 'https://cloud/a.png', '雨夜_01')!;
    expect(boards[0].imageSlots[0]).toEqual({
      id: first.imageSlots[0].id,
      kind: 'result',
      name: '雨夜_01',
      dataUrl: 'https://cloud/a.png',
      opacity: 1,
      visible: true,
    });
    expect(boards[0].activeImageSlotId).toBe(first.imageSlots[0].id);
    expect(boards[1]).toBe(second);
    expect(placeGeneratedImage([second], first.id, 'https://cloud/a.png')).toBeNull();
  });

  it('names the slot after the selected asset, numbered among the references only', () => {
    const assets = [{ id: 'a', type: 'scene' as const, name: '雨夜', selected: true, prompt: '' }];
    const slotsNamed = (layers: string[]) =>
      generatedSlotName(
        assets,
        layers.map((name) => ({ id: name, name, dataUrl: '', opacity: 0.35, visible: true })),
      );
    expect([slotsNamed([]), slotsNamed([])]).toEqual(['雨夜_01', '雨夜_01']);
    expect(slotsNamed(['雨夜_01'])).toBe('雨夜_02');
    expect(generatedSlotName([{ ...assets[0], selected: false }], [])).toBe('AI 生成层');
  });
});
