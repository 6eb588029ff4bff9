// An image node holding one frame of a video, placed beside the video.
import { createNodeId, type NodeInsertBatch } from '../factories';
import { findFreeNodeSpot, NEW_NODE_GAP } from '../geometry/freeSpot';
import { displayNodeType, type CanvasNode } from '../model';
import { DERIVED_IMAGE_MIME } from './derivedImage';
import type { PlacementContext } from './placement';
import { fitMediaDisplaySize } from '../mediaSize';

export const STILL_FRAME_LABEL = 'create image node from video still frame';
export const STILL_FRAME_STEM_PREFIX = 'video_still_';
/** World distance between the video's right edge and the frame's left edge. */
const STILL_FRAME_OFFSET = 32;

export interface StillFrame {
  /** The stored picture (project media or the browser media store). */
  content: string;
  width: number;
  height: number;
}

export const isVideoNode = (node: CanvasNode | undefined): node is CanvasNode =>
  !!node && displayNodeType(node.type) === 'video';

/** The frame's node beside the video; the video keeps the selection. */
export function planStillFrame(source: CanvasNode, frame: StillFrame, context: PlacementContext): NodeInsertBatch {
  const size = fitMediaDisplaySize(frame.width, frame.height, Math.min(context.sizes.width, context.sizes.height));
  const sourceWidth = context.getNodeWidth(source);
  const spot = findFreeNodeSpot(
    source.x + (sourceWidth + size.width) / 2 + STILL_FRAME_OFFSET,
    source.y,
    context.nodes,
    {
      width: size.width,
      height: size.height,
      gap: NEW_NODE_GAP,
      getNodeWidth: context.getNodeWidth,
      getNodeHeight: context.getNodeHeight,
      constrain: context.constrain,
    },
  );
  const node: CanvasNode = {
    id: createNodeId(),
    type: 'image',
    x: spot.x,
    y: spot.y,
    width: size.width,
    height: size.height,
    content: frame.content,
    name: `${source.name?.trim() || '视频'} 静帧`,
    promptText: '',
    mediaMimeType: DERIVED_IMAGE_MIME,
  };
  return { nodes: [node], selectedIds: [source.id] };
}
