// A new aspect ratio for a node: its size fitted to a short side, moved so its bottom edge stays.
import type { CanvasNode } from '../../canvas/model';
import { fitMediaDisplaySize } from '../../media/mediaSize';
import type { NodePatch } from '../nodeCardProps';

export interface AspectRatioChange {
  patch: NodePatch;
  /** The node's new centre y. */
  y: number;
}

function ratioTerms(ratio: string): [number, number] | null {
  const [w, h] = ratio.split(':').map(Number);
  return Number.isFinite(w) && Number.isFinite(h) && w > 0 && h > 0 ? [w, h] : null;
}

/**
 * `currentHeight` is the height the card draws now; `defaultSize` the interface's node size.
 * "auto" drops the stored size (the node takes the default height); a ratio that cannot be read
 * changes nothing.
 */
export function aspectRatioChange(
  node: Pick<CanvasNode, 'y'>,
  ratio: string,
  currentHeight: number,
  defaultSize: { width: number; height: number },
  shortSide = Math.min(defaultSize.width, defaultSize.height),
): AspectRatioChange | null {
  if (ratio === 'auto') {
    return {
      patch: { aspectRatio: 'auto', width: undefined, height: undefined },
      y: node.y + (currentHeight - defaultSize.height) / 2,
    };
  }
  const terms = ratioTerms(ratio);
  if (!terms) return null;
  const size = fitMediaDisplaySize(terms[0], terms[1], shortSide);
  return {
    patch: { aspectRatio: ratio, width: size.width, height: size.height },
    y: node.y + (currentHeight - size.height) / 2,
  };
}
