// Thresholds and decisions of the canvas pointer gestures: dead zones, the group hit, the marquee
// result, the double-click add menu, the double-click memory and the text-node corner resize.
// No React here.
import {
  boxContains,
  hitTestEdgesInBox,
  hitTestNodesInBox,
  nodeWorldRect,
  worldBox,
  type EdgeLike,
  type StageBox,
  type StagePoint,
  type StageSize,
  type WorldPoint,
} from './geometry';
import { hasFinitePosition } from './geometry/bounds';
import type { CanvasNode } from './model';
import type { NodeSizeOf } from './nodeSize';

export type ResizeCorner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right';

export const POINTER_RULES = {
  /** A press must travel this many pixels on one axis before a drag or marquee starts. */
  dragDeadZone: 3,
  /** A drag longer than this (|dx| + |dy|, client pixels) swallows the click that ends it. */
  clickTravel: 5,
  /** A marquee counts once it spans more than this on one axis; less is a click. */
  marqueeTravel: 5,
  /** A group takes presses this far (world units) around its members. */
  groupHitMargin: 16,
  /** Two presses of one card closer than this in time and space make a double click. */
  doubleClickMs: 400,
  doubleClickPx: 10,
  textMinWidth: 300,
  textMinHeight: 200,
} as const;

/** The double-click add menu's box and the gap it keeps from the stage's edges. */
export const ADD_NODE_MENU = { width: 324, height: 280, margin: 8 } as const;

export const exceedsDeadZone = (dx: number, dy: number) =>
  Math.abs(dx) >= POINTER_RULES.dragDeadZone || Math.abs(dy) >= POINTER_RULES.dragDeadZone;

export const swallowsClick = (dx: number, dy: number) => Math.abs(dx) + Math.abs(dy) > POINTER_RULES.clickTravel;

export const isMarqueeTravel = (dx: number, dy: number) =>
  Math.abs(dx) > POINTER_RULES.marqueeTravel || Math.abs(dy) > POINTER_RULES.marqueeTravel;

export interface GroupHit {
  groupId: string;
  memberIds: string[];
}

/**
 * The group a world point grabs: inside its members' bounds widened by the margin, and either off
 * every member or in a group that is not being edited (a member of the edited group drags alone).
 */
export function groupHitAt(options: {
  nodes: readonly CanvasNode[];
  point: WorldPoint;
  editingGroupId: string | null;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): GroupHit | null {
  const { nodes, point, editingGroupId, getNodeWidth, getNodeHeight } = options;
  const groups = new Map<string, CanvasNode[]>();
  for (const node of nodes) {
    if (!node.groupId || !hasFinitePosition(node)) continue;
    const members = groups.get(node.groupId);
    if (members) members.push(node);
    else groups.set(node.groupId, [node]);
  }
  const margin = POINTER_RULES.groupHitMargin;
  for (const [groupId, members] of groups) {
    const rects = members.map((node) => nodeWorldRect(node, getNodeWidth, getNodeHeight));
    const bounds = worldBox(
      Math.min(...rects.map((rect) => rect.left)) - margin,
      Math.min(...rects.map((rect) => rect.top)) - margin,
      Math.max(...rects.map((rect) => rect.right)) + margin,
      Math.max(...rects.map((rect) => rect.bottom)) + margin,
    );
    if (!boxContains(bounds, point)) continue;
    const onMember = rects.some((rect) => boxContains(rect, point));
    if (!onMember || groupId !== editingGroupId) return { groupId, memberIds: members.map((node) => node.id) };
  }
  return null;
}

export interface MarqueeResult {
  selectedNodeIds: string[];
  boxSelectedNodeIds: string[];
  boxSelectedEdgeIds: ReadonlySet<string>;
}

/** What a finished marquee selects: nodes win over edges; two or more nodes get the drag frame. */
export function marqueeSelection(options: {
  box: StageBox;
  nodes: readonly CanvasNode[];
  edges: readonly EdgeLike[];
  pan: StagePoint;
  zoom: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): MarqueeResult {
  const nodeIds = hitTestNodesInBox({ ...options, scale: options.zoom });
  const edgeIds = nodeIds.length > 0 ? new Set<string>() : hitTestEdgesInBox({ ...options, scale: options.zoom });
  return {
    selectedNodeIds: nodeIds,
    boxSelectedNodeIds: nodeIds.length >= 2 ? nodeIds : [],
    boxSelectedEdgeIds: edgeIds,
  };
}

/** Where the double-click add menu opens: at the press, moved so it stays inside the stage. */
export function placeAddNodeMenu(point: StagePoint, stage: StageSize): { x: number; y: number } {
  const { width, height, margin } = ADD_NODE_MENU;
  let x = point.x;
  let y = point.y;
  if (x + width > stage.width) x = stage.width - width - margin;
  if (y + height > stage.height) y = stage.height - height - margin;
  return { x: Math.max(margin, x), y: Math.max(margin, y) };
}

export interface PressMemory {
  time: number;
  x: number;
  y: number;
}

export interface PressInput {
  time: number;
  x: number;
  y: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** Whether this press completes a double click, and what the card remembers afterwards. */
export function doubleClickStep(
  memory: PressMemory | null,
  press: PressInput,
): { isDouble: boolean; memory: PressMemory | null } {
  const modified = press.shiftKey || press.ctrlKey || press.metaKey || press.altKey;
  const isDouble =
    !modified &&
    memory !== null &&
    press.time - memory.time < POINTER_RULES.doubleClickMs &&
    Math.abs(press.x - memory.x) < POINTER_RULES.doubleClickPx &&
    Math.abs(press.y - memory.y) < POINTER_RULES.doubleClickPx;
  return { isDouble, memory: isDouble ? null : { time: press.time, x: press.x, y: press.y } };
}

export interface ResizeStart {
  width: number;
  height: number;
  centerX: number;
  centerY: number;
}

/** The text node's frame after dragging a corner by (dx, dy) world units: the opposite sides stay. */
export function resizeTextFrame(start: ResizeStart, corner: ResizeCorner, dx: number, dy: number): ResizeStart {
  const right = corner.endsWith('right');
  const bottom = corner.startsWith('bottom');
  const width = Math.max(POINTER_RULES.textMinWidth, start.width + (right ? dx : -dx));
  const height = Math.max(POINTER_RULES.textMinHeight, start.height + (bottom ? dy : -dy));
  const widthChange = width - start.width;
  const heightChange = height - start.height;
  return {
    width,
    height,
    centerX: start.centerX + (right ? widthChange : -widthChange) / 2,
    centerY: start.centerY + (bottom ? heightChange : -heightChange) / 2,
  };
}
