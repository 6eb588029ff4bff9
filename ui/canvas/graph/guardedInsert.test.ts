import { beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs } from '../../foundation/runtimeLog';
import { createEdge, createNodeInsertBatch } from '../factories';
import type { CanvasEdge, CanvasNode } from '../model';
import { commitGraphInsertSafely, DEFAULT_INSERT_ERROR } from './guardedInsert';
import { createFakeRoot } from './testing/fakeRoot';

const node = (id: string): CanvasNode => ({ id, type: 'image', x: 0, y: 0 });
const nodeCreateLogs = () => listAppLogs().filter((entry) => entry.category === 'node-create');

beforeEach(() => localStorage.clear());

describe('commitGraphInsertSafely', () => {
  it('snapshots, appends, saves the edges at once, selects and logs', async () => {
    const { state, target } = createFakeRoot([node('a')]);
    state.selectedNodeIds = ['a'];
    const batch = createNodeInsertBatch('video', 10, 20, (made) => [createEdge('a', 'right', made.id)]);
    const result = await commitGraphInsertSafely(target, 'create video node', () => batch);
    const id = batch.nodes[0].id;
    expect(result?.nodes.map((each) => each.id)).toEqual([id]);
    expect(state.undoSnapshots).toBe(1);
    expect(state.nodes.map((each) => each.id)).toEqual(['a', id]);
    expect(state.persistedEdges).toEqual([[expect.objectContaining({ source: 'a', target: id })]]);
    expect(state.selectedNodeIds).toEqual([id]);
    const [log] = nodeCreateLogs();
    expect(log).toMatchObject({ level: 'info', message: 'create video node succeeded' });
    expect(JSON.parse(log.details!)).toEqual({
      action: 'create video node',
      projectId: 'project-a',
      nodeIds: [id],
      nodeTypes: ['video'],
      edgeCount: 1,
      saveMode: 'disk',
    });
  });

  it('selects the batch’s own selection when it names one', async () => {
    const { state, target } = createFakeRoot();
    await commitGraphInsertSafely(target, 'x', () => ({ nodes: [node('n1'), node('n2')], selectedIds: ['n2'] }));
    expect(state.selectedNodeIds).toEqual(['n2']);
    expect(state.persistedEdges).toEqual([]);
  });

  it.each([
    ['throws', () => Promise.reject(new Error('disk gone')), 'disk gone'],
    ['answers null', () => null, 'paste clipboard nodes produced no nodes'],
    ['answers no nodes', () => ({ nodes: [] }), 'paste clipboard nodes produced no nodes'],
  ])('a producer that %s leaves the graph unchanged, logs and toasts', async (_name, producer, reason) => {
    const { state, target } = createFakeRoot([node('a')]);
    state.selectedNodeIds = ['a'];
    const onError = vi.fn();
    const result = await commitGraphInsertSafely(target, 'paste clipboard nodes', producer, {
      errorMessage: '粘贴节点失败',
      onError,
    });
    expect(result).toBeNull();
    expect(state.nodes.map((each) => each.id)).toEqual(['a']);
    expect(state.undoSnapshots).toBe(0);
    expect(state.toasts).toEqual(['粘贴节点失败']);
    expect(onError).toHaveBeenCalledTimes(1);
    const [log] = nodeCreateLogs();
    expect(log).toMatchObject({ level: 'error', message: 'paste clipboard nodes failed' });
    expect(JSON.parse(log.details!)).toEqual({
      action: 'paste clipboard nodes',
      projectId: 'project-a',
      selectedCount: 1,
      saveMode: 'disk',
      error: reason,
    });
  });

  it('uses the default toast, or none when suppressed', async () => {
    const { state, target } = createFakeRoot();
    await commitGraphInsertSafely(target, 'create text node', () => null);
    await commitGraphInsertSafely(target, 'create image node from video still frame', () => null, {
      suppressToast: true,
    });
    expect(state.toasts).toEqual([DEFAULT_INSERT_ERROR]);
  });

  it('drops a batch that arrives after the project changed: a logged failure, no toast', async () => {
    const { state, target } = createFakeRoot([node('a')]);
    let finish!: (value: { nodes: CanvasNode[] }) => void;
    const pending = commitGraphInsertSafely(
      target,
      'insert dropped media node',
      () => new Promise((r) => (finish = r)),
    );
    state.projectId = 'project-b';
    state.nodes = [node('b')];
    finish({ nodes: [node('late')] });
    expect(await pending).toBeNull();
    expect(state.nodes.map((each) => each.id)).toEqual(['b']);
    expect(state.undoSnapshots).toBe(0);
    expect(state.toasts).toEqual([]);
    const [log] = nodeCreateLogs();
    expect(log).toMatchObject({ level: 'error', message: 'insert dropped media node failed' });
    expect(JSON.parse(log.details!)).toMatchObject({ projectId: 'project-a', currentProjectId: 'project-b' });
  });

  it('drops batch edges that break the edge invariants, without a capacity check', async () => {
    const existing: CanvasEdge = createEdge('a', 'right', 'b');
    const { state, target } = createFakeRoot([node('a'), node('b')], [existing]);
    const video: CanvasNode = { id: 'v', type: 'video', x: 0, y: 0, generationModelId: 'sora-2' };
    const images = ['i1', 'i2', 'i3', 'i4', 'i5'].map(node);
    const edges = [
      createEdge('a', 'right', 'b'), // repeats an existing pair
      createEdge('v', 'right', 'v'), // self-loop
      createEdge('gone', 'right', 'v'), // missing end
      createEdge('b', 'right', 'a'), // the reverse pair is fine
      ...images.map((each) => createEdge(each.id, 'right', 'v')), // five images over a limit of four: kept
      createEdge('i1', 'right', 'v'), // repeats a pair of the same batch
    ];
    const result = await commitGraphInsertSafely(target, 'apply template', () => ({
      nodes: [video, ...images],
      edges,
    }));
    const pairs = state.edges.map((each) => `${each.source}>${each.target}`);
    expect(pairs).toEqual(['a>b', 'b>a', 'i1>v', 'i2>v', 'i3>v', 'i4>v', 'i5>v']);
    expect(result?.edges).toHaveLength(6);
    expect(JSON.parse(nodeCreateLogs()[0].details!).edgeCount).toBe(6);
  });
});
