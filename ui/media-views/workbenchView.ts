// Zoom and pan of the media workbench as plain functions: the point under the pointer stays put.

export interface WorkbenchView {
  zoom: number;
  /** Screen pixels. */
  pan: { x: number; y: number };
}

export const WORKBENCH_ZOOM = { min: 0.2, max: 5 } as const;
export const INITIAL_WORKBENCH_VIEW: WorkbenchView = Object.freeze({ zoom: 1, pan: Object.freeze({ x: 0, y: 0 }) });
/** Zoom factor per wheel pixel with Ctrl held (a touchpad pinch arrives this way here). */
const WHEEL_ZOOM_RATE = 0.006;
/** Wheel deltas in lines are about this many pixels. */
const WHEEL_LINE_PIXELS = 16;
const DOM_DELTA_LINE = 1;
/** A platform gesture never scales below this. */
const MIN_GESTURE_SCALE = 0.05;

export const clampWorkbenchZoom = (zoom: number) =>
  Math.min(WORKBENCH_ZOOM.max, Math.max(WORKBENCH_ZOOM.min, Number.isFinite(zoom) ? zoom : 1));

/** `point` is relative to the overlay's centre. */
export function zoomAtPoint(view: WorkbenchView, nextZoom: number, point: { x: number; y: number }): WorkbenchView {
  const zoom = clampWorkbenchZoom(nextZoom);
  const factor = zoom / view.zoom;
  return {
    zoom,
    pan: { x: point.x - (point.x - view.pan.x) * factor, y: point.y - (point.y - view.pan.y) * factor },
  };
}

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  deltaMode: number;
  zoomKey: boolean;
}

export function wheelView(view: WorkbenchView, wheel: WheelInput, point: { x: number; y: number }): WorkbenchView {
  if (wheel.zoomKey) return zoomAtPoint(view, view.zoom * Math.exp(-wheel.deltaY * WHEEL_ZOOM_RATE), point);
  const scale = wheel.deltaMode === DOM_DELTA_LINE ? WHEEL_LINE_PIXELS : 1;
  return { zoom: view.zoom, pan: { x: view.pan.x - wheel.deltaX * scale, y: view.pan.y - wheel.deltaY * scale } };
}

/** During a pinch the zoom is the zoom at its start times the gesture's scale. */
export function gestureView(
  view: WorkbenchView,
  startZoom: number,
  scale: number,
  point: { x: number; y: number },
): WorkbenchView {
  return zoomAtPoint(view, startZoom * Math.max(MIN_GESTURE_SCALE, scale), point);
}
