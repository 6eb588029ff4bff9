import { beforeEach, describe, expect, it } from 'vitest';
import { listAppLogs } from '../../foundation/runtimeLog';
import { createEdge } from '../factories';
import type { CanvasNode } from '../model';
import {
  DELETE_SAVE_FAILED_TEXT,
  deleteSelectionSafely,
  planDeleteSelection,
  removeEdgesBetween,
  removeEdgesById,
} from './deletion';
import { createFakeRoot } from './testing/fakeRoot';

const node = (id: string): CanvasNode => ({ id, type: 'image', x: 0, y: 0 });
const ab = createEdge('a', 'right', 'b');
const bc = createEdge('b', 'right', 'c');
const ca = createEdge('c', 'right', 'a');
const ba = createEdge('b', 'right', 'a');
const deleteLogs = () => listAppLogs().filter((entry) => entry.category === 'node-delete');

beforeEach(() => localStorage.clear());

describe('planDeleteSelection', () => {
  const nodes = ['a', 'b', 'c'].map(node);
  it.each([
    ['a node takes its edges along', ['b'], [], ['a', 'c'], [ca.id]],
    ['a box-selected edge goes alone', [], [bc.id], ['a', 'b', 'c'], [ab.id, ca.id]],
  ])('%s', (_name, selected, selectedEdges, keptNodes, keptEdges) => {
    const plan = planDeleteSelection(nodes, [ab, bc, ca], selected, new Set(selectedEdges))!;
    expect(plan.nodes.map((each) => each.id)).toEqual(keptNodes);
    expect(plan.edges.map((each) => each.id)).toEqual(keptEdges);
  });

  it('with nothing selected there is nothing to do', () => {
    expect(planDeleteSelection(nodes, [ab], [], new Set())).toBeNull();
    expect(planDeleteSelection(nodes, [ab], ['gone'], new Set())).toBeNull();
  });
});

describe('deleteSelectionSafely', () => {
  it('removes, saves at once, clears the exit error and logs', async () => {
    const { state, target } = createFakeRoot(['a', 'b', 'c'].map(node), [ab, bc]);
    state.selectedNodeIds = ['a'];
    state.openNoteIds.add('a');
    state.exitSaveError = 'old';
    expect(await deleteSelectionSafely(target)).toBe(true);
    expect(state.nodes.map((each) => each.id)).toEqual(['b', 'c']);
    expect(state.saves).toEqual([{ nodes: state.nodes, edges: [bc] }]);
    expect(state.undoSnapshots).toBe(1);
    expect(state.openNoteIds.has('a')).toBe(false);
    expect(state.selectedNodeIds).toEqual([]);
    expect(state.exitSaveError).toBeNull();
    const [log] = deleteLogs();
    expect(log).toMatchObject({ level: 'info', message: 'Delete selection succeeded' });
    expect(JSON.parse(log.details!)).toEqual({
      action: 'delete selection',
      projectId: 'project-a',
      deletedNodeIds: ['a'],
      deletedEdgeIds: [ab.id],
      saveMode: 'disk',
    });
  });

  it('keeps the deletion when the save fails and reports it through the exit dialog and the log', async () => {
    const { state, target } = createFakeRoot(['a', 'b'].map(node), [ab]);
    state.selectedNodeIds = ['b'];
    state.failSave = new Error('磁盘已满');
    expect(await deleteSelectionSafely(target)).toBe(true);
    expect(state.nodes.map((each) => each.id)).toEqual(['a']);
    expect(state.exitSaveError).toBe(DELETE_SAVE_FAILED_TEXT);
    expect(state.toasts).toEqual([]);
    const [log] = deleteLogs();
    expect(log).toMatchObject({
      level: 'error',
      message: 'Delete selection persisted locally but snapshot save failed',
    });
    expect(JSON.parse(log.details!)).toMatchObject({ selectedCount: 1, error: '磁盘已满', deletedEdgeIds: [ab.id] });
  });

  it('does nothing with nothing selected', async () => {
    const { state, target } = createFakeRoot(['a'].map(node));
    expect(await deleteSelectionSafely(target)).toBe(false);
    expect(state.undoSnapshots).toBe(0);
    expect(state.saves).toEqual([]);
  });
});

describe('removing edges', () => {
  it('a card disconnects both directions; the edge action removes by id', () => {
    expect(removeEdgesBetween([ab, ba, bc], 'a', 'b')).toEqual([bc]);
    expect(removeEdgesById([ab, ba, bc], new Set([ba.id, bc.id]))).toEqual([ab]);
  });
});
