import type { CanvasSize } from '../canvas/records/storyboard';
// The editor's view rules: zoom limits and steps, fitting, pointer to canvas, lasso geometry.

export const ZOOM_MIN = 0.18;
export const ZOOM_MAX = 2.5;
export const ZOOM_STEP = 0.01;
export const OPENING_ZOOM = 0.55;
/** Space the fitted board leaves around itself on the stage. */
const FIT_MARGIN = 96;
/** A stage smaller than this still fits as if it had this room. */
const FIT_MIN_WIDTH = 320;
const FIT_MIN_HEIGHT = 240;
/** A lasso takes a new point only this far (canvas pixels) from its last one. */
export const LASSO_POINT_SPACING = 3;

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const round2 = (value: number) => Math.round(value * 100) / 100;

export function clampZoom(zoom: number): number {
  return round2(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom)));
}

/** One wheel notch or zoom button press: wheel down (positive delta) zooms out. */
export function zoomByStep(zoom: number, direction: 1 | -1): number {
  return clampZoom(zoom + direction * ZOOM_STEP);
}

export const wheelZoom = (zoom: number, deltaY: number) =>
  deltaY === 0 ? zoom : zoomByStep(zoom, deltaY > 0 ? -1 : 1);

/** How far the bars and panels drawn over the stage reach in from each of its edges. */
export interface StageCover {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export const UNCOVERED: StageCover = { top: 0, right: 0, bottom: 0, left: 0 };
/** The surface's centre as a share of the stage. */
export const SURFACE_CENTRE = { x: 0.5, y: 0.47 };
/** Space a fitted board keeps from a bar or panel over the stage. */
const COVER_GAP = 12;

/**
 * The zoom that fits the board: the stage less its margin, and no larger than the room between the
 * bars and panels around the surface's centre, so a small window does not hide the board under them.
 */
export function fitViewZoom(stage: { width: number; height: number }, size: CanvasSize, cover = UNCOVERED): number {
  const room = (length: number, centre: number, start: number, end: number) =>
    Math.min(length - FIT_MARGIN, 2 * (Math.min(centre - start, length - end - centre) - COVER_GAP));
  const across = Math.max(FIT_MIN_WIDTH, room(stage.width, stage.width * SURFACE_CENTRE.x, cover.left, cover.right));
  const down = Math.max(FIT_MIN_HEIGHT, room(stage.height, stage.height * SURFACE_CENTRE.y, cover.top, cover.bottom));
  return clampZoom(Math.min(across / size.w, down / size.h));
}

/** The largest rectangle of the picture's aspect inside the frame, centred. */
export function fitInside(picture: { width: number; height: number }, frame: CanvasSize): Rect {
  if (!(picture.width > 0 && picture.height > 0)) return { x: 0, y: 0, width: frame.w, height: frame.h };
  const scale = Math.min(frame.w / picture.width, frame.h / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  return { x: (frame.w - width) / 2, y: (frame.h - height) / 2, width, height };
}

/** A pointer in the surface's on-screen box as a canvas point, clamped to the canvas. */
export function pointerToCanvas(
  pointer: Point,
  box: { left: number; top: number; width: number; height: number },
  size: CanvasSize,
): Point {
  const x = box.width > 0 ? (pointer.x - box.left) / (box.width / size.w) : 0;
  const y = box.height > 0 ? (pointer.y - box.top) / (box.height / size.h) : 0;
  return { x: Math.min(size.w, Math.max(0, x)), y: Math.min(size.h, Math.max(0, y)) };
}

export function acceptsLassoPoint(points: readonly Point[], next: Point): boolean {
  const last = points[points.length - 1];
  return !last || Math.hypot(next.x - last.x, next.y - last.y) >= LASSO_POINT_SPACING;
}

/** An outline closes into a selection only with at least three points. */
export const closedSelection = (points: readonly Point[]): Point[] | null => (points.length >= 3 ? [...points] : null);

/** Even-odd rule. */
export function isInsidePolygon(point: Point, polygon: readonly Point[]): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const a = polygon[i];
    const b = polygon[j];
    if (a.y > point.y !== b.y > point.y && point.x < ((b.x - a.x) * (point.y - a.y)) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

/** Whole-pixel bounds of a polygon, clipped to the canvas and at least 1 × 1. */
export function polygonBounds(polygon: readonly Point[], size: CanvasSize): Rect {
  const xs = polygon.map((point) => point.x);
  const ys = polygon.map((point) => point.y);
  const left = Math.max(0, Math.floor(Math.min(...xs)));
  const top = Math.max(0, Math.floor(Math.min(...ys)));
  const right = Math.min(size.w, Math.ceil(Math.max(...xs)));
  const bottom = Math.min(size.h, Math.ceil(Math.max(...ys)));
  const x = Math.min(left, size.w - 1);
  const y = Math.min(top, size.h - 1);
  return { x, y, width: Math.max(1, right - x), height: Math.max(1, bottom - y) };
}

export const movePolygon = (polygon: readonly Point[], dx: number, dy: number): Point[] =>
  polygon.map((point) => ({ x: point.x + dx, y: point.y + dy }));
