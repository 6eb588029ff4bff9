// Undo and redo of the drawing: two stacks of snapshots, newest first, each bounded.
import { DOODLE_HISTORY_LIMIT } from '../media-views/interfaceUtils';

export interface DrawingHistory<T> {
  undo: readonly T[];
  redo: readonly T[];
}

export const emptyHistory = <T>(): DrawingHistory<T> => ({ undo: [], redo: [] });

const pushBounded = <T>(stack: readonly T[], entry: T) => [entry, ...stack].slice(0, DOODLE_HISTORY_LIMIT);

/** Before a change: the drawing as it was goes on the undo stack and the redo stack empties. */
export function recordSnapshot<T>(history: DrawingHistory<T>, snapshot: T): DrawingHistory<T> {
  return { undo: pushBounded(history.undo, snapshot), redo: [] };
}

/** The snapshot to show and the history after it, or null when there is nothing to go back to. */
export function stepBack<T>(history: DrawingHistory<T>, current: T): { shown: T; history: DrawingHistory<T> } | null {
  const [shown, ...rest] = history.undo;
  if (shown === undefined) return null;
  return { shown, history: { undo: rest, redo: pushBounded(history.redo, current) } };
}

export function stepForward<T>(
  history: DrawingHistory<T>,
  current: T,
): { shown: T; history: DrawingHistory<T> } | null {
  const [shown, ...rest] = history.redo;
  if (shown === undefined) return null;
  return { shown, history: { undo: pushBounded(history.undo, current), redo: rest } };
}

export type ClearPlan = 'erase-selection' | 'clear-board' | 'nothing';

/** The clear button: a selection is erased; otherwise only a drawing with content is cleared. */
export function planClear(hasSelection: boolean, hasContent: boolean): ClearPlan {
  if (hasSelection) return 'erase-selection';
  return hasContent ? 'clear-board' : 'nothing';
}
