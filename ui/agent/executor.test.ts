import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import type { ModelDefinition } from '../ai/catalog';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { buildCanvasSummary } from './canvasSummary';
import { AGENT_BATCH_MESSAGES, validateAgentCommand, type ValidatedAgentCommand } from './commands';
import { AGENT_EXECUTOR_MESSAGES, executeAgentCommands, type AgentExecutorContext } from './executor';
import { AGENT_MEDIA_CONTENT_ERROR } from './mediaContent';

const CENTRE = { x: 1000, y: 500 };

const fixtureNodes = (): CanvasNode[] => [
  { id: 'n-text', type: 'text', x: 0, y: -3000, name: 'Brief', content: 'a story' },
  { id: 'n-image', type: 'image', x: 500, y: -3000, name: 'Picture', content: 'assets/images/p.png' },
  { id: 'n-video', type: 'video', x: 1000, y: -3000, name: 'Clip' },
];

const imageModel: ModelDefinition = {
  id: 'img-1',
  modelId: 'upstream-img-1',
  name: 'Picture One',
  provider: 'p',
  category: 'image',
  apiEndpoint: 'https://relay.example',
  apiKey: 'sk-fixture-key',
  connectionStatus: 'idle',
};

function createFakeCanvas(nodes: CanvasNode[] = fixtureNodes(), edges: CanvasEdge[] = []) {
  const state = { nodes, edges, projectId: 'project-a', snapshots: 0, labels: [] as string[], models: [imageModel] };
  const context: AgentExecutorContext = {
    getNodes: () => state.nodes,
    getEdges: () => state.edges,
    getHistoryItems: () => [],
    getAssets: () => [],
    getModels: () => state.models,
    getProjectId: () => state.projectId,
    getViewportCenterWorld: () => CENTRE,
    commitGraphInsertSafely: async (label, producer) => {
      const batch = await producer();
      if (!batch) return null;
      state.labels.push(label);
      state.snapshots += 1;
      state.nodes = [...state.nodes, ...batch.nodes];
      return batch;
    },
    pushUndoSnapshot: () => void (state.snapshots += 1),
    setNodes: (update) => void (state.nodes = update(state.nodes)),
    setEdges: (update) => void (state.edges = update(state.edges)),
    validateConnection: (_, __, edge) =>
      edge.target === 'n-video' && edge.source === 'n-text' ? '多参最多支持 0 段文本。' : null,
    runNode: vi.fn(async (command) => ({ ok: false, action: command.action, message: 'run refused' })),
  };
  return { state, context };
}

const commands = (...inputs: object[]): ValidatedAgentCommand[] => inputs.map(validateAgentCommand);
const created = (state: { nodes: CanvasNode[] }) => state.nodes.slice(3);

describe('executeAgentCommands: placement', () => {
  it.each([
    [
      'three unplaced creates',
      [{}, {}, {}],
      [
        [580, 500],
        [1000, 500],
        [1420, 500],
      ],
    ],
    [
      'one placed and two unplaced',
      [{ x: 5, y: 6 }, {}, {}],
      [
        [5, 6],
        [790, 500],
        [1210, 500],
      ],
    ],
    ['one unplaced', [{ x: 5 }], [[1000, 500]]],
  ])('%s', async (_, positions, expected) => {
    const { state, context } = createFakeCanvas();
    const results = await executeAgentCommands(
      commands(...positions.map((position) => ({ action: 'node.create', type: 'text', ...position }))),
      context,
    );
    expect(results.every((result) => result.ok)).toBe(true);
    expect(created(state).map((node) => [node.x, node.y])).toEqual(expected);
    expect(state.labels).toEqual(positions.map(() => 'agent create text node'));
  });

  it('moves an unplaced create off a node at the view centre', async () => {
    const { state, context } = createFakeCanvas([{ id: 'blocker', type: 'text', ...CENTRE }]);
    await executeAgentCommands(commands({ action: 'node.create', type: 'image' }), context);
    expect(state.nodes[1]).not.toMatchObject(CENTRE);
  });
});

