// The library's drag of an asset onto the canvas, done with the pointer rather than the web view's
// drag and drop, so it works across the library popup, the canvas and the window frame alike.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { DELAYS, now } from '../../foundation/clock';
import {
  resolveDropClientPoint,
  serializeDragPayload,
  type DragPayload,
  type DragPayloadType,
} from '../../media/drops';
import { useLatest } from '../../foundation/stateRefs';

/** The pointer must travel this far from the press (straight line) before a drag starts. */
export const LIBRARY_DRAG_START_DISTANCE = 6;

/** What the drag needs of a library asset. */
export interface LibraryDragAsset {
  id: string;
  type: DragPayloadType;
  data: string;
  name: string;
}

export interface DragPreview {
  assetId: string;
  type: DragPayloadType;
  name: string;
  x: number;
  y: number;
}

export interface TimedPoint {
  x: number;
  y: number;
  timestamp: number;
}

export interface LibraryPointerDragOptions {
  /** The canvas reading of a client point; null while there is no canvas. */
  resolveCanvasPoint(clientX: number, clientY: number): { isInsideCanvas: boolean } | null;
  /** Surfaces where a drop is not taken (the open library popup). */
  isOverBlockedSurface(element: Element | null): boolean;
  onDropPayload(payloadText: string, clientX: number, clientY: number): void;
  onDropOutside(): void;
  onSelectAsset(assetId: string): void;
}

interface DragRecord {
  assetId: string;
  payload: DragPayload;
  startX: number;
  startY: number;
  started: boolean;
}

type PressEvent = Pick<
  ReactMouseEvent<Element>,
  'button' | 'clientX' | 'clientY' | 'target' | 'currentTarget' | 'preventDefault' | 'stopPropagation'
>;

const elementAt = (x: number, y: number): Element | null =>
  typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;

/** A press on a button inside the asset card (insert, edit, delete) is that button's own. */
function pressedOwnButton(event: PressEvent): boolean {
  const target = event.target instanceof Element ? event.target : null;
  const button = target?.closest('button');
  return !!button && event.currentTarget instanceof Element && event.currentTarget.contains(button);
}

