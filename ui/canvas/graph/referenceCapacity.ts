// How many references of each media kind a video node's model takes, checked when an edge into
// it is made.
import { getVideoModelCapabilities, type ReferenceKind } from '../../ai/capabilities/video';
import { VIDEO_NODE_DEFAULTS } from '../factories';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../model';

/** Limits of a model that names none. */
export const DEFAULT_REFERENCE_LIMITS = Object.freeze({ maxTotal: 4, maxImages: 4, maxVideos: 0, maxAudios: 0 });
const DEFAULT_VIDEO_MODEL = VIDEO_NODE_DEFAULTS.generationModelId ?? 'seedance-2.0-fast';

export const REFERENCE_CAPACITY_MESSAGES = {
  images: (limit: number) => `多参最多支持 ${limit} 张图片。`,
  videos: (limit: number) => `多参最多支持 ${limit} 个视频。`,
  audios: (limit: number) => `多参最多支持 ${limit} 段音频。`,
  total: (limit: number) => `多参最多支持 ${limit} 个媒体素材。`,
} as const;

export function referenceKindOf(node: CanvasNode | undefined): ReferenceKind | null {
  if (!node) return null;
  const type = displayNodeType(node.type);
  if (type === 'image' || type === 'doodle') return 'image';
  if (type === 'video' || type === 'audio') return type;
  return null;
}

/** The refusal message for a new edge, or null when the target takes it. */
export function checkReferenceCapacity(
  nodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  edge: Pick<CanvasEdge, 'source' | 'target'>,
): string | null {
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const target = byId.get(edge.target);
  if (!target || displayNodeType(target.type) !== 'video') return null;
  if (!referenceKindOf(byId.get(edge.source))) return null;
  if (target.videoGenerationMode === 'first-last-frame') return null;

  const counts = { image: 0, video: 0, audio: 0 };
  const sources = [...edges.filter((each) => each.target === target.id).map((each) => each.source), edge.source];
  for (const id of sources) {
    const kind = referenceKindOf(byId.get(id));
    if (kind) counts[kind] += 1;
  }
  const limits =
    getVideoModelCapabilities(target.generationModelId || DEFAULT_VIDEO_MODEL).referenceInputs ??
    DEFAULT_REFERENCE_LIMITS;
  if (counts.image > limits.maxImages) return REFERENCE_CAPACITY_MESSAGES.images(limits.maxImages);
  if (counts.video > limits.maxVideos) return REFERENCE_CAPACITY_MESSAGES.videos(limits.maxVideos);
  if (counts.audio > limits.maxAudios) return REFERENCE_CAPACITY_MESSAGES.audios(limits.maxAudios);
  const total = counts.image + counts.video + counts.audio;
  if (total > limits.maxTotal) return REFERENCE_CAPACITY_MESSAGES.total(limits.maxTotal);
  return null;
}

/**
 * Checks several new edges in order, each against the edges accepted before it, so five images
 * cannot each pass a limit of four. Answers the accepted edges and the first refusal.
 */
export function checkReferenceCapacityInTurn(
  nodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  added: readonly CanvasEdge[],
): { accepted: CanvasEdge[]; message: string | null } {
  const accepted: CanvasEdge[] = [];
  let message: string | null = null;
  for (const edge of added) {
    const refusal = checkReferenceCapacity(nodes, [...edges, ...accepted], edge);
    if (refusal) message ??= refusal;
    else accepted.push(edge);
  }
  return { accepted, message };
}
