// The root's undo and redo, driven as the canvas drives them (a snapshot pushed before each edit,
// then the edit set on the document), against a plain list of the graphs the user has seen.
import { act, renderHook } from '@testing-library/react';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { copySelection, planPaste } from '../../canvas/graph/clipboard';
import { addEdgeIfAllowed } from '../../canvas/graph/connect';
import { planDeleteSelection } from '../../canvas/graph/deletion';
import { groupNodes } from '../../canvas/graph/grouping';
import type { CanvasEdge, CanvasNode, CanvasNodeKind, MediaTask } from '../../canvas/model';
import { graphText, type CanvasGraph } from './graphRules';
import { useUndo } from './useUndo';
import { useWorkspaceDocument } from './useWorkspaceDocument';

type Command =
  | { kind: 'add'; type: CanvasNodeKind }
  | { kind: 'delete'; pick: number }
  | { kind: 'move'; picks: number[]; dx: number }
  | { kind: 'group'; picks: number[] }
  | { kind: 'connect'; from: number; to: number }
  | { kind: 'paste'; picks: number[] }
  | { kind: 'click' }
  | { kind: 'result'; pick: number }
  | { kind: 'undo' }
  | { kind: 'redo' };

const pick = fc.nat(20);
const picks = fc.array(pick, { minLength: 1, maxLength: 3 });
const command: fc.Arbitrary<Command> = fc.oneof(
  fc.record({
    kind: fc.constant('add' as const),
    type: fc.constantFrom<CanvasNodeKind>('text', 'image', 'video', 'audio'),
  }),
  fc.record({ kind: fc.constant('delete' as const), pick }),
  fc.record({ kind: fc.constant('move' as const), picks, dx: fc.integer({ min: 1, max: 300 }) }),
  fc.record({ kind: fc.constant('group' as const), picks }),
  fc.record({ kind: fc.constant('connect' as const), from: pick, to: pick }),
  fc.record({ kind: fc.constant('paste' as const), picks }),
  fc.constant({ kind: 'click' as const }),
  fc.record({ kind: fc.constant('result' as const), pick }),
  fc.constant({ kind: 'undo' as const }),
  fc.constant({ kind: 'redo' as const }),
);

const copy = (graph: CanvasGraph): CanvasGraph => JSON.parse(graphText(graph.nodes, graph.edges)) as CanvasGraph;
const idsAt = (nodes: readonly CanvasNode[], indices: readonly number[]) =>
  nodes.length === 0 ? [] : [...new Set(indices.map((index) => nodes[index % nodes.length].id))];

/** The graph the edit leaves; the same object when the edit changes nothing. */
function edit(graph: CanvasGraph, command: Command, serial: number): CanvasGraph {
  const { nodes, edges } = graph;
  switch (command.kind) {
    case 'add':
      return { nodes: [...nodes, { id: `n${serial}`, type: command.type, x: serial * 10, y: 0 }], edges };
    case 'delete': {
      const plan = planDeleteSelection(nodes, edges, idsAt(nodes, [command.pick]), new Set());
      return plan ? { nodes: plan.nodes, edges: plan.edges } : graph;
    }
    case 'move': {
      const moved = new Set(idsAt(nodes, command.picks));
      if (moved.size === 0) return graph;
      return { nodes: nodes.map((node) => (moved.has(node.id) ? { ...node, x: node.x + command.dx } : node)), edges };
    }
    case 'group':
      return { nodes: groupNodes(nodes, idsAt(nodes, command.picks), `g${serial}`), edges };
    case 'connect': {
      const [source] = idsAt(nodes, [command.from]);
      const [target] = idsAt(nodes, [command.to]);
      if (!source || !target) return graph;
      const edge: CanvasEdge = { id: `e${serial}`, source, target, sourceHandle: 'right', targetHandle: 'left' };
      const added = addEdgeIfAllowed(nodes, edges, edge);
      return added.edges === edges ? graph : { nodes, edges: added.edges };
    }
    case 'paste': {
      const clipboard = copySelection(nodes, edges, idsAt(nodes, command.picks), { projectId: 'p', accountScope: '' });
      if (!clipboard) return graph;
      const size = () => 100;
      const batch = planPaste(clipboard, { pointer: null, zoom: 1, getNodeWidth: size, getNodeHeight: size });
      return { nodes: [...nodes, ...batch.nodes], edges: [...edges, ...(batch.edges ?? [])] };
    }
    case 'result': {
      const [id] = idsAt(nodes, [command.pick]);
      if (!id) return graph;
      const mediaTask: MediaTask = {
        kind: 'image',
        phase: 'success',
        operationId: `op${serial}`,
        requestModel: 'm',
        createdAt: serial,
        updatedAt: serial,
      };
      return {
        nodes: nodes.map((node) =>
          node.id === id
            ? { ...node, content: `assets/images/r${serial}.png`, generationStatus: 'success', mediaTask }
            : node,
        ),
        edges,
      };
    }
    default:
      return graph;
  }
}

