// The view: stored viewport and live pan/zoom, client points, keeping nodes in view, zooming.
import type { CanvasViewport } from '../model';
import {
  clientPoint,
  clientToStage,
  stagePoint,
  stageToWorld,
  usablePan,
  usableZoom,
  worldPoint,
  type ClientPoint,
  type StageClientRect,
  type StagePoint,
  type StageSize,
  type WorldPoint,
} from './space';

/** Interactive zoom range; fitting to the screen may go below the minimum. */
export const MIN_INTERACTIVE_ZOOM = 0.1;
export const MAX_INTERACTIVE_ZOOM = 5;
/** Zoom change per wheel delta unit. */
export const WHEEL_ZOOM_SENSITIVITY = 0.005;
/** Default world padding kept between a node clamped into view and the view's edge. */
export const CLAMP_INTO_VIEW_PADDING = 24;
/** Padding the workspace uses when it keeps a new or moved node in view. */
export const NODE_IN_VIEW_PADDING = 64;

const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

export function makeViewport(zoom: number, centerX: number, centerY: number): CanvasViewport {
  return { zoom, centerX, centerY };
}

/** The pan that shows the viewport's centre in the middle of a stage of this size. */
export function panFromViewport(stage: StageSize, viewport: CanvasViewport): StagePoint {
  const zoom = usableZoom(viewport.zoom);
  return stagePoint(
    stage.width / 2 - finiteOr(viewport.centerX, 0) * zoom,
    stage.height / 2 - finiteOr(viewport.centerY, 0) * zoom,
  );
}

/**
 * A stage resized around its centre: the world point at the old centre stays at the new one, as
 * the stored view (a centre and a zoom) says, instead of the view staying pinned to the top left.
 */
export function panAfterStageResize(previous: StageSize, next: StageSize, pan: StagePoint): StagePoint {
  const kept = usablePan(pan);
  return stagePoint(kept.x + (next.width - previous.width) / 2, kept.y + (next.height - previous.height) / 2);
}

