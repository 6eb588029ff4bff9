// Alignment snapping of a moving set of nodes to the lines of its neighbours.
import type { CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import { hasFinitePosition, intervalGap, nodeWorldRect } from './bounds';
import { usableZoom, worldBox, type WorldBox } from './space';

/** A line snaps within this many screen pixels ... */
export const SNAP_THRESHOLD_PX = 6;
/** ... and, once snapped, lets go only beyond this many, so it does not flicker at the edge. */
export const SNAP_RELEASE_THRESHOLD_PX = 10;
/** Neighbours farther than max(this, factor × the moving set's size) across the axis offer no lines. */
export const SNAP_NEIGHBOUR_RANGE = 240;
export const SNAP_NEIGHBOUR_RANGE_FACTOR = 0.75;
/** Nearest neighbours considered per axis; the lines of far-away nodes only add noise. */
export const SNAP_MAX_CANDIDATES = 24;
/** A locked guide still counts as a target line when one lies this close to it. */
export const SNAP_GUIDE_MATCH_TOLERANCE = 0.001;

/** Which line of the moving set matched: 0 left (top), 1 centre, 2 right (bottom). */
export type GuideSourceIndex = 0 | 1 | 2;

/** Vertical is a world x, horizontal a world y; absent on an axis without a guide. */
export interface AlignmentGuides {
  vertical?: number;
  horizontal?: number;
  verticalSourceIndex?: GuideSourceIndex;
  horizontalSourceIndex?: GuideSourceIndex;
}

export interface SnapResult {
  dx: number;
  dy: number;
  guides: AlignmentGuides;
}

/** World thresholds for the current zoom. */
export function snapThresholds(zoom: number): { threshold: number; releaseThreshold: number } {
  const scale = usableZoom(zoom);
  return { threshold: SNAP_THRESHOLD_PX / scale, releaseThreshold: SNAP_RELEASE_THRESHOLD_PX / scale };
}

interface AxisLines {
  /** Extent across the axis, for choosing neighbours. */
  crossStart: number;
  crossEnd: number;
  crossCenter: number;
  /** Near edge, centre and far edge along the axis: the lines a guide can follow. */
  lines: [number, number, number];
}

function verticalLines(box: WorldBox): AxisLines {
  const centerX = (box.left + box.right) / 2;
  return {
    crossStart: box.top,
    crossEnd: box.bottom,
    crossCenter: (box.top + box.bottom) / 2,
    lines: [box.left, centerX, box.right],
  };
}

function horizontalLines(box: WorldBox): AxisLines {
  const centerY = (box.top + box.bottom) / 2;
  return {
    crossStart: box.left,
    crossEnd: box.right,
    crossCenter: (box.left + box.right) / 2,
    lines: [box.top, centerY, box.bottom],
  };
}

interface Candidate {
  gap: number;
  centerDistance: number;
  lines: AxisLines['lines'];
}

const compareCandidates = (a: Candidate, b: Candidate) => a.gap - b.gap || a.centerDistance - b.centerDistance;

const isSourceIndex = (value: unknown): value is GuideSourceIndex => value === 0 || value === 1 || value === 2;

function chooseGuide(
  moving: AxisLines,
  stationary: readonly AxisLines[],
  threshold: number,
  releaseThreshold: number,
  lockedGuide: number | undefined,
  lockedSource: GuideSourceIndex | undefined,
): { guide: number; source: GuideSourceIndex; correction: number } | null {
  const range = Math.max(SNAP_NEIGHBOUR_RANGE, SNAP_NEIGHBOUR_RANGE_FACTOR * (moving.crossEnd - moving.crossStart));
  // The nearest candidates in stable order (by gap, then centre distance, then node order),
  // kept as a short sorted list so a large canvas costs one pass instead of a full sort.
  const nearest: Candidate[] = [];
  for (const other of stationary) {
    const gap = intervalGap(moving.crossStart, moving.crossEnd, other.crossStart, other.crossEnd);
    if (!(gap <= range)) continue;
    const candidate = { gap, centerDistance: Math.abs(other.crossCenter - moving.crossCenter), lines: other.lines };
    if (nearest.length === SNAP_MAX_CANDIDATES && compareCandidates(candidate, nearest[nearest.length - 1]) >= 0) {
      continue;
    }
    let index = nearest.length;
    while (index > 0 && compareCandidates(candidate, nearest[index - 1]) < 0) index--;
    nearest.splice(index, 0, candidate);
    if (nearest.length > SNAP_MAX_CANDIDATES) nearest.pop();
  }
  const targets = nearest.flatMap((candidate) => candidate.lines);

  if (typeof lockedGuide === 'number' && isSourceIndex(lockedSource)) {
    const stillTarget = targets.some((target) => Math.abs(target - lockedGuide) <= SNAP_GUIDE_MATCH_TOLERANCE);
    const pull = lockedGuide - moving.lines[lockedSource];
    if (stillTarget && Math.abs(pull) <= releaseThreshold) {
      return { guide: lockedGuide, source: lockedSource, correction: pull };
    }
  }

  let best: { guide: number; source: GuideSourceIndex; correction: number } | null = null;
  for (const target of targets) {
    for (const source of [0, 1, 2] as const) {
      const correction = target - moving.lines[source];
      const distance = Math.abs(correction);
      if (distance <= threshold && (best === null || distance < Math.abs(best.correction))) {
        best = { guide: target, source, correction };
      }
    }
  }
  return best;
}

function unionBox(boxes: readonly WorldBox[]): WorldBox {
  let left = Infinity;
  let right = -Infinity;
  let top = Infinity;
  let bottom = -Infinity;
  for (const box of boxes) {
    left = Math.min(left, box.left);
    right = Math.max(right, box.right);
    top = Math.min(top, box.top);
    bottom = Math.max(bottom, box.bottom);
  }
  return worldBox(left, top, right, bottom);
}

/**
 * Corrects a drag displacement so that an edge or centre line of the moving set lands on a line of
 * a nearby node. A guide locked by the previous step holds until it is pulled beyond the release
 * threshold, so passing the pointer near another line does not make the set jump.
 */
export function snapToAlignmentGuides(options: {
  nodes: readonly CanvasNode[];
  movingIds: Iterable<string>;
  dx: number;
  dy: number;
  threshold: number;
  lockedGuides?: AlignmentGuides | null;
  releaseThreshold?: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): SnapResult {
  const { nodes, threshold, lockedGuides, releaseThreshold = threshold, getNodeWidth, getNodeHeight } = options;
  const dx = Number.isFinite(options.dx) ? options.dx : 0;
  const dy = Number.isFinite(options.dy) ? options.dy : 0;
  const movingIds = new Set(options.movingIds);
  const moving: WorldBox[] = [];
  const stationaryVertical: AxisLines[] = [];
  const stationaryHorizontal: AxisLines[] = [];
  for (const node of nodes) {
    if (!hasFinitePosition(node)) continue;
    const rect = nodeWorldRect(node, getNodeWidth, getNodeHeight);
    if (movingIds.has(node.id)) {
      moving.push(worldBox(rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy));
    } else {
      stationaryVertical.push(verticalLines(rect));
      stationaryHorizontal.push(horizontalLines(rect));
    }
  }
  if (moving.length === 0 || stationaryVertical.length === 0) return { dx, dy, guides: {} };

  const movingBox = unionBox(moving);
  const guides: AlignmentGuides = {};
  const vertical = chooseGuide(
    verticalLines(movingBox),
    stationaryVertical,
    threshold,
    releaseThreshold,
    lockedGuides?.vertical,
    lockedGuides?.verticalSourceIndex,
  );
  const horizontal = chooseGuide(
    horizontalLines(movingBox),
    stationaryHorizontal,
    threshold,
    releaseThreshold,
    lockedGuides?.horizontal,
    lockedGuides?.horizontalSourceIndex,
  );
  if (vertical) {
    guides.vertical = vertical.guide;
    guides.verticalSourceIndex = vertical.source;
  }
  if (horizontal) {
    guides.horizontal = horizontal.guide;
    guides.horizontalSourceIndex = horizontal.source;
  }
  return { dx: dx + (vertical?.correction ?? 0), dy: dy + (horizontal?.correction ?? 0), guides };
}
