import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PROJECT_MODEL_PREFERENCES,
  SEEDANCE_VIDEO_MODEL_IDS,
  buildWorkspaceMeta,
  createEmptyProjectSnapshot,
  describePersistenceError,
  migrateModelPreferences,
  normalizeProjectDataMap,
  normalizeProjectSnapshot,
  normalizeViewport,
  projectSnapshotOf,
  resolveProjectName,
} from './snapshot';

const node = (id: unknown) => ({ id, type: 'text', x: 0, y: 0, extra: { kept: true } });
const edge = (id: string, source: unknown, target: unknown, more: Record<string, unknown> = {}) => ({
  id,
  source,
  target,
  ...more,
});
const nodes = [node('a'), node('b'), node('c'), node('')];

describe('normalizeProjectSnapshot edges', () => {
  it.each([
    ['self edge', [edge('e1', 'a', 'a')], []],
    ['unknown end', [edge('e1', 'a', 'zz'), edge('e2', 'zz', 'b')], []],
    ['edge to a node with an empty id', [edge('e1', 'a', '')], []],
    ['duplicate pair keeps the first', [edge('e1', 'a', 'b'), edge('e2', 'a', 'b')], ['e1']],
    ['reverse direction is another pair', [edge('e1', 'a', 'b'), edge('e2', 'b', 'a')], ['e1', 'e2']],
    ['null and non-object entries', [null, 'x', 3, edge('e1', 'b', 'c')], ['e1']],
  ])('%s', (_label, edges, kept) => {
    const result = normalizeProjectSnapshot({ nodes, edges });
    expect(result.edges.map((entry) => entry.id)).toEqual(kept);
    expect(result.nodes).toBe(nodes);
  });

  it('compares the pair itself: ids holding "->" and a number next to its text stay apart', () => {
    const ids = ['a->b', 'c', 'a', 'b->c', 1, '1'];
    const result = normalizeProjectSnapshot({
      nodes: ids.map(node),
      edges: [
        edge('e1', 'a->b', 'c'),
        edge('e2', 'a', 'b->c'),
        edge('e3', 1, 'c'),
        edge('e4', '1', 'c'),
        edge('e5', 'c', 1),
        edge('e6', 'c', '1'),
        edge('e7', 1, 'c'),
        edge('e8', 'a', 'b->c'),
      ],
    });
    expect(result.edges.map((entry) => [entry.id, entry.source, entry.target])).toEqual([
      ['e1', 'a->b', 'c'],
      ['e2', 'a', 'b->c'],
      ['e3', 1, 'c'],
      ['e4', '1', 'c'],
      ['e5', 'c', 1],
      ['e6', 'c', '1'],
    ]);
  });

  it('forces the handles and keeps every other member of an edge', () => {
    const [result] = normalizeProjectSnapshot({
      nodes,
      edges: [edge('e1', 'a', 'b', { sourceHandle: 'left', targetHandle: 'right', label: 'x' })],
    }).edges;
    expect(result).toEqual({
      id: 'e1',
      source: 'a',
      target: 'b',
      sourceHandle: 'right',
      targetHandle: 'left',
      label: 'x',
    });
  });

  it('drops every edge when nodes is not a list, and null node entries without losing the others', () => {
    expect(normalizeProjectSnapshot({ nodes: { a: 1 }, edges: [edge('e1', 'a', 'b')] })).toMatchObject({
      nodes: [],
      edges: [],
    });
    const result = normalizeProjectSnapshot({ nodes: [node('a'), null, node('b')], edges: [edge('e1', 'a', 'b')] });
    expect(result.nodes.map((entry) => entry.id)).toEqual(['a', 'b']);
    expect(result.edges).toHaveLength(1);
  });
});