/** A part of the stage, in stage pixels. */
export interface StageArea {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

/** Client boxes of the chrome drawn over the stage: bars along its top, rails along its left. */
export interface StageOverlays {
  top?: readonly StageClientRect[];
  left?: readonly StageClientRect[];
}

/** The part of the stage the chrome laid over it leaves visible. */
export function visibleStageArea(stage: StageClientRect, overlays: StageOverlays): StageArea {
  const width = Math.max(finiteOr(stage.width, 0), 0);
  const height = Math.max(finiteOr(stage.height, 0), 0);
  const inset = (rects: readonly StageClientRect[] | undefined, far: (rect: StageClientRect) => number, span: number) =>
    Math.min(Math.max(0, ...(rects ?? []).map((rect) => finiteOr(far(rect), 0))), span);
  const top = inset(overlays.top, (rect) => rect.top + rect.height - stage.top, height);
  const left = inset(overlays.left, (rect) => rect.left + rect.width - stage.left, width);
  return { left, top, width: width - left, height: height - top };
}

/**
 * The stored view that shows `viewport`'s centre in the middle of `area` rather than of the whole
 * stage (a stored view is the world point at the stage's centre).
 */
export function viewportCentredInArea(viewport: CanvasViewport, stage: StageSize, area: StageArea): CanvasViewport {
  const zoom = usableZoom(viewport.zoom);
  const dx = area.left + area.width / 2 - stage.width / 2;
  const dy = area.top + area.height / 2 - stage.height / 2;
  return makeViewport(viewport.zoom, viewport.centerX - dx / zoom, viewport.centerY - dy / zoom);
}

/** The world point at the stage's centre; without a stage size, the world point at the pan origin. */
export function computeViewCenterWorld(stage: StageSize | undefined, pan: StagePoint, zoom: number): WorldPoint {
  return stageToWorld(stage ? stagePoint(stage.width / 2, stage.height / 2) : stagePoint(0, 0), pan, zoom);
}

/** The stored form of the live view. */
export function viewportFromPan(stage: StageSize | undefined, pan: StagePoint, zoom: number): CanvasViewport {
  const center = computeViewCenterWorld(stage, pan, zoom);
  return makeViewport(usableZoom(zoom), center.x, center.y);
}

export interface CanvasPoint {
  client: ClientPoint;
  stage: StagePoint;
  world: WorldPoint;
  /** Within the stage rectangle, edges included. */
  isInsideCanvas: boolean;
  rect: StageClientRect;
}

export function isInsideStage(point: ClientPoint, rect: StageClientRect): boolean {
  return (
    point.x >= rect.left &&
    point.x <= rect.left + rect.width &&
    point.y >= rect.top &&
    point.y <= rect.top + rect.height
  );
}

export function clientToWorld(options: {
  client: ClientPoint;
  rect: StageClientRect;
  pan: StagePoint;
  scale: number;
}): CanvasPoint {
  const { client, rect, pan, scale } = options;
  const stage = clientToStage(client, rect);
  return { client, stage, world: stageToWorld(stage, pan, scale), isInsideCanvas: isInsideStage(client, rect), rect };
}

/** Where the window sits on the screen, for shells that report drop positions in screen space. */
export interface WindowScreenMetrics {
  screenX: number;
  screenY: number;
  outerWidth: number;
  outerHeight: number;
  innerWidth: number;
  innerHeight: number;
}

/**
 * The client point of a native file drop. Our host reports drop positions in the web view's CSS
 * pixels, which are client coordinates, so without window metrics the position is taken as it is.
 * With metrics, two screen-space readings are tried as well (minus the window's screen position,
 * then also minus its frame); the first that lies inside the stage wins, else the client reading.
 */
export function resolveNativeDropPoint(
  position: { x: number; y: number },
  stageRect: StageClientRect,
  windowMetrics?: WindowScreenMetrics,
): ClientPoint {
  const asClient = clientPoint(position.x, position.y);
  if (!windowMetrics) return asClient;
  const { screenX, screenY, outerWidth, outerHeight, innerWidth, innerHeight } = windowMetrics;
  const sideFrame = Math.max((outerWidth - innerWidth) / 2, 0);
  const topFrame = Math.max(outerHeight - innerHeight - sideFrame, 0);
  const candidates = [
    asClient,
    clientPoint(position.x - screenX, position.y - screenY),
    clientPoint(position.x - screenX - sideFrame, position.y - screenY - topFrame),
  ];
  return candidates.find((candidate) => isInsideStage(candidate, stageRect)) ?? asClient;
}

/**
 * Moves a node's centre so the node lies inside the visible world rectangle with `padding` to
 * spare; on an axis where it cannot fit, it goes to the view's centre.
 */
export function clampNodeIntoView(options: {
  center: WorldPoint;
  width: number;
  height: number;
  canvas: StageSize;
  pan: StagePoint;
  scale: number;
  padding?: number;
}): WorldPoint {
  const { center, width, height, canvas, padding = CLAMP_INTO_VIEW_PADDING } = options;
  const zoom = usableZoom(options.scale);
  const pan = usablePan(options.pan);
  const pad = finiteOr(padding, CLAMP_INTO_VIEW_PADDING);
  const clampAxis = (value: number, near: number, span: number, size: number) => {
    const half = Number.isFinite(size) && size > 0 ? size / 2 : 0;
    const low = near + half + pad;
    const high = near + span - half - pad;
    const middle = near + span / 2;
    if (!Number.isFinite(value) || low > high) return middle;
    return Math.min(Math.max(value, low), high);
  };
  const viewWidth = Math.max(finiteOr(canvas.width, 0), 0) / zoom;
  const viewHeight = Math.max(finiteOr(canvas.height, 0), 0) / zoom;
  return worldPoint(
    clampAxis(center.x, -pan.x / zoom, viewWidth, width),
    clampAxis(center.y, -pan.y / zoom, viewHeight, height),
  );
}

/** The pan that keeps the world point under `anchor` in place when the zoom changes. */
export function zoomAboutPoint(prevScale: number, prevPan: StagePoint, anchor: StagePoint, nextScale: number) {
  const ratio = usableZoom(nextScale) / usableZoom(prevScale);
  const pan = usablePan(prevPan);
  return stagePoint(anchor.x - (anchor.x - pan.x) * ratio, anchor.y - (anchor.y - pan.y) * ratio);
}

/**
 * Wheel zoom about the pointer: the world point under it stays under it. The factor is
 * exponential so one large coalesced wheel step (a fast flick, 200 px and more) still scales
 * smoothly instead of reaching zero and snapping to the minimum.
 */
export function zoomAtPoint(options: {
  prevScale: number;
  prevPan: StagePoint;
  mouse: StagePoint;
  deltaY: number;
  minScale?: number;
  maxScale?: number;
  zoomSensitivity?: number;
}): { scale: number; pan: StagePoint } {
  const {
    prevPan,
    mouse,
    deltaY,
    minScale = MIN_INTERACTIVE_ZOOM,
    maxScale = MAX_INTERACTIVE_ZOOM,
    zoomSensitivity = WHEEL_ZOOM_SENSITIVITY,
  } = options;
  const prevScale = usableZoom(options.prevScale);
  const factor = Math.exp(-finiteOr(deltaY, 0) * finiteOr(zoomSensitivity, WHEEL_ZOOM_SENSITIVITY));
  const scale = Math.min(Math.max(prevScale * factor, minScale), maxScale);
  return { scale, pan: zoomAboutPoint(prevScale, prevPan, mouse, scale) };
}
