// Whole-graph undo: at most 50 deep copies of {nodes, edges}. History items, model preferences and
// the view are not part of it. No React here; the root wraps it in useUndo.
import { graphText, keepLiveGenerations, type CanvasGraph } from './graphRules';

export const UNDO_LIMIT = 50;

export interface UndoHistory {
  /**
   * Records the graph before a change. It becomes a step once the canvas is seen to differ from it
   * (at the next push, undo or redo); until then the redo list stays, so a click that changes
   * nothing costs neither an undo step nor the redo list.
   */
  push(graph: CanvasGraph): boolean;
  /** The graph to show instead of `current`, or null when there is nothing to undo. */
  undo(current: CanvasGraph): CanvasGraph | null;
  redo(current: CanvasGraph): CanvasGraph | null;
  clear(): void;
  /** Rewrites every string equal to `from` in both stacks (a preview address replaced by the stored one). */
  replaceMediaReference(from: string, to: string): void;
  /** Whether any snapshot still holds the address (then it must not be revoked). */
  refersTo(url: string): boolean;
  readonly undoSize: number;
  readonly redoSize: number;
}

const copyOf = (graph: CanvasGraph, text = graphText(graph.nodes, graph.edges)): CanvasGraph =>
  JSON.parse(text) as CanvasGraph;

function replaceStrings(value: unknown, from: string, to: string): unknown {
  if (value === from) return to;
  if (Array.isArray(value)) {
    let changed = false;
    const next = value.map((item) => {
      const replaced = replaceStrings(item, from, to);
      if (replaced !== item) changed = true;
      return replaced;
    });
    return changed ? next : value;
  }
  if (typeof value === 'object' && value !== null) {
    let changed = false;
    const next: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      const replaced = replaceStrings(item, from, to);
      if (replaced !== item) changed = true;
      next[key] = replaced;
    }
    return changed ? next : value;
  }
  return value;
}

function containsString(value: unknown, wanted: string): boolean {
  if (value === wanted) return true;
  if (Array.isArray(value)) return value.some((item) => containsString(item, wanted));
  if (typeof value === 'object' && value !== null)
    return Object.values(value).some((item) => containsString(item, wanted));
  return false;
}

interface Snapshot {
  graph: CanvasGraph;
  text: string;
}

/** Whether undoing back to `before` would change what `current` shows (a live result alone does not). */
const differs = (before: Snapshot, current: CanvasGraph, currentText: string) =>
  before.text !== currentText &&
  graphText(keepLiveGenerations(before.graph.nodes, current.nodes), before.graph.edges) !== currentText;

export function createUndoHistory(limit = UNDO_LIMIT): UndoHistory {
  let undoStack: Snapshot[] = [];
  let redoStack: Snapshot[] = [];
  // the graph recorded before a change that has not been seen yet
  let pending: Snapshot | null = null;

  const keepWithinLimit = () => {
    while (undoStack.length + (pending ? 1 : 0) > limit) undoStack.shift();
  };
  /** Turns the pending graph into a step when the canvas moved on from it, or drops it when not. */
  const settle = (current: CanvasGraph, currentText: string) => {
    if (!pending) return;
    if (differs(pending, current, currentText)) {
      undoStack.push(pending);
      // in place: a step under way holds the stacks
      redoStack.length = 0;
    }
    pending = null;
  };

  const step = (from: Snapshot[], to: Snapshot[], current: CanvasGraph): CanvasGraph | null => {
    const currentText = graphText(current.nodes, current.edges);
    settle(current, currentText);
    const snapshot = from.pop();
    if (!snapshot) return null;
    to.push({ graph: copyOf(current, currentText), text: currentText });
    return copyOf(snapshot.graph, snapshot.text);
  };
  const rewrite = (snapshot: Snapshot, from: string, to: string): Snapshot => {
    const graph = replaceStrings(snapshot.graph, from, to) as CanvasGraph;
    return graph === snapshot.graph ? snapshot : { graph, text: graphText(graph.nodes, graph.edges) };
  };

  return {
    push(graph) {
      const text = graphText(graph.nodes, graph.edges);
      if (pending?.text === text) return false;
      settle(graph, text);
      if (undoStack.at(-1)?.text === text) return false;
      pending = { graph: copyOf(graph, text), text };
      keepWithinLimit();
      return true;
    },
    undo: (current) => step(undoStack, redoStack, current),
    redo: (current) => step(redoStack, undoStack, current),
    clear() {
      undoStack = [];
      redoStack = [];
      pending = null;
    },
    replaceMediaReference(from, to) {
      if (!from || from === to) return;
      undoStack = undoStack.map((snapshot) => rewrite(snapshot, from, to));
      redoStack = redoStack.map((snapshot) => rewrite(snapshot, from, to));
      if (pending) pending = rewrite(pending, from, to);
    },
    refersTo: (url) =>
      !!url &&
      [...undoStack, ...redoStack, ...(pending ? [pending] : [])].some((snapshot) =>
        containsString(snapshot.graph, url),
      ),
    get undoSize() {
      return undoStack.length + (pending ? 1 : 0);
    },
    get redoSize() {
      return redoStack.length;
    },
  };
}
