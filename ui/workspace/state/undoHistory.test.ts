import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { keepLiveGenerations, resetStrandedGenerations, restoreGraph, type CanvasGraph } from './graphRules';
import { createUndoHistory, UNDO_LIMIT } from './undoHistory';

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, type: 'image', x: 0, y: 0, ...extra });
const graph = (...ids: string[]): CanvasGraph => ({ nodes: ids.map((id) => node(id)), edges: [] });

describe('the undo history', () => {
  it('stores a double push once and keeps the redo list until the canvas changes', () => {
    const history = createUndoHistory();
    history.push(graph('a'));
    expect(history.undo(graph('a', 'b'))).toEqual(graph('a'));
    // a push of the restored graph waits for a change: the redo list stays meanwhile
    expect(history.push(graph('a'))).toBe(true);
    expect(history.push(graph('a'))).toBe(false);
    expect(history.redo(graph('a'))).toEqual(graph('a', 'b'));
    expect(history.undo(graph('a', 'b'))).toEqual(graph('a'));
    history.push(graph('a'));
    expect(history.push(graph('a', 'c'))).toBe(true);
    expect(history.redoSize).toBe(0);
    expect(history.push(graph('a', 'c'))).toBe(false);
    expect(history.undo(graph('a', 'c', 'd'))).toEqual(graph('a', 'c'));
    expect(history.undo(graph('a', 'c'))).toEqual(graph('a'));
  });

  it('drops the oldest of 51 snapshots and never holds more than 50 over both stacks', () => {
    const history = createUndoHistory();
    for (let index = 0; index <= UNDO_LIMIT; index += 1) history.push(graph(`n${index}`));
    expect(history.undoSize).toBe(UNDO_LIMIT);
    let current = graph('now');
    let restored: CanvasGraph | null = null;
    for (let step = 0; step < UNDO_LIMIT; step += 1) {
      restored = history.undo(current);
      current = restored!;
      expect(history.undoSize + history.redoSize).toBe(UNDO_LIMIT);
    }
    // the first snapshot is gone: the oldest left is the second one
    expect(restored).toEqual(graph('n1'));
    expect(history.undo(current)).toBeNull();
    expect(history.redo(current)).toEqual(graph('n2'));
  });

  it('hands out deep copies, so later edits of the canvas never reach a snapshot', () => {
    const history = createUndoHistory();
    const live = graph('a');
    history.push(live);
    live.nodes[0].content = 'changed';
    expect(history.undo(graph())!.nodes[0].content).toBeUndefined();
  });

  it('is empty after clear (a project change), and undo then does nothing', () => {
    const history = createUndoHistory();
    history.push(graph('a'));
    history.clear();
    expect(history.undo(graph('b'))).toBeNull();
    expect(history.push(graph('a'))).toBe(true);
  });

  it('rewrites a revoked preview address in both stacks and answers whether one is still held', () => {
    const history = createUndoHistory();
    const preview = 'blob:zelk://localhost/1234';
    history.push({
      nodes: [
        node('a', {
          content: preview,
          noteData: { text: preview, strokes: [], workflow: 'annotation', collapsed: false, updatedAt: 0 },
        }),
      ],
      edges: [],
    });
    history.push(graph('b'));
    history.undo(graph('c'));
    expect(history.refersTo(preview)).toBe(true);
    expect(history.refersTo('blob:zelk://localhost/12')).toBe(false);
    history.replaceMediaReference(preview, 'assets/images/a.png');
    expect(history.refersTo(preview)).toBe(false);
    expect(history.undo(graph('c'))!.nodes[0]).toMatchObject({
      content: 'assets/images/a.png',
      noteData: { text: 'assets/images/a.png' },
    });
  });
});

const task = (operationId: string, phase: string, updatedAt: number) => ({
  kind: 'image',
  phase,
  operationId,
  requestModel: 'm',
  createdAt: 1,
  updatedAt,
});

describe('restoring a graph', () => {
  it.each([
    ['pending without a task', { generationStatus: 'pending' }, 'idle'],
    [
      'processing with a finished task',
      { generationStatus: 'processing', mediaTask: task('op', 'success', 2) },
      'idle',
    ],
    ['processing with a task that is no object', { generationStatus: 'processing', mediaTask: 'x' }, 'idle'],
    [
      'processing with a running task',
      { generationStatus: 'processing', mediaTask: task('op', 'processing', 2) },
      'processing',
    ],
    ['failed', { generationStatus: 'failed' }, 'failed'],
  ])('%s reads as %s', (_case, fields, expected) => {
    const [restored] = resetStrandedGenerations([node('a', fields as Partial<CanvasNode>)]);
    expect(restored.generationStatus).toBe(expected);
  });

  it('keeps the list itself when nothing is stranded', () => {
    const nodes = [node('a', { generationStatus: 'success' })];
    expect(resetStrandedGenerations(nodes)).toBe(nodes);
  });

  it('keeps the live result of a node whose task moved on, and the snapshot for the rest', () => {
    const before = node('a', {
      x: 10,
      content: '',
      generationStatus: 'processing',
      mediaTask: task('op', 'processing', 5) as never,
      promptText: 'old prompt',
    });
    const now = node('a', {
      x: 99,
      content: 'assets/images/result.png',
      generationStatus: 'success',
      mediaTask: task('op', 'success', 9) as never,
      mediaMimeType: 'image/png',
      promptText: 'new prompt',
    });
    const untouched = node('b', { content: 'kept', mediaTask: task('b', 'success', 1) as never });
    const edges: CanvasEdge[] = [{ id: 'e', source: 'a', target: 'b', sourceHandle: 'right', targetHandle: 'left' }];
    const restored = restoreGraph(
      { nodes: [before, { ...untouched, content: 'older' }], edges },
      { nodes: [now, untouched], edges: [] },
    );
    expect(restored.nodes[0]).toMatchObject({
      x: 10,
      promptText: 'old prompt',
      content: 'assets/images/result.png',
      generationStatus: 'success',
      mediaMimeType: 'image/png',
    });
    expect(restored.nodes[1].content).toBe('older');
    expect(restored.edges).toBe(edges);
  });

  it('drops result fields the live node no longer has', () => {
    const [restored] = keepLiveGenerations(
      [node('a', { mediaMimeType: 'image/png', mediaTask: task('op', 'success', 1) as never })],
      [node('a', { mediaTask: task('op2', 'pending', 2) as never })],
    );
    expect('mediaMimeType' in restored).toBe(false);
  });
});
