// Groups as their frames draw them: collected in node order, each with the box of its members.
import { hasFinitePosition, nodeWorldRect, worldBox, type WorldBox } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';

/** The frame lies this far outside its members' box. */
export const GROUP_FRAME_PADDING = 16;
/** The title row sits this far above the frame's top-left corner. */
export const GROUP_TITLE_OFFSET = 32;

export interface GroupFrame {
  groupId: string;
  name: string;
  color: string | undefined;
  memberIds: string[];
  /** The members' box (without the frame's padding). */
  box: WorldBox;
}

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

/** A colour the frame can draw with its two alpha suffixes; anything else draws as no colour. */
export function frameColor(color: unknown): string | undefined {
  return typeof color === 'string' && HEX_COLOR.test(color) ? color : undefined;
}

export function collectGroupFrames(
  nodes: readonly CanvasNode[],
  getNodeWidth: NodeSizeOf,
  getNodeHeight: NodeSizeOf,
  newGroupLabel: string,
): GroupFrame[] {
  const frames = new Map<string, GroupFrame>();
  for (const node of nodes) {
    if (!node.groupId || !hasFinitePosition(node)) continue;
    const rect = nodeWorldRect(node, getNodeWidth, getNodeHeight);
    const frame = frames.get(node.groupId);
    if (!frame) {
      frames.set(node.groupId, {
        groupId: node.groupId,
        name: node.groupName || newGroupLabel,
        color: frameColor(node.groupColor),
        memberIds: [node.id],
        box: rect,
      });
      continue;
    }
    frame.memberIds.push(node.id);
    frame.box = worldBox(
      Math.min(frame.box.left, rect.left),
      Math.min(frame.box.top, rect.top),
      Math.max(frame.box.right, rect.right),
      Math.max(frame.box.bottom, rect.bottom),
    );
  }
  return [...frames.values()];
}