export function useLibraryPointerDrag(options: LibraryPointerDragOptions) {
  const latest = useLatest(options);
  const recordRef = useRef<DragRecord | null>(null);
  const draggingRef = useRef(false);
  const draggingPayloadRef = useRef<string | null>(null);
  const lastPointerRef = useRef<TimedPoint | null>(null);
  const lastCanvasPointerRef = useRef<TimedPoint | null>(null);
  const lastDropAtRef = useRef<number | null>(null);
  const listenersRef = useRef<{
    move: (event: PointerEvent) => void;
    up: (event: PointerEvent) => void;
    cancel: () => void;
  } | null>(null);
  const bodyStyleRef = useRef<{ userSelect: string; cursor: string } | null>(null);
  const [draggingAssetId, setDraggingAssetId] = useState<string | null>(null);
  const [dragPreview, setDragPreview] = useState<DragPreview | null>(null);

  const removeListeners = useCallback(() => {
    const listeners = listenersRef.current;
    if (!listeners) return;
    window.removeEventListener('pointermove', listeners.move, true);
    window.removeEventListener('pointerup', listeners.up, true);
    window.removeEventListener('pointercancel', listeners.cancel, true);
    listenersRef.current = null;
  }, []);

  const restoreBody = useCallback(() => {
    const saved = bodyStyleRef.current;
    if (!saved) return;
    document.body.style.userSelect = saved.userSelect;
    document.body.style.cursor = saved.cursor;
    bodyStyleRef.current = null;
  }, []);

  const cleanupPointerDrag = useCallback(() => {
    removeListeners();
    recordRef.current = null;
    draggingRef.current = false;
    draggingPayloadRef.current = null;
    lastPointerRef.current = null;
    lastCanvasPointerRef.current = null;
    setDraggingAssetId(null);
    setDragPreview(null);
    restoreBody();
  }, [removeListeners, restoreBody]);

  const rememberDragPointer = useCallback(
    (x: number, y: number) => {
      if (!draggingRef.current) return;
      if (!Number.isFinite(x) || !Number.isFinite(y) || (x <= 0 && y <= 0)) return;
      const point = { x, y, timestamp: now() };
      lastPointerRef.current = point;
      const canvasPoint = latest.current.resolveCanvasPoint(x, y);
      if (canvasPoint?.isInsideCanvas && !latest.current.isOverBlockedSurface(elementAt(x, y))) {
        lastCanvasPointerRef.current = point;
      }
    },
    [latest],
  );

  /** After a drop that took the payload some other way (a DOM drop during the drag). */
  const clearDraggingPayload = useCallback(() => {
    draggingPayloadRef.current = null;
  }, []);

  const markDropHandled = useCallback(() => {
    lastDropAtRef.current = now();
    draggingRef.current = false;
  }, []);

  const shouldIgnoreFloatingPopupOverlayClick = useCallback(() => {
    if (draggingRef.current) return true;
    const at = lastDropAtRef.current;
    return at !== null && now() - at < DELAYS.libraryDropOverlayClick;
  }, []);

  const beginDrag = useCallback((record: DragRecord) => {
    record.started = true;
    draggingRef.current = true;
    draggingPayloadRef.current = serializeDragPayload(record.payload);
    lastPointerRef.current = null;
    lastCanvasPointerRef.current = null;
    setDraggingAssetId(record.assetId);
    const { style } = document.body;
    bodyStyleRef.current ??= { userSelect: style.userSelect, cursor: style.cursor };
    style.userSelect = 'none';
    style.cursor = 'grabbing';
  }, []);

  const startPointerDrag = useCallback(
    (asset: LibraryDragAsset, event: PressEvent) => {
      if (event.button !== 0 || pressedOwnButton(event)) return;
      event.preventDefault();
      event.stopPropagation();
      cleanupPointerDrag();
      const payload: DragPayload = { type: asset.type, content: asset.data, nodeName: asset.name, assetId: asset.id };
      latest.current.onSelectAsset(asset.id);
      const record: DragRecord = {
        assetId: asset.id,
        payload,
        startX: event.clientX,
        startY: event.clientY,
        started: false,
      };
      recordRef.current = record;

      const move = (moveEvent: PointerEvent) => {
        if (recordRef.current !== record) return;
        const { clientX: x, clientY: y } = moveEvent;
        if (!record.started) {
          if (Math.hypot(x - record.startX, y - record.startY) < LIBRARY_DRAG_START_DISTANCE) return;
          beginDrag(record);
        }
        rememberDragPointer(x, y);
        setDragPreview({ assetId: record.assetId, type: payload.type, name: asset.name, x, y });
      };
      const up = (upEvent: PointerEvent) => {
        if (recordRef.current !== record) return;
        removeListeners();
        if (!record.started) {
          cleanupPointerDrag();
          return;
        }
        const { clientX: x, clientY: y } = upEvent;
        const { resolveCanvasPoint, isOverBlockedSurface } = latest.current;
        const release = isOverBlockedSurface(elementAt(x, y)) ? null : resolveCanvasPoint(x, y);
        const remembered = lastCanvasPointerRef.current;
        const point = resolveDropClientPoint({
          clientX: x,
          clientY: y,
          preferredDropPoint: release,
          rememberedDropPoint: remembered ? resolveCanvasPoint(remembered.x, remembered.y) : null,
          rememberedClientPoint: remembered,
        });
        const payloadText = serializeDragPayload(payload);
        cleanupPointerDrag();
        if (!point) {
          latest.current.onDropOutside();
          return;
        }
        markDropHandled();
        latest.current.onDropPayload(payloadText, point.x, point.y);
      };
      // a gesture the system took over drops nothing
      const cancel = () => {
        if (recordRef.current === record) cleanupPointerDrag();
      };
      listenersRef.current = { move, up, cancel };
      window.addEventListener('pointermove', move, true);
      window.addEventListener('pointerup', up, true);
      window.addEventListener('pointercancel', cancel, true);
    },
    [latest, cleanupPointerDrag, beginDrag, rememberDragPointer, removeListeners, markDropHandled],
  );

  // an unmount mid-drag must not leave window listeners or a grabbing cursor behind
  useEffect(() => cleanupPointerDrag, [cleanupPointerDrag]);

  return useMemo(
    () => ({
      draggingPayloadRef,
      draggingAssetId,
      dragPreview,
      lastCanvasPointerRef,
      startPointerDrag,
      cleanupPointerDrag,
      clearDraggingPayload,
      markDropHandled,
      rememberDragPointer,
      shouldIgnoreFloatingPopupOverlayClick,
    }),
    [
      draggingAssetId,
      dragPreview,
      startPointerDrag,
      cleanupPointerDrag,
      clearDraggingPayload,
      markDropHandled,
      rememberDragPointer,
      shouldIgnoreFloatingPopupOverlayClick,
    ],
  );
}

export type LibraryPointerDrag = ReturnType<typeof useLibraryPointerDrag>;
