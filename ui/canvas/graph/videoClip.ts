// A trimmed clip of a video node becomes a new video node beside it, connected from it, with a
// history entry and an asset record.
import { now } from '../../foundation/clock';
import type { HistoryItem } from '../../projects/snapshot';
import { createEdge, createNodeId, type NodeInsertBatch } from '../factories';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../model';
import { hasEdgeBetween } from './edgeRules';
import type { GraphInsertOptions, GraphInsertProducer } from './guardedInsert';
import { freeSpotForNewNode, type PlacementContext } from './placement';

export const VIDEO_CLIP_LABEL = 'create trimmed video node';
export const VIDEO_CLIP_MESSAGES = {
  created: '视频片段已生成新节点',
  failed: '视频片段生成失败',
} as const;
/** World distance from the source's right edge where the search starts. */
export const VIDEO_CLIP_OFFSET = 32;
const CLIP_MIME_TYPE = 'video/mp4';
const FALLBACK_SOURCE_NAME = '视频';

export interface ClipRange {
  startSeconds: number;
  endSeconds: number;
}

export function canTrimNode(node: CanvasNode | undefined): node is CanvasNode & { content: string } {
  return !!node && displayNodeType(node.type) === 'video' && !!node.content;
}

/** A trimmed clip as the host saved it in the project. */
export interface TrimmedClip {
  /** "assets/videos/video_clip_…mp4", the name chosen here; never the host's absolute path. */
  relativePath: string;
  sizeBytes: number;
  strategy: string;
}

/** The asset-library entry a new clip gets. */
export interface VideoClipAsset {
  name: string;
  type: 'video';
  data: string;
  projectId?: string;
}

export function videoClipName(source: CanvasNode): string {
  return `${source.name || FALLBACK_SOURCE_NAME} 片段`;
}

/** The clip's node: the source's displayed size, at the free spot nearest its right side. */
export function planVideoClipNode(
  source: CanvasNode,
  clip: TrimmedClip,
  context: Pick<PlacementContext, 'nodes' | 'getNodeWidth' | 'getNodeHeight' | 'constrain'>,
): CanvasNode {
  const width = context.getNodeWidth(source);
  const height = context.getNodeHeight(source);
  const spot = freeSpotForNewNode({ x: source.x + width + VIDEO_CLIP_OFFSET, y: source.y }, width, height, context);
  return {
    id: createNodeId(),
    type: 'video',
    x: spot.x,
    y: spot.y,
    width,
    height,
    content: clip.relativePath,
    name: videoClipName(source),
    mediaMimeType: CLIP_MIME_TYPE,
    mediaSizeBytes: clip.sizeBytes,
  };
}

/** The root's state and services as the clip reads and writes them. */
export interface VideoClipTarget {
  getProjectId(): string;
  getNodes(): CanvasNode[];
  getEdges(): CanvasEdge[];
  /** Without the immediate edge save: the autosave loop saves the new edge with the node. */
  setEdges(edges: CanvasEdge[]): void;
  placement(): PlacementContext;
  commitInsert(
    label: string,
    producer: GraphInsertProducer,
    options: GraphInsertOptions,
  ): Promise<NodeInsertBatch | null>;
  trimVideoClip(projectId: string, content: string, startSeconds: number, endSeconds: number): Promise<TrimmedClip>;
  addHistoryItem(item: HistoryItem): void;
  addAssetRecord(record: VideoClipAsset): void;
  showToast(message: string): void;
}

/** true when the clip's node was made; every failure is shown and logged, never thrown. */
export async function createVideoClip(target: VideoClipTarget, sourceId: string, range: ClipRange): Promise<boolean> {
  const projectId = target.getProjectId();
  const findSource = () => target.getNodes().find((node) => node.id === sourceId);
  let toasted = false;
  const inserted = await target.commitInsert(
    VIDEO_CLIP_LABEL,
    async () => {
      const source = findSource();
      if (!canTrimNode(source)) return null;
      const clip = await target.trimVideoClip(projectId, source.content, range.startSeconds, range.endSeconds);
      // the source may have moved while the clip was cut
      const made = planVideoClipNode(findSource() ?? source, clip, target.placement());
      return { nodes: [made], selectedIds: [made.id] };
    },
    { errorMessage: VIDEO_CLIP_MESSAGES.failed, onError: () => void (toasted = true) },
  );
  const clip = inserted?.nodes[0];
  if (!clip) {
    // a result that arrived after a project switch is dropped without an error of its own
    if (!toasted) target.showToast(VIDEO_CLIP_MESSAGES.failed);
    return false;
  }
  const edge = { source: sourceId, target: clip.id };
  const edges = target.getEdges();
  if (findSource() && !hasEdgeBetween(edges, edge)) target.setEdges([...edges, createEdge(sourceId, 'right', clip.id)]);
  const name = clip.name || '视频片段';
  const content = clip.content ?? '';
  const time = now();
  target.addHistoryItem({ id: String(time), timestamp: time, type: 'video', content, nodeName: name });
  target.addAssetRecord({ name, type: 'video', data: content, projectId });
  target.showToast(VIDEO_CLIP_MESSAGES.created);
  return true;
}