describe('executeAgentCommands: create', () => {
  it('makes the node from the command only, with the found model and its own type fields', async () => {
    const { state, context } = createFakeCanvas();
    const results = await executeAgentCommands(
      commands(
        { action: 'node.create', type: 'video', name: 'Scene', videoDuration: 8, imageQuality: 'high', x: 0, y: 0 },
        { action: 'node.create', type: 'image', model: 'picture one', resolution: '2K', audioTitle: 'x', x: 0, y: 900 },
      ),
      context,
    );
    expect(results.map((result) => result.message)).toEqual([
      '已创建 video 节点“Scene”。',
      expect.stringMatching(/^已创建 image 节点“.+”。$/),
    ]);
    const [video, image] = created(state);
    expect(video).toMatchObject({
      type: 'video',
      name: 'Scene',
      content: '',
      promptText: '',
      videoDuration: 8,
      videoGenerationMode: 'auto',
    });
    expect(video).not.toHaveProperty('generationModelId');
    expect(video).not.toHaveProperty('aspectRatio');
    expect(video).not.toHaveProperty('videoResolution');
    expect(video).not.toHaveProperty('imageQuality');
    expect(image).toMatchObject({ generationModelId: 'upstream-img-1', resolution: '2K' });
    expect(image).not.toHaveProperty('audioTitle');
  });

  it.each([
    [{ action: 'node.create', type: 'image', content: '/etc/passwd' }, AGENT_MEDIA_CONTENT_ERROR],
    [{ action: 'node.create', type: 'audio', audioTracks: [{ url: 'file:///x.mp3' }] }, AGENT_MEDIA_CONTENT_ERROR],
    [{ action: 'node.update', node: 'Picture', content: 'asset://localhost/%2Fetc' }, AGENT_MEDIA_CONTENT_ERROR],
    [{ action: 'node.create', type: 'image', model: 'nope' }, '未找到指定模型“nope”，请检查模型 ID 或显示名称'],
    [{ action: 'node.update', node: 'Picture', model: 'nope' }, '未找到指定模型“nope”，请检查模型 ID 或显示名称'],
    [{ action: 'node.connect', source: 'Brief', target: 'n-text' }, AGENT_EXECUTOR_MESSAGES.selfConnection],
    [{ action: 'node.connect', source: 'Brief', target: 'Clip' }, '多参最多支持 0 段文本。'],
    [{ action: 'node.run', node: 'Clip' }, 'run refused'],
  ])('%j fails, leaves the canvas and lets the batch go on', async (input, message) => {
    const { state, context } = createFakeCanvas();
    const before = structuredClone({ nodes: state.nodes, edges: state.edges });
    const results = await executeAgentCommands(commands(input, { action: 'canvas.inspect' }), context);
    expect(results).toEqual([
      { ok: false, action: input.action, message },
      { ok: true, action: 'canvas.inspect', message: '画布有 3 个节点、0 条连线。' },
    ]);
    expect({ nodes: state.nodes, edges: state.edges }).toEqual(before);
    expect(state.snapshots).toBe(0);
  });

  it('accepts media the project already holds and text in text nodes', async () => {
    const { state, context } = createFakeCanvas();
    const results = await executeAgentCommands(
      commands(
        { action: 'node.create', type: 'image', content: 'assets/images/p.png', x: 0, y: 0 },
        { action: 'node.update', node: 'Brief', content: '/etc/passwd is where…' },
      ),
      context,
    );
    expect(results.every((result) => result.ok)).toBe(true);
    expect(state.nodes[0].content).toBe('/etc/passwd is where…');
  });
});

