// Where a new node goes so it does not land on another: the nearest free cell around a start point.
import { displayNodeType, type CanvasNode } from '../model';
import { isUsableSize, type NodeSizeOf } from '../nodeSize';
import { hasFinitePosition } from './bounds';
import { DEFAULT_AUDIO_NODE_HEIGHT, DEFAULT_NODE_HEIGHT, DEFAULT_NODE_WIDTH } from '../mediaSize';

/** Rings searched around the start point (ring 0 is the point itself). */
export const FREE_SPOT_RINGS = 18;
export const FREE_SPOT_DEFAULT_GAP = 32;
/** Gap for nodes made at the view centre and for derived images, still frames and clips. */
export const NEW_NODE_GAP = 24;

export interface SpotPoint {
  x: number;
  y: number;
}

export interface FreeSpotOptions {
  width?: number;
  height?: number;
  gap?: number;
  getNodeWidth?: NodeSizeOf;
  getNodeHeight?: NodeSizeOf;
  /** Moves a candidate, e.g. into the visible part of the stage. */
  constrain?: (point: SpotPoint, width: number, height: number) => SpotPoint;
}

/** Offsets of ring r: max(|i|, |j|) = r, nearest first, then upper before lower, then left before right. */
export function ringOffsets(ring: number): Array<[number, number]> {
  const offsets: Array<[number, number]> = [];
  for (let j = -ring; j <= ring; j += 1) {
    for (let i = -ring; i <= ring; i += 1) {
      if (Math.max(Math.abs(i), Math.abs(j)) === ring) offsets.push([i + 0, j + 0]); // no -0
    }
  }
  return offsets.sort(
    (a, b) => Math.abs(a[0]) + Math.abs(a[1]) - (Math.abs(b[0]) + Math.abs(b[1])) || a[1] - b[1] || a[0] - b[0],
  );
}

const OFFSETS = Array.from({ length: FREE_SPOT_RINGS }, (_, ring) => ringOffsets(ring)).flat();

export function findFreeNodeSpot(
  x: number,
  y: number,
  nodes: readonly CanvasNode[],
  options: FreeSpotOptions = {},
): SpotPoint {
  const { width = DEFAULT_NODE_WIDTH, height = DEFAULT_NODE_HEIGHT, gap = FREE_SPOT_DEFAULT_GAP, constrain } = options;
  const widthOf = (node: CanvasNode) => {
    const given = options.getNodeWidth?.(node);
    if (isUsableSize(given)) return given;
    return isUsableSize(node.width) ? node.width : DEFAULT_NODE_WIDTH;
  };
  const heightOf = (node: CanvasNode) => {
    const given = options.getNodeHeight?.(node);
    if (isUsableSize(given)) return given;
    if (isUsableSize(node.height)) return node.height;
    return displayNodeType(node.type) === 'audio' ? DEFAULT_AUDIO_NODE_HEIGHT : DEFAULT_NODE_HEIGHT;
  };
  const placed = nodes.filter(hasFinitePosition).map((node) => ({ node, w: widthOf(node), h: heightOf(node) }));
  const isFree = (point: SpotPoint) =>
    !placed.some(
      ({ node, w, h }) =>
        Math.abs(node.x - point.x) < (w + width) / 2 + gap && Math.abs(node.y - point.y) < (h + height) / 2 + gap,
    );

  const cellWidth = width + gap;
  const cellHeight = height + gap;
  let firstFreeRaw: SpotPoint | null = null;
  const tested = new Set<string>();
  for (const [i, j] of OFFSETS) {
    const raw = { x: x + i * cellWidth, y: y + j * cellHeight };
    if (!firstFreeRaw && isFree(raw)) firstFreeRaw = raw;
    if (!constrain) {
      if (firstFreeRaw) return firstFreeRaw;
      continue;
    }
    const point = constrain(raw, width, height);
    const key = `${Math.round(point.x)},${Math.round(point.y)}`;
    if (tested.has(key)) continue;
    tested.add(key);
    if (isFree(point)) return point;
  }
  if (firstFreeRaw) return firstFreeRaw;

  // everything near is taken: go below the lowest node
  let lowest: (typeof placed)[number] | null = null;
  for (const entry of placed) {
    if (!lowest || entry.node.y + entry.h / 2 > lowest.node.y + lowest.h / 2) lowest = entry;
  }
  if (!lowest) return { x, y };
  return { x: lowest.node.x, y: lowest.node.y + (lowest.h + height) / 2 + gap };
}
