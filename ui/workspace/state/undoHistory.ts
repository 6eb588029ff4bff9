// Whole-graph undo: at most 50 deep copies of {nodes, edges}. History items, model preferences and
// the view are not part of it. No React here; the root wraps it in useUndo.
import { graphText, type CanvasGraph } from './graphRules';

export const UNDO_LIMIT = 50;

export interface UndoHistory {
  /** Records the graph before a change; a graph equal to the last one recorded or restored is skipped. */
  push(graph: CanvasGraph): boolean;
  /** The graph to show instead of `current`, or null when there is nothing to undo. */
  undo(current: CanvasGraph): CanvasGraph | null;
  redo(current: CanvasGraph): CanvasGraph | null;
  /** Tells the history what the canvas shows after a restore, so an unchanged graph is not pushed again. */
  noteRestored(graph: CanvasGraph): void;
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

export function createUndoHistory(limit = UNDO_LIMIT): UndoHistory {
  let undoStack: CanvasGraph[] = [];
  let redoStack: CanvasGraph[] = [];
  let lastText: string | null = null;

  const step = (from: CanvasGraph[], to: CanvasGraph[], current: CanvasGraph): CanvasGraph | null => {
    const snapshot = from.pop();
    if (!snapshot) return null;
    to.push(copyOf(current));
    lastText = graphText(snapshot.nodes, snapshot.edges);
    return copyOf(snapshot, lastText);
  };

  return {
    push(graph) {
      const text = graphText(graph.nodes, graph.edges);
      if (text === lastText) return false;
      undoStack.push(copyOf(graph, text));
      if (undoStack.length > limit) undoStack.shift();
      redoStack = [];
      lastText = text;
      return true;
    },
    undo: (current) => step(undoStack, redoStack, current),
    redo: (current) => step(redoStack, undoStack, current),
    noteRestored(graph) {
      lastText = graphText(graph.nodes, graph.edges);
    },
    clear() {
      undoStack = [];
      redoStack = [];
      lastText = null;
    },
    replaceMediaReference(from, to) {
      if (!from || from === to) return;
      undoStack = undoStack.map((graph) => replaceStrings(graph, from, to) as CanvasGraph);
      redoStack = redoStack.map((graph) => replaceStrings(graph, from, to) as CanvasGraph);
      if (lastText?.includes(from)) lastText = null;
    },
    refersTo: (url) => !!url && [...undoStack, ...redoStack].some((graph) => containsString(graph, url)),
    get undoSize() {
      return undoStack.length;
    },
    get redoSize() {
      return redoStack.length;
    },
  };
}
