// The selection, gesture and popup state as one record, kept consistent with the graph.
import { useCallback, useEffect } from 'react';
import type { CanvasEdge, CanvasNode, NoteData } from '../../canvas/model';
import {
  clearSelectionAndPopups as clearedState,
  createInteractionState,
  pruneForEdges,
  pruneForNodes,
  type CanvasInteractionState,
} from '../../canvas/interactionState';
import { DELAYS } from '../../foundation/clock';
import { useMirroredState } from '../../foundation/stateRefs';

export const NO_NOTE_CONTENT_MESSAGE = '当前节点没有可标注内容';

export interface UseCanvasInteractionArgs {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  nodesRef: { readonly current: CanvasNode[] };
  setNodesQuietly(update: (nodes: CanvasNode[]) => CanvasNode[], delay: number): void;
  pushUndoSnapshot(): void;
  showToast(message: string): void;
}

const withId = (ids: ReadonlySet<string>, id: string) => (ids.has(id) ? ids : new Set([...ids, id]));
const withoutId = (ids: ReadonlySet<string>, id: string) =>
  ids.has(id) ? new Set([...ids].filter((each) => each !== id)) : ids;

export function useCanvasInteraction(args: UseCanvasInteractionArgs) {
  const { nodes, edges, nodesRef, setNodesQuietly, pushUndoSnapshot, showToast } = args;
  const interaction = useMirroredState<CanvasInteractionState>(createInteractionState);
  const setInteraction = interaction.set;

  const updateInteraction = useCallback(
    (patch: Partial<CanvasInteractionState> | ((state: CanvasInteractionState) => CanvasInteractionState)) =>
      setInteraction((state) => (typeof patch === 'function' ? patch(state) : { ...state, ...patch })),
    [setInteraction],
  );

  const clearSelectionAndPopups = useCallback(
    (ids: string[] = []) => setInteraction((state) => clearedState(state, ids)),
    [setInteraction],
  );

  useEffect(() => setInteraction((state) => pruneForNodes(state, nodes)), [nodes, setInteraction]);
  useEffect(() => setInteraction((state) => pruneForEdges(state, edges)), [edges, setInteraction]);

  const onOpenNote = useCallback(
    (id: string) => {
      const node = nodesRef.current.find((each) => each.id === id);
      if (!node) return;
      if (typeof node.content !== 'string' || node.content.trim() === '') {
        showToast(NO_NOTE_CONTENT_MESSAGE);
        return;
      }
      pushUndoSnapshot();
      setInteraction((state) => ({
        ...state,
        selectedNodeIds: [id],
        openNoteIds: withId(state.openNoteIds, id),
        hiddenNoteControlIds: withId(state.hiddenNoteControlIds, id),
      }));
    },
    [nodesRef, showToast, pushUndoSnapshot, setInteraction],
  );

  const onCloseNote = useCallback(
    (id: string) =>
      setInteraction((state) => ({
        ...state,
        openNoteIds: withoutId(state.openNoteIds, id),
        hiddenNoteControlIds: withoutId(state.hiddenNoteControlIds, id),
      })),
    [setInteraction],
  );

  // the open note draws its own text and marks; saves, switches and undo read the mirror, so a redraw
  // of the whole canvas per key (which held up the keys after it) can wait for a pause
  const onChangeNote = useCallback(
    (id: string, note: NoteData) =>
      setNodesQuietly(
        (list) => list.map((node) => (node.id === id ? { ...node, noteData: note } : node)),
        DELAYS.typedPromptRedraw,
      ),
    [setNodesQuietly],
  );

  return {
    interaction: interaction.value,
    interactionRef: interaction.ref,
    updateInteraction,
    clearSelectionAndPopups,
    onOpenNote,
    onCloseNote,
    onChangeNote,
  };
}
