import { afterEach, describe, expect, it } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { createUndoHistory } from '../state/undoHistory';
import { beginSetDrag } from './setDrag';

// three nodes of mixed types added one by one, each add an undo step as the guarded insert makes it
const added: CanvasNode[] = [
  { id: 'audio', type: 'audio', x: 0, y: 0, width: 320, height: 144, audioTracks: [] },
  { id: 'video', type: 'video', x: 400, y: 0, videoDuration: 5 },
  { id: 'image', type: 'image', x: 800, y: 0, content: 'assets/images/a.png' },
];

function workspace() {
  const history = createUndoHistory();
  let nodes: CanvasNode[] = [];
  for (const node of added) {
    history.push({ nodes, edges: [] });
    nodes = [...nodes, node];
  }
  const drag = (moves: Array<[number, number]>) => {
    const stop = beginSetDrag(
      {
        getNodes: () => nodes,
        setNodes: (update) => void (nodes = update(nodes)),
        snapContext: () => ({ zoom: 1, snapOn: false, getNodeWidth: () => 320, getNodeHeight: () => 180 }),
        setAlignmentGuides: () => undefined,
        pushUndoSnapshot: () => void history.push({ nodes, edges: [] }),
        onMovedBeyondClick: () => undefined,
      },
      { clientX: 100, clientY: 100 },
      new Set(added.map((node) => node.id)),
    );
    for (const [x, y] of moves) document.dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y }));
    const [x, y] = moves.at(-1) ?? [100, 100];
    document.dispatchEvent(new MouseEvent('mouseup', { clientX: x, clientY: y }));
    return stop;
  };
  return { history, drag, nodes: () => nodes };
}

afterEach(() => document.body.replaceChildren());

describe('the undo step of a set drag', () => {
  it('holds all the nodes where they were, so undo puts every one back and removes none', () => {
    const { history, drag, nodes } = workspace();
    const sizeBefore = history.undoSize;
    drag([
      [110, 105],
      [260, 190],
    ]);
    expect(nodes().map((node) => [node.id, node.x, node.y])).toEqual([
      ['audio', 160, 90],
      ['video', 560, 90],
      ['image', 960, 90],
    ]);
    expect(history.undoSize).toBe(sizeBefore + 1);
    const undone = history.undo({ nodes: nodes(), edges: [] })!;
    expect(undone.nodes).toEqual(added);
  });

  it('is not taken by a press and release that moved nothing', () => {
    const { history, drag } = workspace();
    const sizeBefore = history.undoSize;
    drag([[100, 100]]);
    expect(history.undoSize).toBe(sizeBefore);
  });
});
