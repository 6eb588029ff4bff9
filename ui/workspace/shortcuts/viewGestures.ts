// Wheel, pinch, key zoom and the assistant panel's width drag as plain rules over numbers.
import { stagePoint, type StagePoint, type StageSize } from '../../canvas/geometry/space';
import { MAX_INTERACTIVE_ZOOM, MIN_INTERACTIVE_ZOOM, zoomAboutPoint } from '../../canvas/geometry/viewport';

/** Pixels per wheel line when the wheel reports lines (Firefox-style mice). */
export const WHEEL_LINE_PIXELS = 16;
/** A pinch never shrinks below this share of its start in one step. */
export const MIN_PINCH_SCALE = 0.05;
export const ASSISTANT_MIN_WIDTH = 280;
export const ASSISTANT_MAX_WIDTH = 800;

const clampZoom = (zoom: number) => Math.min(Math.max(zoom, MIN_INTERACTIVE_ZOOM), MAX_INTERACTIVE_ZOOM);

export interface WheelDeltas {
  deltaX: number;
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
}

/** Wheel deltas in pixels; a page is the stage's height (or width, across). */
export function wheelDeltaPixels(event: WheelDeltas, stage: StageSize): { x: number; y: number } {
  const finite = (value: number) => (Number.isFinite(value) ? value : 0);
  if (event.deltaMode === 1) {
    return { x: finite(event.deltaX) * WHEEL_LINE_PIXELS, y: finite(event.deltaY) * WHEEL_LINE_PIXELS };
  }
  if (event.deltaMode === 2) return { x: finite(event.deltaX) * stage.width, y: finite(event.deltaY) * stage.height };
  return { x: finite(event.deltaX), y: finite(event.deltaY) };
}

/** Key zoom: × factor within the interactive range, the world point at the stage centre kept. */
export function zoomAboutStageCenter(zoom: number, pan: StagePoint, stage: StageSize, factor: number) {
  const next = clampZoom(zoom * factor);
  return { zoom: next, pan: zoomAboutPoint(zoom, pan, stagePoint(stage.width / 2, stage.height / 2), next) };
}

export interface PinchStart {
  zoom: number;
  pan: StagePoint;
}

/** Zoom and pan for a pinch of `scale` since its start, the gesture's point kept fixed. */
export function pinchView(start: PinchStart, scale: number | undefined, point: StagePoint) {
  const usable = typeof scale === 'number' && Number.isFinite(scale) && scale !== 0 ? scale : 1;
  const zoom = clampZoom(start.zoom * Math.max(MIN_PINCH_SCALE, usable));
  return { zoom, pan: zoomAboutPoint(start.zoom, start.pan, point, zoom) };
}

/** The panel grows as its left edge is dragged left. */
export function assistantWidthFromDrag(startWidth: number, pressX: number, pointerX: number): number {
  return Math.min(Math.max(startWidth + (pressX - pointerX), ASSISTANT_MIN_WIDTH), ASSISTANT_MAX_WIDTH);
}

export type StageWheelOutcome =
  | { kind: 'scrollList' }
  | { kind: 'none' }
  | { kind: 'zoom'; deltaY: number; mouse: StagePoint }
  | { kind: 'pan'; dx: number; dy: number };

/**
 * What a wheel event over the stage does. Everything but a scrolling list prevents the page's
 * default; on Linux a touchpad pinch arrives here as Ctrl + wheel.
 */
export function resolveStageWheel(
  event: WheelDeltas & { ctrlKey: boolean; metaKey: boolean },
  options: { insideScrollingList: boolean; pinchActive: boolean; mouse: StagePoint; stage: StageSize },
): StageWheelOutcome {
  if (options.insideScrollingList) return { kind: 'scrollList' };
  if (options.pinchActive) return { kind: 'none' };
  const delta = wheelDeltaPixels(event, options.stage);
  if (event.ctrlKey || event.metaKey) return { kind: 'zoom', deltaY: delta.y, mouse: options.mouse };
  return { kind: 'pan', dx: -delta.x, dy: -delta.y };
}
