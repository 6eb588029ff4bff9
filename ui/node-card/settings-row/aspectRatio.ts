// Setting a node's ratio resizes it around its bottom edge, so the prompt bar under it stays put.
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import type { NodeCardSizeConfig } from '../nodeCardProps';
import { fitMediaDisplaySize, MEDIA_TARGET_SHORT_SIDE } from '../../canvas/mediaSize';

export interface AspectRatioContext {
  /** The node's drawn height before the change. */
  currentHeight: number;
  sizeConfig: Pick<NodeCardSizeConfig, 'nodeWidth' | 'nodeHeight' | 'audioHeight'>;
  /** The card is busy with a generation. */
  busy?: boolean;
  /** The short side to fit; by default the interface's node size. */
  shortSide?: number;
}

export interface AspectRatioChange {
  patch: NodePatch;
  /** The node's new centre, its bottom edge where it was. */
  y: number;
}

/** "auto" drops the stored size, so the node takes its default height; an unreadable ratio changes nothing. */
export function aspectRatioChange(
  node: Pick<CanvasNode, 'type' | 'y'>,
  ratio: string,
  { currentHeight, sizeConfig, busy = false, shortSide }: AspectRatioContext,
): AspectRatioChange | undefined {
  const type = displayNodeType(node.type);
  const defaultHeight = type === 'audio' ? sizeConfig.audioHeight : sizeConfig.nodeHeight;
  if (ratio === 'auto') {
    return {
      patch: { aspectRatio: 'auto', width: undefined, height: undefined },
      y: node.y + (currentHeight - defaultHeight) / 2,
    };
  }
  const [w, h] = ratio.split(':').map(Number);
  if (!(w > 0) || !(h > 0) || !Number.isFinite(w) || !Number.isFinite(h)) return undefined;
  // A ratio picked while an image is being made keeps the node small until its result arrives.
  const target =
    shortSide ?? (busy && type === 'image' ? MEDIA_TARGET_SHORT_SIDE : Math.min(sizeConfig.nodeWidth, defaultHeight));
  const size = fitMediaDisplaySize(w, h, target);
  return {
    patch: { aspectRatio: ratio, width: size.width, height: size.height },
    y: node.y + (currentHeight - size.height) / 2,
  };
}
