// The root's side of a card drag: the first position a card reports starts a session over a
// snapshot of the nodes; every later one moves the session's set, snapped to the guides. The
// session ends with the card's release, or in any case right after anything that ends a drag.
import { useCallback, useEffect, useRef } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import type { AlignmentGuides } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { CanvasInteractionState } from '../../canvas/interactionState';
import { gestureEndOf, listenToGestureEnds } from '../../foundation/gestureListeners';
import {
  NO_GUIDES,
  placeMoved,
  snappedDisplacement,
  startNodeDragSession,
  type NodeDragSession,
  type SnapContext,
} from './moveSet';

type Ref<T> = { readonly current: T };

export interface NodeDragSessionDeps {
  nodesRef: Ref<CanvasNode[]>;
  interactionRef: Ref<CanvasInteractionState>;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  alignmentGuidesRef: Ref<AlignmentGuides>;
  setAlignmentGuides(guides: AlignmentGuides): void;
  snapContext(): SnapContext;
}

export function useNodeDragSession(deps: NodeDragSessionDeps) {
  const depsRef = useRef(deps);
  useEffect(() => {
    depsRef.current = deps;
  });
  const sessionRef = useRef<NodeDragSession | null>(null);

  const onMoveEnd = useCallback(() => {
    sessionRef.current = null;
    const guides = depsRef.current.alignmentGuidesRef.current;
    if (guides.vertical !== undefined || guides.horizontal !== undefined) depsRef.current.setAlignmentGuides(NO_GUIDES);
  }, []);

  // whatever ends a gesture ends the session and its guides, after the gesture's own handlers
  useEffect(() => {
    let timer: unknown = null;
    const later = (event: Event) => {
      if (gestureEndOf(event) === null) return;
      if (timer !== null) clock().clearTimeout(timer);
      timer = clock().setTimeout(() => {
        timer = null;
        onMoveEnd();
      }, DELAYS.nodeDragSessionEnd);
    };
    // not on a press: the press that starts the next drag must not end the session its first move opens
    const stop = listenToGestureEnds(later, ['mousedown']);
    return () => {
      stop();
      if (timer !== null) clock().clearTimeout(timer);
    };
  }, [onMoveEnd]);

  const onUpdatePosition = useCallback((id: string, x: number, y: number) => {
    const d = depsRef.current;
    let session = sessionRef.current;
    if (!session || session.anchorNodeId !== id) {
      const state = d.interactionRef.current;
      session = startNodeDragSession(d.nodesRef.current, id, state.selectedNodeIds, state.editingGroupId);
      sessionRef.current = session;
      d.setAlignmentGuides(NO_GUIDES);
      if (!session) return;
    }
    const dx = x - session.anchorStartX;
    const dy = y - session.anchorStartY;
    if (dx === 0 && dy === 0) return;
    const context = d.snapContext();
    const snapped = snappedDisplacement(
      session.snapshotNodes,
      session.movingIds,
      dx,
      dy,
      d.alignmentGuidesRef.current,
      context,
    );
    if (context.snapOn) d.setAlignmentGuides(snapped.guides);
    const starts = session.startPositions;
    d.setNodes((nodes) => placeMoved(nodes, starts, snapped.dx, snapped.dy));
  }, []);

  return { onUpdatePosition, onMoveEnd };
}
