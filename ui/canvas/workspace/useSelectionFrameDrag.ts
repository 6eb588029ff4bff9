// Dragging the frame of a marquee-selected set: every member follows the pointer, snapped to the
// alignment guides while snapping is on. Takes no undo snapshot, like the frame's own drag.
import { useCallback, useEffect, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { snapThresholds, snapToAlignmentGuides, type AlignmentGuides } from '../geometry';
import type { CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import type { CanvasInteractionState } from './interactionState';

/** A drag longer than this (|dx| + |dy| in pixels) is a move, so the click that ends it selects nothing. */
export const FRAME_DRAG_CLICK_DISTANCE = 5;

export interface UseSelectionFrameDragArgs {
  nodesRef: { readonly current: CanvasNode[] };
  zoomRef: { readonly current: number };
  interactionRef: { readonly current: CanvasInteractionState };
  alignmentSnapRef: { readonly current: boolean };
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setAlignmentGuides(guides: AlignmentGuides): void;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  /** Tells the stage to ignore the click that ends a real move. */
  onMoved?(): void;
}

const NO_GUIDES: AlignmentGuides = {};

export function useSelectionFrameDrag(args: UseSelectionFrameDragArgs) {
  const argsRef = useRef(args);
  useEffect(() => {
    argsRef.current = args;
  });
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  return useCallback((event: ReactMouseEvent<HTMLElement>) => {
    stopRef.current?.();
    const d = argsRef.current;
    const memberIds = new Set(d.interactionRef.current.boxSelectedNodeIds);
    const startNodes = d.nodesRef.current;
    const starts = new Map(startNodes.filter((node) => memberIds.has(node.id)).map((node) => [node.id, node]));
    if (starts.size === 0) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let guides: AlignmentGuides = NO_GUIDES;

    const onMove = (move: MouseEvent) => {
      const current = argsRef.current;
      const zoom = current.zoomRef.current > 0 ? current.zoomRef.current : 1;
      let dx = (move.clientX - startX) / zoom;
      let dy = (move.clientY - startY) / zoom;
      if (current.alignmentSnapRef.current) {
        const { threshold, releaseThreshold } = snapThresholds(zoom);
        const snapped = snapToAlignmentGuides({
          nodes: startNodes,
          movingIds: memberIds,
          dx,
          dy,
          threshold,
          releaseThreshold,
          lockedGuides: guides,
          getNodeWidth: current.getNodeWidth,
          getNodeHeight: current.getNodeHeight,
        });
        dx = snapped.dx;
        dy = snapped.dy;
        guides = snapped.guides;
        current.setAlignmentGuides(guides);
      }
      current.setNodes((nodes) =>
        nodes.map((node) => {
          const start = starts.get(node.id);
          return start ? { ...node, x: start.x + dx, y: start.y + dy } : node;
        }),
      );
    };
    const onUp = (up: MouseEvent) => {
      stop();
      argsRef.current.setAlignmentGuides(NO_GUIDES);
      if (Math.abs(up.clientX - startX) + Math.abs(up.clientY - startY) > FRAME_DRAG_CLICK_DISTANCE) {
        argsRef.current.onMoved?.();
      }
    };
    const stop = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      stopRef.current = null;
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    stopRef.current = stop;
  }, []);
}