describe('executeAgentCommands: media addresses on every node type', () => {
  const SECRET = '/home/u/.ssh/id_rsa';
  const everyType = (): CanvasNode[] =>
    (['text', 'image', 'video', 'audio', 'doodle', '3d', 'avatar_video'] as const).map((type, index) => ({
      id: `n-${type}`,
      type,
      x: index * 500,
      y: -3000,
      name: `Node ${type}`,
      content: type === 'text' ? 'a story' : '',
    }));
  const tracks = (url: string) => [{ audioIndex: 1, url }];
  const types = everyType().map((node) => node.type);

  it.each(
    types.flatMap((type): [string, string, object][] => [
      [type, 'audioTracks', { audioTracks: tracks(SECRET) }],
      [
        type,
        'audioTracks',
        { audioTracks: [...tracks('https://x/1.mp3'), { audioIndex: 2, url: 'asset://localhost/%2Fetc' }] },
      ],
      ...(type === 'text' ? [] : [[type, 'content', { content: SECRET }] as [string, string, object]]),
    ]),
  )('node.update on %s refuses a local address in %s', async (type, _field, fields) => {
    const { state, context } = createFakeCanvas(everyType());
    const before = structuredClone(state.nodes);
    const [result] = await executeAgentCommands(
      commands({ action: 'node.update', node: `n-${type}`, ...fields }),
      context,
    );
    expect(result).toEqual({ ok: false, action: 'node.update', message: AGENT_MEDIA_CONTENT_ERROR });
    expect(state.nodes).toEqual(before);
    expect(state.snapshots).toBe(0);
  });

  it.each(['text', 'image', 'video', 'audio', '3d'])(
    'node.create of %s refuses a local track address',
    async (type) => {
      const { state, context } = createFakeCanvas(everyType());
      const [result] = await executeAgentCommands(
        commands({ action: 'node.create', type, x: 0, y: 0, audioTracks: tracks(SECRET) }),
        context,
      );
      expect(result).toEqual({ ok: false, action: 'node.create', message: AGENT_MEDIA_CONTENT_ERROR });
      expect(state.nodes).toHaveLength(types.length);
    },
  );

  it.each(types)("node.update on %s takes web addresses and the project's own media", async (type) => {
    const nodes = everyType();
    nodes.push({ id: 'n-held', type: 'audio', x: 0, y: 0, content: 'assets/audio/held.mp3' });
    const { state, context } = createFakeCanvas(nodes);
    const written = [
      { audioIndex: 1, url: 'https://cdn.example/1.mp3' },
      { audioIndex: 2, url: 'assets/audio/held.mp3' },
    ];
    const [result] = await executeAgentCommands(
      commands({ action: 'node.update', node: `n-${type}`, audioTracks: written }),
      context,
    );
    expect(result.ok).toBe(true);
    expect(state.nodes.find((node) => node.id === `n-${type}`)?.audioTracks).toEqual(written);
  });
});

describe('executeAgentCommands: update, delete, connect', () => {
  it('reports the old name and takes one snapshot per change', async () => {
    const { state, context } = createFakeCanvas();
    const results = await executeAgentCommands(
      commands({ action: 'node.update', node: 'Picture', name: 'Poster', prompt: 'red', imageQuality: 'low' }),
      context,
    );
    expect(results[0].message).toBe('已更新节点“Picture”。');
    expect(state.nodes[1]).toMatchObject({ name: 'Poster', promptText: 'red', imageQuality: 'low' });
    expect(state.snapshots).toBe(1);
  });

  it('connects a pair once and takes one snapshot', async () => {
    const { state, context } = createFakeCanvas();
    const connect = { action: 'node.connect', source: 'Picture', target: 'Clip' };
    const results = await executeAgentCommands(commands(connect, connect), context);
    expect(results.map((result) => result.message)).toEqual(['已连接“Picture”到“Clip”。', '已连接“Picture”到“Clip”。']);
    expect(state.edges).toEqual([
      {
        id: expect.stringMatching(/^edge-[0-9a-z]{9}$/),
        source: 'n-image',
        sourceHandle: 'right',
        target: 'n-video',
        targetHandle: 'left',
      },
    ]);
    expect(state.snapshots).toBe(1);
  });

  it('deletes a node with its edges; later commands no longer find it', async () => {
    const edge: CanvasEdge = {
      id: 'e1',
      source: 'n-image',
      target: 'n-video',
      sourceHandle: 'right',
      targetHandle: 'left',
    };
    const { state, context } = createFakeCanvas(fixtureNodes(), [edge]);
    const results = await executeAgentCommands(
      commands(
        { action: 'node.delete', node: 'Picture' },
        { action: 'node.connect', source: 'Picture', target: 'Clip' },
      ),
      context,
    );
    expect(results.map((result) => result.message)).toEqual(['已删除节点“Picture”及相关连线。', '未找到节点“Picture”']);
    expect(state.nodes.map((node) => node.id)).toEqual(['n-text', 'n-video']);
    expect(state.edges).toEqual([]);
  });

  it('refuses a shared name until ids are used', async () => {
    const nodes = fixtureNodes().map((node) => ({ ...node, name: 'Same' }));
    const { state, context } = createFakeCanvas(nodes);
    const results = await executeAgentCommands(
      commands({ action: 'node.delete', node: 'Same' }, { action: 'node.update', node: 'n-video', name: 'Other' }),
      context,
    );
    expect(results.map((result) => result.message)).toEqual([
      '节点名称“Same”不唯一，请使用节点 ID',
      '已更新节点“Same”。',
    ]);
    expect(state.nodes).toHaveLength(3);
  });
});

