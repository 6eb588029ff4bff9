// The canvas's three coordinate spaces, kept apart in the types:
// client: pixels of the window's content area, as pointer events report them;
// stage: client minus the stage element's top-left corner;
// world: the canvas's own units, (stage − pan) / zoom; node positions are world centres.
// A pan is the stage position of the world origin, so it is a stage point.

declare const coordinateSpace: unique symbol;
type InSpace<S extends string> = { readonly [coordinateSpace]: S };

export type ClientPoint = Readonly<{ x: number; y: number }> & InSpace<'client'>;
export type StagePoint = Readonly<{ x: number; y: number }> & InSpace<'stage'>;
export type WorldPoint = Readonly<{ x: number; y: number }> & InSpace<'world'>;

export type StageBox = Readonly<{ left: number; right: number; top: number; bottom: number }> & InSpace<'stage'>;
export type WorldBox = Readonly<{ left: number; right: number; top: number; bottom: number }> & InSpace<'world'>;

/** The stage element's client rectangle, as `getBoundingClientRect` gives it. */
export interface StageClientRect {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export interface StageSize {
  readonly width: number;
  readonly height: number;
}

export const clientPoint = (x: number, y: number) => ({ x, y }) as ClientPoint;
export const stagePoint = (x: number, y: number) => ({ x, y }) as StagePoint;
export const worldPoint = (x: number, y: number) => ({ x, y }) as WorldPoint;
export const stageBox = (left: number, top: number, right: number, bottom: number) =>
  ({ left, top, right, bottom }) as StageBox;
export const worldBox = (left: number, top: number, right: number, bottom: number) =>
  ({ left, top, right, bottom }) as WorldBox;

/** Zoom used when a given one cannot scale anything (zero, negative, not a number). */
const FALLBACK_ZOOM = 1;

/** A zoom that can be divided by: finite and positive, else 1. */
export function usableZoom(zoom: number): number {
  return Number.isFinite(zoom) && zoom > 0 ? zoom : FALLBACK_ZOOM;
}

/** A pan with non-finite parts read as 0. */
export function usablePan(pan: StagePoint): StagePoint {
  return stagePoint(Number.isFinite(pan.x) ? pan.x : 0, Number.isFinite(pan.y) ? pan.y : 0);
}

export function clientToStage(point: ClientPoint, rect: StageClientRect): StagePoint {
  return stagePoint(point.x - rect.left, point.y - rect.top);
}

export function stageToWorld(point: StagePoint, pan: StagePoint, zoom: number): WorldPoint {
  const scale = usableZoom(zoom);
  const origin = usablePan(pan);
  return worldPoint((point.x - origin.x) / scale, (point.y - origin.y) / scale);
}

export function worldToStage(point: WorldPoint, pan: StagePoint, zoom: number): StagePoint {
  const scale = usableZoom(zoom);
  const origin = usablePan(pan);
  return stagePoint(origin.x + point.x * scale, origin.y + point.y * scale);
}

export function stageBoxToWorld(box: StageBox, pan: StagePoint, zoom: number): WorldBox {
  const topLeft = stageToWorld(stagePoint(box.left, box.top), pan, zoom);
  const bottomRight = stageToWorld(stagePoint(box.right, box.bottom), pan, zoom);
  return worldBox(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

export function worldBoxToStage(box: WorldBox, pan: StagePoint, zoom: number): StageBox {
  const topLeft = worldToStage(worldPoint(box.left, box.top), pan, zoom);
  const bottomRight = worldToStage(worldPoint(box.right, box.bottom), pan, zoom);
  return stageBox(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

type Box = { left: number; right: number; top: number; bottom: number };

/** Edges included. */
export function boxContains(box: StageBox, point: StagePoint): boolean;
export function boxContains(box: WorldBox, point: WorldPoint): boolean;
export function boxContains(box: Box, point: { x: number; y: number }): boolean {
  return point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom;
}

/** Two boxes touch when they overlap or share an edge. */
export function boxesTouch(a: StageBox, b: StageBox): boolean;
export function boxesTouch(a: WorldBox, b: WorldBox): boolean;
export function boxesTouch(a: Box, b: Box): boolean {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}
