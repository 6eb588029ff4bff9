// Undo and redo over the root's graph; restores go onto the canvas without the immediate edge save.
import { useCallback, useState } from 'react';
import { restoreGraph } from './graphRules';
import { createUndoHistory } from './undoHistory';
import type { WorkspaceDocument } from './useWorkspaceDocument';

export function useUndo({ refs, set }: Pick<WorkspaceDocument, 'refs' | 'set'>) {
  const [history] = useState(createUndoHistory);
  const { nodes: nodesRef, edges: edgesRef } = refs;
  const { nodes: setNodes, edges: setEdges } = set;
  const current = useCallback(() => ({ nodes: nodesRef.current, edges: edgesRef.current }), [nodesRef, edgesRef]);

  const pushUndoSnapshot = useCallback(() => void history.push(current()), [history, current]);

  const restore = useCallback(
    (direction: 'undo' | 'redo') => {
      const now = current();
      const snapshot = direction === 'undo' ? history.undo(now) : history.redo(now);
      if (!snapshot) return false;
      const restored = restoreGraph(snapshot, now);
      setNodes(restored.nodes);
      setEdges(restored.edges);
      return true;
    },
    [history, current, setNodes, setEdges],
  );
  const undo = useCallback(() => restore('undo'), [restore]);
  const redo = useCallback(() => restore('redo'), [restore]);
  const clearUndoHistory = useCallback(() => history.clear(), [history]);

  return { undoHistory: history, pushUndoSnapshot, undo, redo, clearUndoHistory };
}
