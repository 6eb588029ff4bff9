// Ratings and discard marks set from the keyboard on the selected nodes.
import type { CanvasNode } from '../model';

export const RATING_CLEARED_MESSAGE = '已清除节点评级';
export const RATING_SET_MESSAGE = (stars: number) => `已标记为 ${stars} 星`;
export const DISCARD_RESTORED_MESSAGE = '已恢复所选节点';
export const SELECTION_DISCARDED_MESSAGE = '已将所选节点标记为淘汰';
export const DISCARDED_MESSAGE = '已标记为淘汰';

/** 0 removes the rating. */
export function rateNodes(nodes: CanvasNode[], ids: readonly string[], rating: number): CanvasNode[] {
  const selected = new Set(ids);
  return nodes.map((node) => {
    if (!selected.has(node.id)) return node;
    const copy = { ...node };
    if (rating > 0) copy.rating = rating;
    else delete copy.rating;
    return copy;
  });
}

/** All discarded: all restored; otherwise all marked. */
export function toggleDiscarded(
  nodes: CanvasNode[],
  ids: readonly string[],
): { nodes: CanvasNode[]; restored: boolean } {
  const selected = new Set(ids);
  const targets = nodes.filter((node) => selected.has(node.id));
  const restored = targets.length > 0 && targets.every((node) => node.isDiscarded === true);
  return {
    restored,
    nodes: nodes.map((node) => {
      if (!selected.has(node.id)) return node;
      const copy = { ...node };
      if (restored) delete copy.isDiscarded;
      else copy.isDiscarded = true;
      return copy;
    }),
  };
}

/** One node marked (true) or restored (false, the field removed). */
export function setNodeDiscarded(nodes: CanvasNode[], id: string, discarded: boolean): CanvasNode[] {
  return nodes.map((node) => {
    if (node.id !== id) return node;
    const copy = { ...node };
    if (discarded) copy.isDiscarded = true;
    else delete copy.isDiscarded;
    return copy;
  });
}
