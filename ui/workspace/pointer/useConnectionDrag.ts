// A connection dragged from a card's handle: the curve follows the pointer over the whole page;
// the release connects to the card under it, drops the connection over its own card, or opens
// the connect menu where it ended. Anything that interrupts the drag drops it without change.
import { useCallback, useEffect, useRef } from 'react';
import { clientPoint, clientToStage, stageToWorld, type StageClientRect, type StagePoint } from '../../canvas/geometry';
import { createEdge } from '../../canvas/factories';
import type { CanvasEdge, EdgeHandle } from '../../canvas/model';
import type { CanvasInteractionState, PendingConnection } from '../../canvas/interactionState';
import { nodeIdUnder } from '../state/batchConnect';
import { listenUntilGestureEnds } from '../../foundation/gestureListeners';

type Ref<T> = { readonly current: T };

export interface ConnectionDragDeps {
  edgesRef: Ref<CanvasEdge[]>;
  panRef: Ref<StagePoint>;
  zoomRef: Ref<number>;
  interactionRef: Ref<CanvasInteractionState>;
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  getStageRect(): StageClientRect | null;
  pushUndoSnapshot(): void;
  addEdgeIfAllowed(edges: CanvasEdge[], edge: CanvasEdge): CanvasEdge[];
  setEdgesAndPersist(edges: CanvasEdge[]): void;
}

export function useConnectionDrag(deps: ConnectionDragDeps) {
  const depsRef = useRef(deps);
  useEffect(() => {
    depsRef.current = deps;
  });
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  const dropConnection = useCallback(() => {
    stopRef.current?.();
    depsRef.current.updateInteraction((state) =>
      state.pendingConnection || state.connectionTargetId
        ? { ...state, pendingConnection: null, connectionTargetId: null }
        : state,
    );
  }, []);

  const worldAt = useCallback((clientX: number, clientY: number) => {
    const d = depsRef.current;
    const rect = d.getStageRect() ?? { left: 0, top: 0, width: 0, height: 0 };
    return stageToWorld(clientToStage(clientPoint(clientX, clientY), rect), d.panRef.current, d.zoomRef.current);
  }, []);

  /** Ends the drag over `targetId` (null: empty canvas at the pointer). */
  const finish = useCallback(
    (pending: PendingConnection, targetId: string | null, clientX: number, clientY: number) => {
      stopRef.current?.();
      const d = depsRef.current;
      if (targetId === pending.source) {
        dropConnection();
        return;
      }
      if (targetId !== null) {
        dropConnection();
        const edges = d.edgesRef.current;
        const next = d.addEdgeIfAllowed(edges, createEdge(pending.source, pending.sourceHandle, targetId));
        if (next === edges) return;
        // the edge is its own undo step; without it, undo would also take back the step before
        d.pushUndoSnapshot();
        d.setEdgesAndPersist(next);
        return;
      }
      const end = worldAt(clientX, clientY);
      d.updateInteraction((state) => ({
        ...state,
        pendingConnection: null,
        connectionTargetId: null,
        connectMenu: {
          isOpen: true,
          source: pending.source,
          sourceHandle: pending.sourceHandle,
          x: end.x,
          y: end.y,
          startX: pending.startX,
          startY: pending.startY,
        },
      }));
    },
    [dropConnection, worldAt],
  );

  const onConnectStart = useCallback(
    (id: string, side: EdgeHandle, x: number, y: number) => {
      stopRef.current?.();
      const pending: PendingConnection = { source: id, sourceHandle: side, startX: x, startY: y, endX: x, endY: y };
      depsRef.current.updateInteraction((state) => ({
        ...state,
        connectMenu: null,
        pendingConnection: pending,
        connectionTargetId: null,
      }));

      const onMove = (move: MouseEvent) => {
        const end = worldAt(move.clientX, move.clientY);
        const hovered = nodeIdUnder(move.target);
        depsRef.current.updateInteraction((state) =>
          state.pendingConnection
            ? {
                ...state,
                pendingConnection: { ...state.pendingConnection, endX: end.x, endY: end.y },
                connectionTargetId: hovered !== null && hovered !== id ? hovered : null,
              }
            : state,
        );
      };
      stopRef.current = listenUntilGestureEnds({
        move: onMove,
        end: (how, event) => {
          const up = event as PointerEvent;
          // the release of a pen or a finger drops the connection; a mouse release connects
          const byMouse = up.type === 'mouseup' || up.pointerType === 'mouse';
          if (how === 'release' && byMouse && up.button === 0)
            finish(pending, nodeIdUnder(up.target), up.clientX, up.clientY);
          else dropConnection();
        },
      });
      const stop = stopRef.current;
      stopRef.current = () => {
        stop();
        stopRef.current = null;
      };
    },
    [dropConnection, finish, worldAt],
  );

  /** A release on a handle: the document's capture normally ended the drag already. */
  const onConnectEnd = useCallback(
    (id: string) => {
      const pending = depsRef.current.interactionRef.current.pendingConnection;
      if (pending) finish(pending, id, 0, 0);
    },
    [finish],
  );

  return { onConnectStart, onConnectEnd, dropConnection };
}
