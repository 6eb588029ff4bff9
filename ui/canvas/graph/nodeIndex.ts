// Node lists by id, made once per list. Every card reads its neighbours from the same list: a
// lookup table of its own per card would cost a thousand-node canvas a million entries on each
// drawing of all cards.
import type { CanvasNode } from '../model';

const indexes = new WeakMap<readonly CanvasNode[], ReadonlyMap<string, CanvasNode>>();

/** The nodes of this list by id; of a repeated id the last, as `new Map(entries)` keeps. */
export function nodesById(nodes: readonly CanvasNode[]): ReadonlyMap<string, CanvasNode> {
  let index = indexes.get(nodes);
  if (!index) {
    index = new Map(nodes.map((node) => [node.id, node]));
    indexes.set(nodes, index);
  }
  return index;
}
