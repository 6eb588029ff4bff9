import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { planImageRequest } from '../ai/capabilities/image';
import { defaultModelCatalog, type ModelDefinition } from '../ai/catalog';
import { createMediaTask, markMediaTaskSubmitted, MediaTaskStillProcessingError } from '../ai/mediaTask';
import { claimMediaTask, isMediaTaskClaimed, resetMediaTaskOwners } from '../ai/mediaTaskOwners';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { createFakeShell, setShellBridge } from '../shell';
import type { AssetAddition } from '../libraries/assets/assetRecords';
import type { AgentWorkingCopy } from './executor';
import { AGENT_RUN_MESSAGES, runAgentNode, type AgentRunServices } from './runAgentNode';
import type { HistoryItem } from '../projects/snapshot';

const imageModel = defaultModelCatalog.find((model) => model.id === 'gpt-image-2')!;
const relayImageModel: ModelDefinition = {
  ...imageModel,
  customRelayEnabled: true,
  apiEndpoint: 'https://relay.example',
  apiKey: 'sk-relay',
};

function harness(
  nodes: CanvasNode[],
  edges: CanvasEdge[] = [],
  models: readonly ModelDefinition[] = defaultModelCatalog,
) {
  const state = {
    live: nodes,
    working: { nodes, edges } as AgentWorkingCopy,
    history: [] as HistoryItem[][],
    assets: [] as AssetAddition[],
    project: 'p1',
    saves: 0,
  };
  const services = {
    chatCompletion: vi.fn<AgentRunServices['chatCompletion']>(async () => 'answer'),
    generateImages: vi.fn<AgentRunServices['generateImages']>(async (_b, _k, model, _p, _s, count = 1) => ({
      urls: Array.from({ length: count }, (_, index) => `https://cdn.example/${index}.png`),
      requestedModel: model,
      executionMode: 'sync' as const,
    })),
    recoverImageRequest: vi.fn<AgentRunServices['recoverImageRequest']>(async (model) => ({
      urls: ['https://cdn.example/recovered.png'],
      requestedModel: model,
      executionMode: 'sync' as const,
    })),
    generateVideo: vi.fn<AgentRunServices['generateVideo']>(),
    resumeVideoTask: vi.fn<AgentRunServices['resumeVideoTask']>(),
    emitStarCharge: vi.fn<AgentRunServices['emitStarCharge']>(),
  };
  const env = {
    getModels: () => models,
    getProjectId: () => state.project,
    setNodes: (update: (nodes: CanvasNode[]) => CanvasNode[]) => {
      state.live = update(state.live);
    },
    prependHistoryItems: (items: HistoryItem[]) => state.history.push(items),
    onAssetAdd: (entry: AssetAddition) => state.assets.push(entry),
    saveNow: async () => {
      state.saves += 1;
    },
    services,
  };
  const run = (node: string, count = 1) => runAgentNode({ action: 'node.run', node, count }, state.working, env);
  const node = (id: string) => state.live.find((each) => each.id === id)!;
  return { state, services, env, run, node };
}

beforeEach(() => resetMediaTaskOwners());
afterEach(() => setShellBridge(null));