describe('normalizeProjectSnapshot shape', () => {
  it('keeps the first 100 history items and replaces a non-list', () => {
    const items = Array.from({ length: 150 }, (_, index) => ({ id: String(index) }));
    expect(normalizeProjectSnapshot({ historyItems: items }).historyItems).toEqual(items.slice(0, 100));
    expect(normalizeProjectSnapshot({ historyItems: 'x' }).historyItems).toEqual([]);
  });

  it('emits exactly the five members in order, drops extras, and is idempotent', () => {
    const input = {
      extra: 1,
      viewport: { zoom: '2', centerX: 5, junk: true },
      historyItems: [{ id: 'h' }],
      modelPreferences: { customized: false, revision: 'old', visibleModelIds: { video: ['seedance-2.0-vip'] } },
      edges: [edge('e1', 'a', 'b')],
      nodes,
    };
    const once = normalizeProjectSnapshot(input);
    expect(Object.keys(once)).toEqual(['nodes', 'edges', 'modelPreferences', 'historyItems', 'viewport']);
    expect(JSON.stringify(normalizeProjectSnapshot(JSON.parse(JSON.stringify(once))))).toBe(JSON.stringify(once));
    expect(input.modelPreferences.revision).toBe('old');
    expect(JSON.stringify(normalizeProjectSnapshot({ nodes: [] }))).not.toContain('modelPreferences');
  });

  it('never throws on null, a list or a text', () => {
    for (const value of [null, undefined, [], 'text', 4]) {
      expect(normalizeProjectSnapshot(value)).toEqual({
        nodes: [],
        edges: [],
        historyItems: [],
        viewport: { zoom: 1, centerX: 0, centerY: 0 },
      });
    }
  });

  it('makes a fresh empty snapshot with the stored default preferences', () => {
    const first = createEmptyProjectSnapshot();
    first.nodes.push(node('a') as never);
    expect(createEmptyProjectSnapshot().nodes).toEqual([]);
    expect(createEmptyProjectSnapshot().modelPreferences).toEqual(DEFAULT_PROJECT_MODEL_PREFERENCES);
    expect(createEmptyProjectSnapshot().modelPreferences?.visibleModelIds).not.toHaveProperty('llm');
  });
});

describe('normalizeViewport', () => {
  it.each([
    [{ zoom: 10 }, 5],
    [{ zoom: 0.001 }, 0.02],
    [{ zoom: 0 }, 0.02],
    [{ zoom: '1.5' }, 1.5],
    [{ zoom: ' 2 ' }, 2],
    [{ zoom: 'abc' }, 1],
    [{ zoom: '0x10' }, 1],
    [{}, 1],
    [{ zoom: null }, 0.02],
    [{ zoom: '' }, 0.02],
    [{ zoom: true }, 1],
    [{ zoom: false }, 0.02],
    [{ zoom: Infinity }, 1],
    [{ zoom: [2] }, 1],
  ])('zoom of %j is %s', (value, zoom) => {
    expect(normalizeViewport(value).zoom).toBe(zoom);
  });

  it('converts centres and defaults a missing viewport', () => {
    expect(normalizeViewport({ zoom: 1, centerX: '12.5', centerY: 'x', other: 1 })).toEqual({
      zoom: 1,
      centerX: 12.5,
      centerY: 0,
    });
    expect(normalizeViewport(undefined)).toEqual({ zoom: 1, centerX: 0, centerY: 0 });
  });
});

