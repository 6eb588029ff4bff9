// Factories for new nodes and edges, and the copy rule for nodes.
import { randomBase36 } from '../foundation/ids';
import {
  isMediaNodeType,
  type CanvasEdge,
  type CanvasNode,
  type CanvasNodeType,
  type MediaNodeKind,
  type PreviewStatus,
} from './model';
import { DEFAULT_AUDIO_NODE_HEIGHT, DEFAULT_NODE_WIDTH, fitMediaDisplaySize, type MediaSize } from './mediaSize';

/** Ids of nodes made by the factories. */
export const NODE_ID_LENGTH = 9;
/** Ids of pasted and drag-duplicated nodes and edges, and of groups made on the canvas. */
export const COPY_ID_LENGTH = 7;
export const EDGE_ID_PREFIX = 'edge-';
/** Random part of a new edge id, after the prefix. */
export const EDGE_ID_LENGTH = 9;

export const createNodeId = (): string => randomBase36(NODE_ID_LENGTH);
export const createCopyId = (): string => randomBase36(COPY_ID_LENGTH);
export const createEdgeId = (): string => `${EDGE_ID_PREFIX}${randomBase36(EDGE_ID_LENGTH)}`;

export const EMPTY_NODE_TEXT_FIELDS: Readonly<Pick<CanvasNode, 'content' | 'name' | 'promptText'>> = Object.freeze({
  content: '',
  name: '',
  promptText: '',
});

/** What a new video node starts with. */
export const VIDEO_NODE_DEFAULTS: Readonly<
  Pick<CanvasNode, 'generationModelId' | 'videoGenerationMode' | 'videoResolution' | 'videoDuration' | 'aspectRatio'>
> = Object.freeze({
  generationModelId: 'seedance-2.0-fast',
  videoGenerationMode: 'auto',
  videoResolution: '720P',
  videoDuration: 5,
  aspectRatio: '16:9',
});

export function createTextNode(content: string, x: number, y: number, name = '', promptText = ''): CanvasNode {
  return { ...EMPTY_NODE_TEXT_FIELDS, id: createNodeId(), type: 'text', x, y, content, name, promptText };
}

export function createTypedNode(type: CanvasNodeType, x: number, y: number): CanvasNode {
  const node: CanvasNode = { ...EMPTY_NODE_TEXT_FIELDS, id: createNodeId(), type, x, y };
  return type === 'video' ? { ...node, ...VIDEO_NODE_DEFAULTS } : node;
}

/** The batch the guarded insert takes. */
export interface NodeInsertBatch {
  nodes: CanvasNode[];
  edges?: CanvasEdge[];
  selectedIds?: string[];
}

export function createNodeInsertBatch(
  type: CanvasNodeType,
  x: number,
  y: number,
  makeEdges?: (node: CanvasNode) => CanvasEdge[] | null | undefined,
): NodeInsertBatch {
  const node = createTypedNode(type, x, y);
  const edges = makeEdges?.(node);
  return edges && edges.length > 0
    ? { nodes: [node], edges, selectedIds: [node.id] }
    : { nodes: [node], selectedIds: [node.id] };
}

/** The parts of an imported media record that sizing and node creation read. */
export interface MediaNodeSource {
  type: MediaNodeKind;
  /** What the node stores as its content. */
  relativePath: string;
  name: string;
  mimeType?: string;
  sizeBytes?: number;
  width?: number;
  height?: number;
  /** Reduced "w:h". */
  aspectRatio?: string;
  previewStatus?: PreviewStatus;
}

/** Ratios from width and height pass as whole terms with this many steps per unit. */
const RATIO_TERM_SCALE = 10_000;

function parseAspectRatio(text: string | undefined): [number, number] | null {
  const parts = (text ?? '').split(':');
  if (parts.length !== 2) return null;
  const [a, b] = parts.map((part) => (part.trim() === '' ? Number.NaN : Number(part)));
  return a > 0 && b > 0 && Number.isFinite(a) && Number.isFinite(b) ? [a, b] : null;
}

