import { describe, expect, it } from 'vitest';
import type { ModelDefinition } from '../ai/catalog';
import type { CanvasNode } from '../canvas/model';
import { findModelForAgent, findNodeByIdOrName, modelCategoryForNodeType, normalizeModelQuery } from './lookup';

const model = (id: string, name: string, category: ModelDefinition['category'], modelId?: string): ModelDefinition => ({
  id,
  name,
  category,
  provider: 'p',
  apiEndpoint: '',
  apiKey: '',
  connectionStatus: 'idle',
  ...(modelId ? { modelId } : {}),
});

const models = [
  model('chat-a', 'Chat A', 'llm'),
  model('img-1', 'Picture One', 'image', 'upstream-img-1'),
  model('gpt-image-2', 'Image Two', 'image'),
  model('seedance-2.0-fast', 'Fast Video', 'video'),
];

describe('findModelForAgent', () => {
  it.each([
    ['image', '', 'img-1'],
    ['image', '  IMG-1 ', 'img-1'],
    ['image', 'upstream-img-1', 'img-1'],
    ['image', 'picture   one', 'img-1'],
    ['image', 'GPT  Image 2', 'gpt-image-2'],
    ['image', 'image-2', 'gpt-image-2'],
    ['image', 'chat-a', null],
    ['llm', 'nothing', null],
    ['music', '', null],
  ] as const)('%s %j → %s', (category, query, id) => {
    expect(findModelForAgent(models, category, query)?.id ?? null).toBe(id);
  });

  it('falls back to the same video product for video only', () => {
    expect(findModelForAgent(models, 'video', 'Doubao-Seedance-2-0-Fast')?.id).toBe('seedance-2.0-fast');
    expect(
      findModelForAgent([model('doubao-seedance-2-0-fast', 'V', 'image')], 'image', 'seedance-2.0-fast'),
    ).toBeNull();
  });

  it('normalises queries and maps node types to categories', () => {
    expect(normalizeModelQuery('  A \t B\nC ')).toBe('a b c');
    expect(['text', 'image', 'video', 'audio', '3d', 'doodle'].map(modelCategoryForNodeType)).toEqual([
      'llm',
      'image',
      'video',
      'music',
      null,
      null,
    ]);
  });
});

describe('findNodeByIdOrName', () => {
  const nodes: CanvasNode[] = [
    { id: 'n1', type: 'text', x: 0, y: 0, name: 'Twin' },
    { id: 'n2', type: 'text', x: 0, y: 0, name: 'Twin' },
    { id: 'n3', type: 'image', x: 0, y: 0, name: 'n1' },
    { id: 'n4', type: 'image', x: 0, y: 0 },
  ];
  it.each([
    ['n1', 'n1'],
    ['', 'n4'],
  ])('%j → %s', (reference, id) => {
    expect(findNodeByIdOrName(nodes, reference).id).toBe(id);
  });
  it.each([
    ['Twin', '节点名称“Twin”不唯一，请使用节点 ID'],
    ['twin', '未找到节点“twin”'],
    [' Twin', '未找到节点“ Twin”'],
  ])('%j fails', (reference, message) => {
    expect(() => findNodeByIdOrName(nodes, reference)).toThrow(message);
  });
});
