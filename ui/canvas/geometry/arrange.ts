// Arranging the selected nodes in a row, a column or a grid around their common centre.
import type { CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { getNodesBounds, hasFinitePosition, safeSize } from './bounds';
import type { WorldBox } from './space';

/** World units between arranged nodes. */
export const ARRANGE_GAP = 32;

/** Any other mode arranges as a grid. */
export type ArrangeMode = 'horizontal' | 'vertical' | 'grid';

interface Placed {
  node: CanvasNode;
  width: number;
  height: number;
  x: number;
  y: number;
}

/** Sort key of a coordinate; nodes without a finite position go last and are placed anyway. */
const sortKey = (value: number) => (Number.isFinite(value) ? value : Number.POSITIVE_INFINITY);

function byAxes(primary: 'x' | 'y') {
  const secondary = primary === 'x' ? 'y' : 'x';
  return (a: Placed, b: Placed) =>
    compareKeys(sortKey(a.node[primary]), sortKey(b.node[primary])) ||
    compareKeys(sortKey(a.node[secondary]), sortKey(b.node[secondary]));
}

function compareKeys(a: number, b: number): number {
  return a === b ? 0 : a < b ? -1 : 1;
}

/** Lays out sizes along one axis from `center`; returns each slot's centre. */
function lineCenters(sizes: readonly number[], center: number, gap: number): number[] {
  const total = sizes.reduce((sum, size) => sum + size, 0) + gap * Math.max(sizes.length - 1, 0);
  let cursor = center - total / 2;
  return sizes.map((size) => {
    const slot = cursor + size / 2;
    cursor += size + gap;
    return slot;
  });
}

/** Moves the block back inside the bounds on each axis, near edge first. */
function shiftIntoBounds(placed: Placed[], bounds: WorldBox): void {
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const item of placed) {
    left = Math.min(left, item.x - item.width / 2);
    right = Math.max(right, item.x + item.width / 2);
    top = Math.min(top, item.y - item.height / 2);
    bottom = Math.max(bottom, item.y + item.height / 2);
  }
  const shiftX = left < bounds.left ? bounds.left - left : right > bounds.right ? bounds.right - right : 0;
  const shiftY = top < bounds.top ? bounds.top - top : bottom > bounds.bottom ? bounds.bottom - bottom : 0;
  for (const item of placed) {
    item.x += Number.isFinite(shiftX) ? shiftX : 0;
    item.y += Number.isFinite(shiftY) ? shiftY : 0;
  }
}

/**
 * The node list with the selected nodes arranged; fewer than two selected leave the very same
 * list. The block is centred where the selection's bounding box was centred.
 */
export function arrangeSelection(options: {
  nodes: CanvasNode[];
  selectedIds: Iterable<string>;
  mode: ArrangeMode;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  gap?: number;
  viewportBounds?: WorldBox;
}): CanvasNode[] {
  const { nodes, mode, getNodeWidth, getNodeHeight, viewportBounds } = options;
  const gap = Number.isFinite(options.gap) ? (options.gap as number) : ARRANGE_GAP;
  const selected = new Set(options.selectedIds);
  const chosen = nodes.filter((node) => selected.has(node.id));
  if (chosen.length < 2) return nodes;

  const bounds = getNodesBounds(chosen, getNodeWidth, getNodeHeight);
  const centerX = bounds?.centerX ?? 0;
  const centerY = bounds?.centerY ?? 0;
  const placed: Placed[] = chosen.map((node) => ({
    node,
    width: safeSize(getNodeWidth(node)),
    height: safeSize(getNodeHeight(node)),
    x: hasFinitePosition(node) ? node.x : centerX,
    y: hasFinitePosition(node) ? node.y : centerY,
  }));

  if (mode === 'horizontal') {
    placed.sort(byAxes('x'));
    const xs = lineCenters(
      placed.map((item) => item.width),
      centerX,
      gap,
    );
    placed.forEach((item, index) => Object.assign(item, { x: xs[index], y: centerY }));
  } else if (mode === 'vertical') {
    placed.sort(byAxes('y'));
    const ys = lineCenters(
      placed.map((item) => item.height),
      centerY,
      gap,
    );
    placed.forEach((item, index) => Object.assign(item, { x: centerX, y: ys[index] }));
  } else {
    placed.sort(byAxes('y'));
    const columns = Math.ceil(Math.sqrt(placed.length));
    const rows = Math.ceil(placed.length / columns);
    const columnWidths = Array.from({ length: columns }, () => 0);
    const rowHeights = Array.from({ length: rows }, () => 0);
    placed.forEach((item, index) => {
      const column = index % columns;
      const row = Math.floor(index / columns);
      columnWidths[column] = Math.max(columnWidths[column], item.width);
      rowHeights[row] = Math.max(rowHeights[row], item.height);
    });
    const columnCenters = lineCenters(columnWidths, centerX, gap);
    const rowCenters = lineCenters(rowHeights, centerY, gap);
    placed.forEach((item, index) =>
      Object.assign(item, { x: columnCenters[index % columns], y: rowCenters[Math.floor(index / columns)] }),
    );
  }

  if (viewportBounds) shiftIntoBounds(placed, viewportBounds);

  const moved = new Map(placed.map((item) => [item.node.id, item]));
  return nodes.map((node) => {
    const item = moved.get(node.id);
    return item && item.node === node ? { ...node, x: item.x, y: item.y } : node;
  });
}
