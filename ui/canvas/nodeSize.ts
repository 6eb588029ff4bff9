// The size a node is laid out and hit-tested with: its own size, else the default for its type at
// the current node scale. The record itself keeps no size until one is set.
import { displayNodeType, type CanvasNode } from './model';
import { DEFAULT_AUDIO_NODE_HEIGHT, DEFAULT_NODE_HEIGHT, DEFAULT_NODE_WIDTH } from './mediaSize';

/** The node-size preference of the interface settings; a stored 0 or garbage reads as this. */
export const DEFAULT_NODE_SCALE = 1;

export interface DefaultNodeSizes {
  width: number;
  height: number;
  audioHeight: number;
}

export type NodeSizeOf = (node: CanvasNode) => number;

export function defaultNodeSizes(nodeScale: number = DEFAULT_NODE_SCALE): DefaultNodeSizes {
  const scale = Number.isFinite(nodeScale) && nodeScale > 0 ? nodeScale : DEFAULT_NODE_SCALE;
  return {
    width: Math.round(DEFAULT_NODE_WIDTH * scale),
    height: Math.round(DEFAULT_NODE_HEIGHT * scale),
    audioHeight: Math.round(DEFAULT_AUDIO_NODE_HEIGHT * scale),
  };
}

/** A usable stored size: finite and positive; anything else counts as not set. */
export function isUsableSize(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

export function defaultHeightForType(node: Pick<CanvasNode, 'type'>, sizes: DefaultNodeSizes): number {
  return displayNodeType(node.type) === 'audio' ? sizes.audioHeight : sizes.height;
}

export function nodeWidth(node: CanvasNode, sizes: DefaultNodeSizes = defaultNodeSizes()): number {
  return isUsableSize(node.width) ? node.width : sizes.width;
}

export function nodeHeight(node: CanvasNode, sizes: DefaultNodeSizes = defaultNodeSizes()): number {
  return isUsableSize(node.height) ? node.height : defaultHeightForType(node, sizes);
}

/** The width and height functions the geometry takes, bound to one node scale. */
export function nodeSizeFunctions(nodeScale: number = DEFAULT_NODE_SCALE): {
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
} {
  const sizes = defaultNodeSizes(nodeScale);
  return { getNodeWidth: (node) => nodeWidth(node, sizes), getNodeHeight: (node) => nodeHeight(node, sizes) };
}