describe('runAgentNode', () => {
  it('a text node without a prompt sends its content and "继续生成", and records one history item', async () => {
    const { run, services, node, state } = harness(
      [
        { id: 'up', type: 'text', x: 0, y: 0, content: ' 背景 ' },
        { id: 't', type: 'text', x: 400, y: 0, name: '续写', content: '  第一段 ' },
      ],
      [{ id: 'e', source: 'up', target: 't', sourceHandle: 'right', targetHandle: 'left' }],
    );
    const result = await run('续写');
    expect(result).toEqual({ ok: true, action: 'node.run', message: '节点“续写”文字生成完成。' });
    expect(services.chatCompletion.mock.calls[0][3]).toEqual([
      { role: 'system', content: '上游参考内容：\n背景' },
      { role: 'system', content: '当前节点内容：\n第一段' },
      { role: 'user', content: '继续生成' },
    ]);
    expect(node('t')).toMatchObject({ content: 'answer', generationStatus: 'success', generationCount: 1 });
    expect(state.history).toEqual([[expect.objectContaining({ type: 'text', content: 'answer', nodeName: '续写' })]]);
    expect(state.assets).toEqual([]);
  });

  it('an image run of count 3 asks for three, shows 3 × the estimate and charges once', async () => {
    const { run, services, node, state } = harness([
      { id: 'i', type: 'image', x: 0, y: 0, name: '猫', promptText: '一只猫' },
    ]);
    const result = await run('i', 3);
    const estimate = planImageRequest('gpt-image-2', '1K').estimatedPoints;
    expect(services.generateImages.mock.calls).toHaveLength(1);
    expect(services.generateImages.mock.calls[0][5]).toBe(3);
    expect(result.message).toBe(`节点“猫”生成完成，消耗 ${estimate * 3} 点。`);
    expect(node('i')).toMatchObject({
      content: 'https://cdn.example/0.png',
      generationStatus: 'success',
      generationCount: 3,
      generationEstimatedPoints: estimate * 3,
      autoFitImageOnLoad: true,
    });
    expect(state.history[0].map((item) => item.nodeName)).toEqual(['猫 1', '猫 2', '猫 3']);
    const at = state.history[0][0].timestamp;
    expect(state.history[0].map((item) => item.id)).toEqual([`${at}-0`, `${at}-1`, `${at}-2`]);
    expect(state.assets.map((asset) => asset.name)).toEqual(['猫 1', '猫 2', '猫 3']);
    expect(services.emitStarCharge).toHaveBeenCalledTimes(1);
    expect(services.emitStarCharge.mock.calls[0][0]).toMatchObject({ points: estimate * 3 });
    expect(state.saves).toBe(1);
    // a card still showing the running copy must not query the finished job again
    expect(claimMediaTask(node('i').mediaTask!.operationId, {})).toBe(false);
  });

  it('an own relay says no stars were spent and fires no charge', async () => {
    setShellBridge(createFakeShell());
    const { run, services } = harness(
      [{ id: 'i', type: 'image', x: 0, y: 0, name: '猫', promptText: '一只猫' }],
      [],
      [relayImageModel],
    );
    const result = await run('i');
    expect(result.message).toBe('节点“猫”生成完成，自有中转不扣星辰点。');
    expect(services.generateImages.mock.calls[0][0]).toBe('https://relay.example');
    expect(services.emitStarCharge).not.toHaveBeenCalled();
  });

  it('resumes an active task by its operation id and never submits again', async () => {
    const task = createMediaTask('image', 'gpt-image-2');
    const { run, services, node } = harness([
      { id: 'i', type: 'image', x: 0, y: 0, promptText: '猫', generationStatus: 'processing', mediaTask: task },
    ]);
    const result = await run('i');
    expect(result.ok).toBe(true);
    expect(services.generateImages).not.toHaveBeenCalled();
    expect(services.recoverImageRequest).toHaveBeenCalledWith('gpt-image-2', task.operationId);
    expect(node('i')).toMatchObject({ content: 'https://cdn.example/recovered.png', generationStatus: 'success' });
  });

  it('a job still running keeps its task and reports success without a charge', async () => {
    const { run, services, node } = harness([{ id: 'i', type: 'image', x: 0, y: 0, promptText: '猫' }]);
    services.generateImages.mockRejectedValueOnce(new MediaTaskStillProcessingError('still', 'upstream-1'));
    const result = await run('i');
    expect(result).toMatchObject({ ok: true, message: AGENT_RUN_MESSAGES.stillRunning('i') });
    expect(node('i')).toMatchObject({ generationStatus: 'processing', generationError: undefined });
    expect(node('i').mediaTask).toMatchObject({ phase: 'processing', taskId: 'upstream-1' });
    expect(isMediaTaskClaimed(node('i').mediaTask!.operationId)).toBe(false);
    expect(services.emitStarCharge).not.toHaveBeenCalled();
  });

  it('leaves a task another owner polls alone', async () => {
    const task = markMediaTaskSubmitted(createMediaTask('image', 'gpt-image-2'), 'upstream-1');
    const card = {};
    claimMediaTask(task.operationId, card);
    const { run, services, node } = harness([
      { id: 'i', type: 'image', x: 0, y: 0, promptText: '猫', generationStatus: 'processing', mediaTask: task },
    ]);
    const result = await run('i');
    expect(result).toMatchObject({ ok: true, message: AGENT_RUN_MESSAGES.stillRunning('i') });
    expect(services.recoverImageRequest).not.toHaveBeenCalled();
    expect(services.generateImages).not.toHaveBeenCalled();
    expect(node('i').mediaTask).toBe(task);
    expect(claimMediaTask(task.operationId, card)).toBe(true);
  });

  it.each([
    ['doodle', AGENT_RUN_MESSAGES.unsupportedType],
    ['3d', AGENT_RUN_MESSAGES.unsupportedType],
  ] as const)('refuses a %s node and marks it failed', async (type, text) => {
    const { run, node } = harness([{ id: 'n', type, x: 0, y: 0, promptText: 'x' }]);
    expect(await run('n')).toMatchObject({ ok: false, message: text });
    expect(node('n')).toMatchObject({ generationStatus: 'failed', generationError: text });
  });

  it.each([
    ['no input', { id: 'n', type: 'image', x: 0, y: 0 }, 'Image 节点没有提示词或上游参考内容'],
    [
      'an unknown model',
      { id: 'n', type: 'video', x: 0, y: 0, promptText: 'x', generationModelId: 'nope' },
      '未找到指定模型“nope”，请检查模型 ID 或显示名称',
    ],
  ] as const)('fails on %s and marks the node', async (_, node, text) => {
    const { run, node: read, services } = harness([{ ...node }]);
    expect(await run('n')).toMatchObject({ ok: false, message: text });
    expect(read('n')).toMatchObject({ generationStatus: 'failed', generationError: text });
    expect(services.generateImages).not.toHaveBeenCalled();
    expect(services.generateVideo).not.toHaveBeenCalled();
  });

  it('an own relay image task without an upstream id is refused rather than submitted again', async () => {
    setShellBridge(createFakeShell());
    const task = createMediaTask('image', 'gpt-image-2', 'openai-v1');
    const { run, services, node } = harness(
      [{ id: 'i', type: 'image', x: 0, y: 0, promptText: '猫', generationStatus: 'pending', mediaTask: task }],
      [],
      [relayImageModel],
    );
    const result = await run('i');
    expect(result).toMatchObject({ ok: false, message: AGENT_RUN_MESSAGES.noRelayTaskId('image') });
    expect(services.generateImages).not.toHaveBeenCalled();
    expect(node('i').mediaTask).toMatchObject({ phase: 'failed' });
  });

  it('a result after a project switch writes and announces nothing', async () => {
    const { run, services, node, state } = harness([{ id: 'i', type: 'image', x: 0, y: 0, promptText: '猫' }]);
    services.generateImages.mockImplementationOnce(async (_b, _k, model) => {
      state.project = 'p2';
      return { urls: ['https://cdn.example/late.png'], requestedModel: model, executionMode: 'sync' };
    });
    const result = await run('i');
    expect(result).toEqual({ ok: false, action: 'node.run', message: AGENT_RUN_MESSAGES.projectChanged });
    expect(node('i').content).toBeUndefined();
    expect(node('i').generationStatus).toBe('pending');
    expect(state.history).toEqual([]);
    expect(services.emitStarCharge).not.toHaveBeenCalled();
  });

  it('a cloud video reports its points and balance when the answer has them', async () => {
    const { run, services } = harness([{ id: 'v', type: 'video', x: 0, y: 0, name: '片', promptText: '海' }]);
    services.generateVideo.mockImplementationOnce(async (_b, _k, model, _p, options) => {
      options?.onTaskSubmitted?.('vt-1');
      return {
        url: 'https://cdn.example/v.mp4',
        requestedModel: model,
        billing: { pointsConsumed: 30, pointsBalance: 70 },
      };
    });
    expect((await run('v')).message).toBe('节点“片”视频生成完成，消耗 30 点，剩余 70 点。');
    services.generateVideo.mockImplementationOnce(async (_b, _k, model) => ({
      url: 'https://cdn.example/w.mp4',
      requestedModel: model,
    }));
    expect((await run('v')).message).toBe('节点“片”视频生成完成。');
  });
});