const positive = (value: number | undefined): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

/** Display size of a media node inside a box; audio nodes take the box width and the audio height. */
export function fitMediaNodeSize(
  media: Pick<MediaNodeSource, 'type' | 'width' | 'height' | 'aspectRatio'>,
  boxWidth: number,
  boxHeight: number,
  audioHeight: number = boxHeight,
): MediaSize {
  if (media.type === 'audio') {
    return {
      width: positive(boxWidth) ? boxWidth : DEFAULT_NODE_WIDTH,
      height: positive(audioHeight) ? audioHeight : DEFAULT_AUDIO_NODE_HEIGHT,
    };
  }
  const target = Math.min(boxWidth, boxHeight);
  const terms = parseAspectRatio(media.aspectRatio);
  if (terms) return fitMediaDisplaySize(terms[0], terms[1], target);
  const ratio =
    positive(media.width) && positive(media.height)
      ? media.width / media.height
      : positive(boxWidth) && positive(boxHeight)
        ? boxWidth / boxHeight
        : 1;
  return fitMediaDisplaySize(Math.round(ratio * RATIO_TERM_SCALE), RATIO_TERM_SCALE, target);
}

/** "clip.final.mp4" → "clip.final"; a name that is only an extension is kept. */
function withoutExtension(name: string): string {
  const stem = name.replace(/\.[^./\\]*$/, '');
  return stem === '' ? name : stem;
}

export function createMediaNodeFromAsset(
  media: MediaNodeSource,
  x: number,
  y: number,
  boxWidth: number,
  boxHeight: number,
  audioHeight: number,
  name?: string,
  promptText?: string,
): CanvasNode {
  const size = fitMediaNodeSize(media, boxWidth, boxHeight, audioHeight);
  const node: CanvasNode = {
    id: createNodeId(),
    type: media.type,
    x,
    y,
    width: size.width,
    height: size.height,
    content: media.relativePath,
    name: name ?? withoutExtension(media.name),
    promptText: promptText ?? '',
  };
  if (media.aspectRatio !== undefined) node.aspectRatio = media.aspectRatio;
  if (media.sizeBytes !== undefined) node.mediaSizeBytes = media.sizeBytes;
  if (media.mimeType !== undefined) node.mediaMimeType = media.mimeType;
  if (media.previewStatus !== undefined) node.previewStatus = media.previewStatus;
  if (media.type === 'image') node.autoFitImageOnLoad = true;
  return node;
}

/** Side "right" makes `nodeId` the source; any other side makes it the target. */
export function createEdge(nodeId: string, side: string, otherId: string): CanvasEdge {
  const [source, target] = side === 'right' ? [nodeId, otherId] : [otherId, nodeId];
  return { id: createEdgeId(), source, target, sourceHandle: 'right', targetHandle: 'left' };
}

/** Fields of a run that belong to the original and never travel with a copy. */
const RUN_FIELDS_CLEARED_BY_COPY = [
  'generationError',
  'generationRequestModelId',
  'generationActualModelId',
  'generationEstimatedPoints',
  'generationActualPoints',
  'generationPointsBalance',
  'generationRequestId',
  'mediaTask',
] as const satisfies ReadonlyArray<keyof CanvasNode>;

/** A deep copy with the run state reset; the caller gives it a new id. */
export function cloneNodeForCopy(node: CanvasNode): CanvasNode {
  const copy = JSON.parse(JSON.stringify(node)) as CanvasNode;
  for (const field of RUN_FIELDS_CLEARED_BY_COPY) delete copy[field];
  const finishedMedia = isMediaNodeType(node.type) && (node.content ?? '').trim() !== '';
  copy.generationStatus = finishedMedia ? 'success' : 'idle';
  if (!finishedMedia) delete copy.previewStatus;
  return copy;
}