describe('migrateModelPreferences', () => {
  const lists = {
    music: ['minimax-speech-2.6-hd', 'suno-5.5'],
    video: ['happyhorse-1.0', 'seedance-2.0-vip', 'gemini-omni-flash'],
    llm: ['x'],
  };

  it('drops retired ids of uncustomised lists and replaces the retired Seedance id', () => {
    const result = migrateModelPreferences({ customized: false, revision: 'v5', visibleModelIds: lists, note: 1 });
    expect(result).toEqual({
      customized: false,
      revision: 'project-model-selection-v6',
      note: 1,
      visibleModelIds: { llm: ['x'], music: ['suno-5.5'], video: [...SEEDANCE_VIDEO_MODEL_IDS, 'gemini-omni-flash'] },
    });
    expect(migrateModelPreferences(result)).toEqual(result);
  });

  it('keeps the lists of customised preferences apart from the Seedance replacement', () => {
    const result = migrateModelPreferences({ customized: true, revision: 'v5', visibleModelIds: lists });
    expect(result?.visibleModelIds).toEqual({
      ...lists,
      video: [...SEEDANCE_VIDEO_MODEL_IDS, 'happyhorse-1.0', 'gemini-omni-flash'],
    });
    expect(lists.video).toContain('seedance-2.0-vip');
  });

  it('replaces the retired id once, dropping the fast and mini entries of the old list', () => {
    const result = migrateModelPreferences({
      customized: false,
      visibleModelIds: { video: ['seedance-2.0-vip', 'gemini-omni-flash', 'seedance-2.0-fast', 'seedance-2.0-wide'] },
    });
    expect(result?.visibleModelIds?.video).toEqual([
      ...SEEDANCE_VIDEO_MODEL_IDS,
      'gemini-omni-flash',
      'seedance-2.0-wide',
    ]);
  });

  it.each([undefined, null, false, 0, '', 'text', [1]])('%j gives no preferences', (value) => {
    expect(migrateModelPreferences(value)).toBeUndefined();
  });

  it('gives a record without lists empty music and video lists', () => {
    expect(migrateModelPreferences({ customized: 0 })?.visibleModelIds).toEqual({ music: [], video: [] });
  });
});

describe('project bookkeeping', () => {
  it('normalises every map entry and leaves out null entries without emptying the map', () => {
    const map = normalizeProjectDataMap({ b: { nodes: [node('x')] }, a: null, c: {} });
    expect(Object.keys(map)).toEqual(['b', 'c']);
    expect(normalizeProjectDataMap(undefined)).toEqual({});
  });

  it.each(['__proto__', 'toString', 'constructor', 'hasOwnProperty'])(
    'keeps the project id %j as an entry of its own',
    (id) => {
      const map = normalizeProjectDataMap(JSON.parse(`{${JSON.stringify(id)}:{"nodes":[{"id":"n"}]},"b":{}}`));
      expect(Object.keys(map)).toEqual([id, 'b']);
      expect(projectSnapshotOf(map, id)?.nodes).toHaveLength(1);
      expect(Object.keys(JSON.parse(JSON.stringify(map)))).toEqual([id, 'b']);
      const empty = normalizeProjectDataMap({});
      expect(projectSnapshotOf(empty, id)).toBeUndefined();
      expect(projectSnapshotOf({ ...map, c: map.b }, id)?.nodes).toHaveLength(1);
    },
  );

  it.each([
    [[], '1', 'untitled'],
    [
      [
        { id: '1', name: '' },
        { id: '2', name: 'two' },
      ],
      '1',
      '',
    ],
    [
      [
        { id: '2', name: 'two' },
        { id: '1', name: '' },
      ],
      '1',
      'two',
    ],
    [[{ id: '1', name: 'one' }], 'missing', 'one'],
    [null, '1', 'untitled'],
  ])('resolveProjectName(%j, %s)', (list, id, name) => {
    expect(resolveProjectName(list, id)).toBe(name === '' ? 'untitled' : name);
  });

  it('builds the meta record in member order', () => {
    expect(JSON.stringify(buildWorkspaceMeta([{ id: '1', name: 'a' }], '1'))).toBe(
      '{"projects":[{"id":"1","name":"a"}],"currentProjectId":"1","version":"2.8.1"}',
    );
  });

  it.each([
    [new Error('disk full'), 'disk full'],
    [Object.assign(new TypeError(''), { message: '' }), 'TypeError'],
    ['无法写入工程临时文件：No space left on device', '无法写入工程临时文件：No space left on device'],
    [{}, 'Unknown persistence error'],
    [undefined, 'Unknown persistence error'],
    [{ code: 7 }, '{"code":7}'],
    [42, '42'],
  ])('describePersistenceError(%j)', (error, text) => {
    expect(describePersistenceError(error)).toBe(text);
  });

  it('describes a value that cannot be serialised by its text form', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(describePersistenceError(cyclic)).toBe('[object Object]');
  });
});