describe('executeAgentCommands: batches', () => {
  it('changes nothing for 51 commands or 11 runs', async () => {
    const { state, context } = createFakeCanvas();
    const many = commands(...Array.from({ length: 51 }, () => ({ action: 'node.create', type: 'text' })));
    const results = await executeAgentCommands(many, context);
    expect(results).toHaveLength(51);
    expect(results.every((result) => !result.ok && result.message === AGENT_BATCH_MESSAGES.tooManyCommands(51))).toBe(
      true,
    );
    const runs = commands(...Array.from({ length: 11 }, () => ({ action: 'node.run', node: 'Brief' })));
    expect((await executeAgentCommands(runs, context))[0].message).toBe(AGENT_BATCH_MESSAGES.tooManyRuns);
    expect(state.nodes).toHaveLength(3);
    expect(context.runNode).not.toHaveBeenCalled();
  });

  it('stops at a project switch', async () => {
    const { state, context } = createFakeCanvas();
    const commit = context.commitGraphInsertSafely;
    context.commitGraphInsertSafely = async (label, producer) => {
      const batch = await commit(label, producer);
      state.projectId = 'project-b';
      return batch;
    };
    const results = await executeAgentCommands(
      commands(
        { action: 'node.create', type: 'text' },
        { action: 'node.delete', node: 'Brief' },
        { action: 'canvas.inspect' },
      ),
      context,
    );
    expect(results.map((result) => [result.ok, result.message])).toEqual([
      [true, expect.any(String)],
      [false, AGENT_EXECUTOR_MESSAGES.projectChanged],
      [false, AGENT_EXECUTOR_MESSAGES.projectChanged],
    ]);
    expect(state.nodes).toHaveLength(4);
  });

  it('hands runs the working copy and publishes it after each command', async () => {
    const { context } = createFakeCanvas();
    const published: number[] = [];
    context.publishWorkingCopy = (working) => published.push(working.nodes.length);
    context.runNode = vi.fn(async (command, working) => ({
      ok: true,
      action: command.action,
      message: `ran with ${working.nodes.length}`,
    }));
    const results = await executeAgentCommands(
      commands({ action: 'node.create', type: 'text', x: 0, y: 0 }, { action: 'node.run', node: 'Brief', count: 2 }),
      context,
    );
    expect(results[1]).toEqual({ ok: true, action: 'node.run', message: 'ran with 4' });
    expect(context.runNode).toHaveBeenCalledWith(
      { action: 'node.run', node: 'Brief', count: 2 },
      expect.anything(),
      'project-a',
    );
    expect(published).toEqual([4, 4]);
  });

  it('never lets a model key reach a summary or a result', async () => {
    await fc.assert(
      fc.asyncProperty(fc.stringMatching(/^sk-[a-z0-9]{20}$/), fc.boolean(), async (key, ownRelay) => {
        const { state, context } = createFakeCanvas();
        state.models = [{ ...imageModel, apiKey: key, customRelayEnabled: ownRelay, customRelayModelId: key }];
        const results = await executeAgentCommands(
          commands(
            { action: 'node.create', type: 'image', model: 'img-1', x: 0, y: 0 },
            { action: 'node.update', node: 'Picture', model: 'missing' },
            { action: 'canvas.inspect' },
          ),
          context,
        );
        const text = JSON.stringify(results) + buildCanvasSummary({ ...state, historyItems: [], assets: [] });
        expect(text).not.toContain(key);
      }),
      { numRuns: 25 },
    );
  });
});
