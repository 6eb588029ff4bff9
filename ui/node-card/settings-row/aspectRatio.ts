// Setting a node's ratio resizes it around its bottom edge, so the prompt bar under it stays put.
import { displayNodeType, type CanvasNode } from '../../canvas/model';
import { fitMediaDisplaySize, MEDIA_TARGET_SHORT_SIDE } from '../../media/mediaSize';
import type { NodeCardSizeConfig, NodePatch } from '../nodeCardProps';

export interface AspectRatioContext {
  /** The node's drawn height before the change. */
  currentHeight: number;
  sizeConfig: Pick<NodeCardSizeConfig, 'nodeWidth' | 'nodeHeight'>;
  /** The card is busy with a generation. */
  busy: boolean;
}

export interface AspectRatioChange {
  patch: NodePatch;
  /** The node's new centre, its bottom edge where it was. */
  y: number;
}

export function aspectRatioChange(
  node: CanvasNode,
  ratio: string,
  { currentHeight, sizeConfig, busy }: AspectRatioContext,
): AspectRatioChange | undefined {
  if (ratio === 'auto') {
    return {
      patch: { aspectRatio: 'auto', width: undefined, height: undefined },
      y: node.y + (currentHeight - sizeConfig.nodeHeight) / 2,
    };
  }
  const [w, h] = ratio.split(':').map(Number);
  if (!(w > 0) || !(h > 0) || !Number.isFinite(w) || !Number.isFinite(h)) return undefined;
  // A ratio picked while an image is being made keeps the node small until its result arrives.
  const target =
    busy && displayNodeType(node.type) === 'image'
      ? MEDIA_TARGET_SHORT_SIDE
      : Math.min(sizeConfig.nodeWidth, sizeConfig.nodeHeight);
  const size = fitMediaDisplaySize(w, h, target);
  return {
    patch: { aspectRatio: ratio, width: size.width, height: size.height },
    y: node.y + (currentHeight - size.height) / 2,
  };
}