/** A result that came in after a graph was seen stays when that graph comes back. */
function withLiveResults(target: CanvasGraph, current: CanvasGraph): CanvasGraph {
  const live = new Map(current.nodes.map((node) => [node.id, node]));
  const nodes = target.nodes.map((node) => {
    const now = live.get(node.id);
    if (!now || JSON.stringify(now.mediaTask) === JSON.stringify(node.mediaTask)) return node;
    return { ...node, content: now.content, generationStatus: now.generationStatus, mediaTask: now.mediaTask };
  });
  return copy({ nodes, edges: target.edges });
}

function mountHistory() {
  return renderHook(() => {
    const document = useWorkspaceDocument([]);
    return { document, undo: useUndo(document) };
  });
}

function runAgainstReference(commands: readonly Command[]) {
  const hook = mountHistory();
  const shown = (): CanvasGraph => {
    const { refs } = hook.result.current.document;
    return copy({ nodes: refs.nodes.current, edges: refs.edges.current });
  };
  // what the user saw after each step, and which of them is on the canvas
  const seen: CanvasGraph[] = [shown()];
  let at = 0;
  try {
    commands.forEach((command, serial) => {
      const before = shown();
      if (command.kind === 'undo' || command.kind === 'redo') {
        const possible = command.kind === 'undo' ? at > 0 : at < seen.length - 1;
        let done = false;
        act(() => {
          done = command.kind === 'undo' ? hook.result.current.undo.undo() : hook.result.current.undo.redo();
        });
        expect(done, `${command.kind} at step ${serial}`).toBe(possible);
        if (possible) {
          at += command.kind === 'undo' ? -1 : 1;
          seen[at] = withLiveResults(seen[at], before);
        }
        if (command.kind === 'undo' && possible) {
          // nothing goes that the undone step did not bring
          const ids = shown().nodes.map((node) => node.id);
          for (const node of seen[at].nodes) expect(ids, `node ${node.id} after undo ${serial}`).toContain(node.id);
        }
      } else {
        const next = edit(before, command, serial);
        act(() => {
          const { document, undo } = hook.result.current;
          if (command.kind !== 'result') undo.pushUndoSnapshot();
          document.set.nodes(next.nodes);
          document.set.edges(next.edges);
        });
        if (command.kind === 'result') seen[at] = copy(next);
        else if (graphText(next.nodes, next.edges) !== graphText(before.nodes, before.edges)) {
          seen.splice(at + 1, seen.length, copy(next));
          at += 1;
        }
      }
      expect(shown(), `the canvas after step ${serial} (${command.kind})`).toEqual(seen[at]);
    });
  } finally {
    hook.unmount();
  }
}

describe('the workspace history', () => {
  it('after any mix of edits, undos and redos shows the graph the user saw before each undone step', () => {
    const afterRedoDrag: Command[] = [
      { kind: 'add', type: 'text' },
      { kind: 'add', type: 'text' },
      { kind: 'undo' },
      { kind: 'redo' },
      { kind: 'move', picks: [0, 1], dx: 120 },
      { kind: 'undo' },
    ];
    const afterUndoEdit: Command[] = [
      { kind: 'add', type: 'audio' },
      { kind: 'add', type: 'image' },
      { kind: 'undo' },
      { kind: 'group', picks: [0, 1] },
      { kind: 'move', picks: [0], dx: 40 },
      { kind: 'undo' },
      { kind: 'undo' },
    ];
    fc.assert(
      fc.property(fc.array(command, { maxLength: 40 }), (commands) => runAgainstReference(commands)),
      { numRuns: 150, examples: [[afterRedoDrag], [afterUndoEdit]] },
    );
  });

  it('keeps the redo list across a click that changes nothing, and drops it on the next edit', () => {
    runAgainstReference([
      { kind: 'add', type: 'image' },
      { kind: 'add', type: 'video' },
      { kind: 'undo' },
      { kind: 'click' },
      { kind: 'click' },
      { kind: 'redo' },
      { kind: 'undo' },
      { kind: 'move', picks: [0], dx: 10 },
      { kind: 'redo' },
      { kind: 'undo' },
    ]);
  });
});
