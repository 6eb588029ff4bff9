// An image node made from another node's picture (the note's annotated copy), beside its source.
import { createNodeId, cloneNodeForCopy } from '../factories';
import { findFreeNodeSpot, NEW_NODE_GAP } from '../geometry/freeSpot';
import { displayNodeType, type CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';
import type { ConstrainPoint } from './placement';

/** World distance from the source's right edge where the search starts. */
export const DERIVED_IMAGE_OFFSET = 40;
export const DERIVED_IMAGE_MIME = 'image/png';

export interface DerivedPicture {
  /** A stored reference (project media or the browser media store), never an inline picture. */
  content: string;
  name: string;
  promptText: string;
}

export function canDeriveImage(source: CanvasNode | undefined): source is CanvasNode {
  if (!source) return false;
  const type = displayNodeType(source.type);
  return (type === 'image' || type === 'video') && (source.content ?? '').trim() !== '';
}

export function planDerivedImage(
  source: CanvasNode,
  picture: DerivedPicture,
  context: {
    nodes: readonly CanvasNode[];
    getNodeWidth: NodeSizeOf;
    getNodeHeight: NodeSizeOf;
    constrain: ConstrainPoint;
  },
): CanvasNode {
  const copy = cloneNodeForCopy(source);
  for (const field of [
    'groupId',
    'groupName',
    'generationError',
    'generationRequestId',
    'mediaTask',
    'noteData',
  ] as const) {
    delete copy[field];
  }
  const width = context.getNodeWidth(source);
  const height = context.getNodeHeight(source);
  const spot = findFreeNodeSpot(source.x + width + DERIVED_IMAGE_OFFSET, source.y, context.nodes, {
    width,
    height,
    gap: NEW_NODE_GAP,
    getNodeWidth: context.getNodeWidth,
    getNodeHeight: context.getNodeHeight,
    constrain: context.constrain,
  });
  return {
    ...copy,
    id: createNodeId(),
    type: 'image',
    x: spot.x,
    y: spot.y,
    content: picture.content,
    name: picture.name,
    promptText: picture.promptText,
    mediaMimeType: DERIVED_IMAGE_MIME,
    generationStatus: 'success',
  };
}
