// The batch-connect drag from the selection toolbar's handle: a preview from every selected node
// to the pointer, then edges to the card it ends on, or the connection menu where it ends.
import { useCallback, useEffect, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { clientPoint, clientToWorld, type StageClientRect, type StagePoint } from '../../canvas/geometry';
import { createEdge } from '../../canvas/factories';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { listenUntilGestureEnds } from '../../foundation/gestureListeners';
import { batchConnectRelease, batchHoverTarget, nodeIdUnder } from './batchConnect';
import type { CanvasInteractionState } from '../../canvas/interactionState';

export interface UseBatchConnectDragArgs {
  nodesRef: { readonly current: CanvasNode[] };
  edgesRef: { readonly current: CanvasEdge[] };
  panRef: { readonly current: StagePoint };
  zoomRef: { readonly current: number };
  interactionRef: { readonly current: CanvasInteractionState };
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  pushUndoSnapshot(): void;
  addEdgeIfAllowed(edges: CanvasEdge[], edge: CanvasEdge): CanvasEdge[];
  setEdgesAndPersist(edges: CanvasEdge[]): void;
  /** Ending in empty space opens the menu; the click of that release must not close it again. */
  armClickFlag(): void;
}

export function useBatchConnectDrag(args: UseBatchConnectDragArgs) {
  const argsRef = useRef(args);
  useEffect(() => {
    argsRef.current = args;
  });
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  return useCallback((event: ReactMouseEvent<HTMLElement>, stageRect: StageClientRect | null) => {
    event.preventDefault();
    event.stopPropagation();
    stopRef.current?.();
    const sourceIds = [...argsRef.current.interactionRef.current.selectedNodeIds];
    if (sourceIds.length === 0) return;

    const onMove = (move: MouseEvent) => {
      const hovered = batchHoverTarget(sourceIds, nodeIdUnder(move.target));
      argsRef.current.updateInteraction((state) => ({
        ...state,
        batchConnection: { sourceIds, endX: move.clientX, endY: move.clientY },
        batchConnectionTargetId: hovered,
      }));
    };
    const onUp = (up: MouseEvent) => {
      stopRef.current = null;
      const d = argsRef.current;
      const known = new Set(d.nodesRef.current.map((node) => node.id));
      const release = batchConnectRelease(sourceIds, nodeIdUnder(up.target), known);
      if (release.kind === 'connect') {
        d.updateInteraction((state) => ({
          ...state,
          batchConnection: null,
          batchConnectionTargetId: null,
          selectedNodeIds: [release.targetId],
        }));
        d.pushUndoSnapshot();
        const edges = sourceIds.reduce(
          (list, source) => d.addEdgeIfAllowed(list, createEdge(source, 'right', release.targetId)),
          d.edgesRef.current,
        );
        if (edges !== d.edgesRef.current) d.setEdgesAndPersist(edges);
        return;
      }
      if (release.kind === 'over-source') {
        d.updateInteraction((state) => ({ ...state, batchConnection: null, batchConnectionTargetId: null }));
        return;
      }
      const point = clientToWorld({
        client: clientPoint(up.clientX, up.clientY),
        rect: stageRect ?? { left: 0, top: 0, width: 0, height: 0 },
        pan: d.panRef.current,
        scale: d.zoomRef.current,
      }).world;
      d.armClickFlag();
      // the preview stays as the menu's pending curves until the menu closes
      d.updateInteraction((state) => ({
        ...state,
        batchConnectionTargetId: null,
        batchConnection: { sourceIds, endX: up.clientX, endY: up.clientY },
        connectMenu: {
          isOpen: true,
          x: point.x,
          y: point.y,
          source: sourceIds[0],
          sourceHandle: 'right',
          startX: point.x,
          startY: point.y,
          sourceIds,
        },
      }));
    };
    const onCancel = () => {
      stopRef.current = null;
      argsRef.current.updateInteraction((state) => ({
        ...state,
        batchConnection: null,
        batchConnectionTargetId: null,
      }));
    };
    stopRef.current = listenUntilGestureEnds({
      move: onMove,
      end: (how, ended) => (how === 'release' ? onUp(ended as MouseEvent) : onCancel()),
    });
  }, []);
}
