// The curve an edge is drawn along, shared by the edge drawing and the edge hit test.
import type { EdgeHandle } from '../model';

/** Horizontal control offset = |Δx| × this, kept within the two limits below. */
export const EDGE_CURVE_TENSION = 0.28;
export const EDGE_CURVE_MIN_OFFSET = 14;
export const EDGE_CURVE_MAX_OFFSET = 120;

export interface CurvePoint {
  x: number;
  y: number;
}

/** A cubic Bézier from `start` through two control points to `end`, in the space of its inputs. */
export interface EdgeCurve<P extends CurvePoint = CurvePoint> {
  start: P;
  control1: P;
  control2: P;
  end: P;
}

/**
 * Each control point leaves its end point horizontally in that end's handle direction, so an edge
 * leaves a right handle to the right and enters a left handle from the left.
 */
export function computeEdgeCurve<P extends CurvePoint>(
  start: P,
  startDirection: EdgeHandle,
  end: P,
  endDirection: EdgeHandle,
): EdgeCurve<P> {
  const offset = Math.max(
    EDGE_CURVE_MIN_OFFSET,
    Math.min(EDGE_CURVE_MAX_OFFSET, Math.abs(end.x - start.x) * EDGE_CURVE_TENSION),
  );
  const control = (point: P, direction: EdgeHandle) =>
    ({ ...point, x: point.x + (direction === 'left' ? -offset : offset) }) as P;
  return { start, control1: control(start, startDirection), control2: control(end, endDirection), end };
}

/** The point at parameter t (0 at the start, 1 at the end). */
export function pointOnEdgeCurve<P extends CurvePoint>(curve: EdgeCurve<P>, t: number): P {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  const { start, control1, control2, end } = curve;
  return {
    ...start,
    x: a * start.x + b * control1.x + c * control2.x + d * end.x,
    y: a * start.y + b * control1.y + c * control2.y + d * end.y,
  } as P;
}

/** The SVG path data of the curve. */
export function edgeCurvePath(curve: EdgeCurve): string {
  const { start, control1, control2, end } = curve;
  return `M ${start.x} ${start.y} C ${control1.x} ${control1.y}, ${control2.x} ${control2.y}, ${end.x} ${end.y}`;
}
