// The workbench's view gestures: a primary-button drag pans, the wheel pans or (with Ctrl) zooms
// about the pointer, a pinch zooms about its centre. The view rules are in workbenchView.
import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import type { PinchGesture } from './MediaWorkbenchPortal';
import type { MediaWorkbench } from './useMediaWorkbench';
import { gestureView, wheelView, type WorkbenchView } from './workbenchView';

/** A primary-button drag pans by the pointer's movement, applied once per animation frame. */
function usePanDrag(workbench: MediaWorkbench) {
  const drag = useRef<{ pointerId: number; x: number; y: number; pan: WorkbenchView['pan'] } | null>(null);
  const pending = useRef<WorkbenchView['pan'] | null>(null);
  const frame = useRef<number | null>(null);
  const { setView } = workbench;

  const end = useCallback(() => {
    drag.current = null;
  }, []);
  useEffect(() => {
    window.addEventListener('blur', end);
    return () => {
      window.removeEventListener('blur', end);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, [end]);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const target = event.target as Element;
    if (target.closest(`[${DATA_ATTRIBUTES.mediaControl}], button, input, textarea, [contenteditable="true"]`)) return;
    if (workbench.cropOn || workbench.layers.drawing.isDrawMode) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, pan: workbench.view.pan };
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    pending.current = { x: current.pan.x + event.clientX - current.x, y: current.pan.y + event.clientY - current.y };
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const pan = pending.current;
      if (pan) setView((view) => ({ ...view, pan }));
    });
  };
  return { onPointerDown, onPointerMove, onPointerUp: end, onPointerCancel: end, onLostPointerCapture: end };
}

export function useWorkbenchGestures(workbench: MediaWorkbench, overlayRef: RefObject<HTMLDivElement | null>) {
  const pan = usePanDrag(workbench);
  const pinchStart = useRef(1);
  const { setView } = workbench;

  const centreOffset = useCallback(
    (clientX?: number, clientY?: number) => {
      const box = overlayRef.current?.getBoundingClientRect();
      const centre = box
        ? { x: box.left + box.width / 2, y: box.top + box.height / 2 }
        : { x: window.innerWidth / 2, y: window.innerHeight / 2 };
      return { x: (clientX ?? centre.x) - centre.x, y: (clientY ?? centre.y) - centre.y };
    },
    [overlayRef],
  );
  const onWheel = useCallback(
    (event: WheelEvent) => {
      const point = centreOffset(event.clientX, event.clientY);
      const input = {
        deltaX: event.deltaX,
        deltaY: event.deltaY,
        deltaMode: event.deltaMode,
        zoomKey: event.ctrlKey || event.metaKey,
      };
      setView((view) => wheelView(view, input, point));
    },
    [centreOffset, setView],
  );
  const onPinch = useCallback(
    (gesture: PinchGesture) => {
      setView((view) => {
        if (gesture.phase === 'start') {
          pinchStart.current = view.zoom;
          return view;
        }
        return gestureView(view, pinchStart.current, gesture.scale, centreOffset(gesture.clientX, gesture.clientY));
      });
    },
    [centreOffset, setView],
  );
  return { pan, onWheel, onPinch };
}
