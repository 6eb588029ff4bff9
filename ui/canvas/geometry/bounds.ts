// World rectangles of nodes, their bounds and extents, and fitting the view to them.
import { DEFAULT_VIEWPORT, type CanvasNode, type CanvasViewport } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { worldBox, type StageSize, type WorldBox } from './space';
import { makeViewport, viewportCentredInArea, type StageArea } from './viewport';

/** World units kept around the nodes when the view is fitted to them. */
export const FIT_PADDING = 80;
/** Fitting never zooms in further than this. */
export const FIT_MAX_ZOOM = 2;

export interface NodeBounds {
  left: number;
  centerX: number;
  right: number;
  top: number;
  centerY: number;
  bottom: number;
}

export interface NodeExtent {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

/** A node whose centre is not a finite point has no place on the canvas and is left out. */
export function hasFinitePosition(node: Pick<CanvasNode, 'x' | 'y'>): boolean {
  return Number.isFinite(node.x) && Number.isFinite(node.y);
}

/** Sizes that are not finite and non-negative count as 0, so one bad size cannot spoil a sum. */
export function safeSize(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function nodeWorldRect(node: CanvasNode, getNodeWidth: NodeSizeOf, getNodeHeight: NodeSizeOf): WorldBox {
  const halfWidth = safeSize(getNodeWidth(node)) / 2;
  const halfHeight = safeSize(getNodeHeight(node)) / 2;
  return worldBox(node.x - halfWidth, node.y - halfHeight, node.x + halfWidth, node.y + halfHeight);
}

/** Bounds of the placed nodes; null when none has a finite position. */
export function getNodesBounds(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
): NodeBounds | null {
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const node of nodes) {
    if (!hasFinitePosition(node)) continue;
    const rect = nodeWorldRect(node, getNodeWidth, getNodeHeight);
    left = Math.min(left, rect.left);
    right = Math.max(right, rect.right);
    top = Math.min(top, rect.top);
    bottom = Math.max(bottom, rect.bottom);
  }
  if (left > right) return null;
  return { left, centerX: (left + right) / 2, right, top, centerY: (top + bottom) / 2, bottom };
}

/** Extent of the placed nodes; all zero when there are none. */
export function getNodesExtent(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
): NodeExtent {
  const bounds = getNodesBounds(nodes, getNodeWidth, getNodeHeight);
  return bounds
    ? { minX: bounds.left, maxX: bounds.right, minY: bounds.top, maxY: bounds.bottom }
    : { minX: 0, maxX: 0, minY: 0, maxY: 0 };
}

/** Distance between two intervals [a1, a2] and [b1, b2]; 0 when they overlap or touch. */
export function intervalGap(a1: number, a2: number, b1: number, b2: number): number {
  if (a2 < b1) return b1 - a2;
  if (b2 < a1) return a1 - b2;
  return 0;
}

/** The view that shows all target nodes with padding; never closer than `maxScale`. */
export function fitViewportToNodes(options: {
  targetNodes: readonly CanvasNode[];
  canvas: StageSize;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  padding?: number;
  maxScale?: number;
}): CanvasViewport {
  const { targetNodes, canvas, getNodeWidth, getNodeHeight, padding = FIT_PADDING, maxScale = FIT_MAX_ZOOM } = options;
  const bounds = getNodesBounds(targetNodes, getNodeWidth, getNodeHeight);
  if (!bounds) return { ...DEFAULT_VIEWPORT };
  const zoom = Math.min(
    canvas.width / (bounds.right - bounds.left + 2 * padding),
    canvas.height / (bounds.bottom - bounds.top + 2 * padding),
    maxScale,
  );
  // A stage without a size (not laid out yet) or a degenerate padding gives no usable zoom.
  const usable = Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
  return makeViewport(usable, bounds.centerX, bounds.centerY);
}

/** The fit of the nodes into the visible part of the stage, as a view of the whole stage. */
export function fitViewportToNodesInArea(options: {
  targetNodes: readonly CanvasNode[];
  stage: StageSize;
  area: StageArea;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): CanvasViewport {
  const { stage, area, ...fit } = options;
  if (!getNodesBounds(fit.targetNodes, fit.getNodeWidth, fit.getNodeHeight)) return { ...DEFAULT_VIEWPORT };
  const fitted = fitViewportToNodes({ ...fit, canvas: { width: area.width, height: area.height } });
  return viewportCentredInArea(fitted, stage, area);
}

/** Zoom 1 centred on the nodes. */
export function resetViewportToNodes(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
): CanvasViewport {
  const bounds = getNodesBounds(nodes, getNodeWidth, getNodeHeight);
  return bounds ? makeViewport(1, bounds.centerX, bounds.centerY) : { ...DEFAULT_VIEWPORT };
}
