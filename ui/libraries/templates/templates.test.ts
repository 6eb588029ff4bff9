import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createNodeId } from '../../canvas/factories';
import { createFakeRoot } from '../../canvas/graph/testing/fakeRoot';
import { commitGraphInsertSafely } from '../../canvas/graph/guardedInsert';
import { worldPoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { listAppLogs } from '../../foundation/runtimeLog';
import { instantiateTemplate } from './instantiateTemplate';
import { applyTemplateToCanvas, templateFromCanvas, TEMPLATE_TEXTS, type ApplyTemplateTarget } from './templateFlows';
import {
  filterTemplates,
  parseStoredTemplates,
  recentTemplates,
  templateCandidates,
  type TemplateRecord,
} from './templateRecords';

const edge = (id: string, source: string, target: string): CanvasEdge => ({
  id,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

// two groups of two, one edge inside each group, one across
const TEMPLATE: TemplateRecord = {
  id: 'template_1_abcd',
  name: 'pair',
  createdAt: 1,
  nodes: [
    { id: 'a', type: 'text', x: 0, y: 0, width: 100, height: 50, groupId: 'g1', groupName: 'G1' },
    { id: 'b', type: 'image', x: 200, y: 0, width: 100, height: 50, groupId: 'g1', groupName: 'G1' },
    { id: 'c', type: 'image', x: 0, y: 200, width: 100, height: 50, groupId: 'g2' },
    { id: 'd', type: 'video', x: 200, y: 200, width: 100, height: 50, groupId: 'g2' },
  ],
  edges: [edge('e1', 'a', 'b'), edge('e2', 'c', 'd'), edge('e3', 'b', 'c'), edge('dangling', 'a', 'gone')],
};

let counter = 0;
const sequentialIds = () => `id${String((counter += 1)).padStart(7, '0')}`;
const instantiate = (template = TEMPLATE, generateId = sequentialIds) =>
  instantiateTemplate({
    template,
    viewportCenter: worldPoint(1000, -500),
    defaultNodeWidth: 300,
    getNodeHeight: () => 80,
    generateId,
  });

describe('instantiateTemplate', () => {
  it('centres the copy on the view and keeps the layout', () => {
    const { nodes } = instantiate();
    // the box spans -50..250 by -25..225, centred on (100, 100)
    expect(nodes.map((node) => [node.x, node.y])).toEqual([
      [900, -600],
      [1100, -600],
      [900, -400],
      [1100, -400],
    ]);
  });

  it('sizes nodes without their own size by the default width and the height function', () => {
    const template = { ...TEMPLATE, nodes: [{ id: 'x', type: 'text' as const, x: 10, y: 20 }], edges: [] };
    const { nodes } = instantiate(template);
    expect(nodes[0]).toMatchObject({ x: 1000, y: -500 });
    expect(nodes[0].width).toBeUndefined();
  });

  it('gives two old groups two new groups, maps edges and drops a dangling one', () => {
    const { nodes, edges, selectedIds } = instantiate();
    const groups = nodes.map((node) => node.groupId);
    expect(groups[0]).toBe(groups[1]);
    expect(groups[2]).toBe(groups[3]);
    expect(groups[0]).not.toBe(groups[2]);
    expect(nodes[0].groupName).toBe('G1');
    const byOld = new Map(TEMPLATE.nodes.map((node, index) => [node.id, nodes[index].id]));
    expect((edges ?? []).map((each) => [each.source, each.target])).toEqual([
      [byOld.get('a'), byOld.get('b')],
      [byOld.get('c'), byOld.get('d')],
      [byOld.get('b'), byOld.get('c')],
    ]);
    expect(selectedIds).toEqual(nodes.map((node) => node.id));
  });

  it('two applies share no node, edge or group id; ids are 9 base-36 characters without an edge prefix', () => {
    const first = instantiate(TEMPLATE, createNodeId);
    const second = instantiate(TEMPLATE, createNodeId);
    const idsOf = (batch: ReturnType<typeof instantiate>) => [
      ...batch.nodes.map((node) => node.id),
      ...(batch.edges ?? []).map((each) => each.id),
      ...batch.nodes.map((node) => node.groupId),
    ];
    const all = [...idsOf(first), ...idsOf(second)];
    for (const id of all) expect(id).toMatch(/^[0-9a-z]{9}$/);
    const distinct = new Set([...first.nodes, ...second.nodes].map((node) => node.id));
    expect(distinct.size).toBe(8);
    expect(new Set([...first.nodes, ...second.nodes].map((node) => node.groupId)).size).toBe(4);
    expect(TEMPLATE.nodes[0].id).toBe('a');
  });
});

beforeEach(() => localStorage.clear());

describe('capturing a template', () => {
  const nodes: CanvasNode[] = [
    { id: 't', type: 'text', x: 0, y: 0, content: 'words', generationStatus: 'success' },
    { id: 'v', type: 'video', x: 1, y: 1, content: '' },
    { id: 'i', type: 'image', x: 2, y: 2, content: 'assets/pic.png', name: 'pic' },
    { id: 'outside', type: 'image', x: 3, y: 3, content: 'assets/other.png' },
  ];
  const edges = [edge('in', 't', 'i'), edge('out', 'i', 'outside')];

  it('keeps the template fields of the chosen nodes and only the edges between them', () => {
    const template = templateFromCanvas({
      name: '  My flow ',
      untitledName: '未命名项目',
      nodeIds: ['i', 't', 'v'],
      nodes,
      edges,
      projectId: 'p1',
    });
    expect(template.name).toBe('My flow');
    expect(template.nodes.map((node) => node.id)).toEqual(['t', 'v', 'i']);
    expect(template.nodes[0]).toEqual({ id: 't', type: 'text', x: 0, y: 0, content: 'words' });
    expect(template.edges.map((each) => each.id)).toEqual(['in']);
    expect(template.sourceProjectId).toBe('p1');
  });

  it.each([
    ['the first image or video with content', ['t', 'v', 'i', 'outside'], 'assets/pic.png'],
    ['none without visual content', ['t', 'v'], undefined],
  ])('preview: %s', (_name, nodeIds, preview) => {
    const template = templateFromCanvas({
      name: ' ',
      untitledName: '未命名项目',
      nodeIds,
      nodes,
      edges,
      projectId: '',
    });
    expect(template.preview).toBe(preview);
    expect(template.name).toBe('未命名项目');
  });

  it('takes the marquee set, else the selection, when it holds two or more', () => {
    expect(templateCandidates(['a', 'b'], ['c', 'd'])).toEqual(['a', 'b']);
    expect(templateCandidates(['a'], ['c', 'd'])).toEqual(['c', 'd']);
    expect(templateCandidates(['a'], ['c'])).toEqual([]);
  });
});

describe('ranking and searching templates', () => {
  const DAY = 86_400_000;
  const today = 100 * DAY;
  const record = (id: string, fields: Partial<TemplateRecord>): TemplateRecord => ({
    id,
    name: id,
    nodes: [],
    edges: [],
    createdAt: 0,
    ...fields,
  });

  it('ranks by last use, else creation, newest first, at most the limit', () => {
    const list = [
      record('created-today', { createdAt: today }),
      record('applied-today', { createdAt: today - 30 * DAY, lastUsedAt: today + 1 }),
      record('old-never-applied', { createdAt: today - 2 * DAY }),
      record('older-never-applied', { createdAt: today - 3 * DAY }),
    ];
    expect(recentTemplates(list).map((each) => each.id)).toEqual([
      'applied-today',
      'created-today',
      'old-never-applied',
      'older-never-applied',
    ]);
    expect(recentTemplates(list, 2)).toHaveLength(2);
  });

  it.each([
    ['', ['Portrait', 'Storyboard', 'misc']],
    ['  PORT ', ['Portrait']],
    ['scene', ['misc']],
    ['none', []],
  ])('search %j', (search, names) => {
    const list = [
      record('1', { name: 'Portrait' }),
      record('2', { name: 'Storyboard' }),
      record('3', { name: 'misc', category: 'Scenes' }),
    ];
    expect(filterTemplates(list, search).map((each) => each.name)).toEqual(names);
  });
});

describe('reading stored templates', () => {
  it.each([
    ['not an array', '{"nodes":[]}', []],
    ['not JSON', '[', []],
    ['nothing stored', null, []],
  ])('%s gives an empty list', (_name, raw, expected) => {
    expect(parseStoredTemplates(raw)).toEqual(expected);
  });

  it('drops templates without nodes, bad nodes with their edges and edges with unknown ends', () => {
    const raw = JSON.stringify([
      { id: 'no-nodes', name: 'x', edges: [] },
      {
        id: 'kept',
        name: 'kept',
        createdAt: 5,
        nodes: [
          { id: 'ok', type: 'image', x: 1, y: 2, extra: 'dropped' },
          { id: 7, type: 'image', x: 0, y: 0 },
          { id: 'weird', type: 'spaceship', x: 0, y: 0 },
          { id: 'nowhere', type: 'text', x: null, y: 0 },
          { id: 'ok2', type: 'text', x: 0, y: 0 },
        ],
        edges: [edge('good', 'ok', 'ok2'), edge('bad', 'ok', 'weird'), edge('lost', 'ok', 'missing'), 'junk'],
      },
    ]);
    const [template, ...rest] = parseStoredTemplates(raw);
    expect(rest).toEqual([]);
    expect(template.nodes).toEqual([
      { id: 'ok', type: 'image', x: 1, y: 2 },
      { id: 'ok2', type: 'text', x: 0, y: 0 },
    ]);
    expect(template.edges.map((each) => each.id)).toEqual(['good']);
  });
});

describe('applyTemplateToCanvas', () => {
  const mediaTemplate: TemplateRecord = {
    id: 'template_2_efgh',
    name: 'media',
    createdAt: 2,
    sourceProjectId: 'source',
    nodes: [
      { id: 'p', type: 'image', x: 0, y: 0, content: 'assets/pic.png' },
      { id: 'q', type: 'image', x: 10, y: 0, content: 'assets/pic.png' },
      { id: 'r', type: 'video', x: 20, y: 0, content: 'assets/broken.mp4' },
      { id: 's', type: 'text', x: 30, y: 0, content: 'plain words' },
    ],
    edges: [],
  };

  function setup(projectId: string, isDesktop = true) {
    const root = createFakeRoot([{ id: 'existing', type: 'text', x: 0, y: 0 }]);
    root.state.projectId = projectId;
    const stored: Array<{ projectId: string; bytes: unknown; mimeType?: string }> = [];
    const marked: string[] = [];
    const toasts: string[] = root.state.toasts;
    const target: ApplyTemplateTarget = {
      commitInsert: (label, producer, options) => commitGraphInsertSafely(root.target, label, producer, options),
      getViewportCenterWorld: () => worldPoint(0, 0),
      getDefaultNodeWidth: () => 300,
      getNodeHeight: () => 200,
      getProjectId: () => root.state.projectId,
      isDesktop,
      copier: {
        readProjectAsset: vi.fn(async (from: string, path: string) => {
          if (path.includes('broken')) throw new Error('no such file');
          return new TextEncoder().encode(`${from}/${path}`);
        }),
        storeProjectAsset: vi.fn(async (to: string, assetId: string, bytes: unknown, mimeType?: string) => {
          stored.push({ projectId: to, bytes, mimeType });
          return `assets/${assetId}.png`;
        }),
      },
      markTemplateUsed: (id) => marked.push(id),
      showToast: (message) => toasts.push(message),
    };
    return { root, target, stored, marked, toasts };
  }

  it('copies media into another desktop project once per file; a failed copy keeps its reference', async () => {
    const { root, target, stored, marked, toasts } = setup('other');
    expect(await applyTemplateToCanvas(mediaTemplate, target)).toBe(true);
    const added = root.state.nodes.slice(1);
    // read from the template's project, stored once into the current one
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ projectId: 'other', mimeType: 'image/png' });
    expect(new TextDecoder().decode(stored[0].bytes as Uint8Array)).toBe('source/assets/pic.png');
    expect(added[0].content).toMatch(/^assets\/template_\d+_[0-9a-z]{6}\.png$/);
    expect(added[1].content).toBe(added[0].content);
    expect(added[2].content).toBe('assets/broken.mp4');
    expect(added[3].content).toBe('plain words');
    const warning = listAppLogs().find((entry) => entry.message === TEMPLATE_TEXTS.templateMediaCopyFailed);
    expect(warning?.level).toBe('warn');
    expect(marked).toEqual([mediaTemplate.id]);
    expect(toasts).toEqual([TEMPLATE_TEXTS.applied]);
    expect(root.state.selectedNodeIds).toEqual(added.map((node) => node.id));
  });

  it.each([
    ['in its own project', 'source', true, mediaTemplate],
    ['in a browser', 'other', false, mediaTemplate],
    ['for a template saved without its project', 'other', true, { ...mediaTemplate, sourceProjectId: undefined }],
  ])('keeps the references %s', async (_name, projectId, isDesktop, template) => {
    const { root, target, stored } = setup(projectId, isDesktop);
    await applyTemplateToCanvas(template, target);
    expect(stored).toEqual([]);
    expect(root.state.nodes.slice(1).map((node) => node.content)).toEqual(template.nodes.map((node) => node.content));
  });

  it('does nothing for a template without nodes', async () => {
    const { root, target, marked, toasts } = setup('source');
    expect(await applyTemplateToCanvas({ ...mediaTemplate, nodes: [] }, target)).toBe(false);
    expect(root.state.nodes).toHaveLength(1);
    expect([marked, toasts]).toEqual([[], []]);
  });

  it('a failed insert shows its text and leaves the canvas and the last use unchanged', async () => {
    const { root, target, marked, toasts } = setup('other');
    target.getViewportCenterWorld = () => {
      throw new Error('no stage');
    };
    expect(await applyTemplateToCanvas(mediaTemplate, target)).toBe(false);
    expect(root.state.nodes).toHaveLength(1);
    expect(marked).toEqual([]);
    expect(toasts).toEqual([TEMPLATE_TEXTS.applyFailed]);
  });
});
