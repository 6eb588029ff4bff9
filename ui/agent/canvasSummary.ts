// The compact description of the canvas that the assistant's system prompt carries. It holds
// previews, never a node's media or track addresses, and nothing of the model list (relay keys).
import type { CanvasEdge, CanvasNode, JsonValue } from '../canvas/model';
import type { AgentRecord } from './mediaContent';

export const SUMMARY_RECENT_ITEMS = 5;
const DATA_PREVIEW_LENGTH = 48;
const TEXT_PREVIEW_LENGTH = 160;

export function contentPreview(value: unknown): string {
  if (typeof value !== 'string') return '';
  const text = value.trim();
  if (text.startsWith('data:')) return text.slice(0, DATA_PREVIEW_LENGTH);
  return text.replace(/\s+/g, ' ').slice(0, TEXT_PREVIEW_LENGTH);
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function nodeEntry(node: CanvasNode) {
  const taskId = node.mediaTask?.taskId;
  // key order is the order the model reads; undefined values drop out of the JSON text
  return {
    id: node.id,
    type: node.type,
    name: text(node.name),
    x: Math.round(node.x),
    y: Math.round(node.y),
    prompt: text(node.promptText),
    contentPreview: contentPreview(node.content),
    model: text(node.generationModelId),
    aspectRatio: text(node.aspectRatio),
    resolution: text(node.resolution),
    imageQuality: text(node.imageQuality),
    videoDuration: node.videoDuration,
    videoResolution: text(node.videoResolution),
    videoGenerateAudio: node.videoGenerateAudio,
    audioTitle: text(node.audioTitle),
    audioStyle: text(node.audioStyle),
    audioInstrumental: node.audioInstrumental,
    audioCustomMode: node.audioCustomMode,
    audioSourceTaskId: text(node.audioSourceTaskId),
    audioTrackCount: node.audioTracks?.length ?? 0,
    audioActiveTrackIndex: node.audioActiveTrackIndex,
    mediaTaskId: text(taskId),
    generationActualPoints: node.generationActualPoints,
    generationStatus: node.generationStatus,
    generationError: node.generationError,
  };
}

const recordText = (record: AgentRecord, key: keyof AgentRecord): string => text(record[key] as JsonValue);

export interface CanvasSummarySource {
  nodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  /** Newest first. */
  historyItems: readonly AgentRecord[];
  /** The current project's entries, newest first. */
  assets: readonly AgentRecord[];
}

export function buildCanvasSummary({ nodes, edges, historyItems, assets }: CanvasSummarySource): string {
  return JSON.stringify({
    nodeCount: nodes.length,
    edgeCount: edges.length,
    nodes: nodes.map(nodeEntry),
    edges: edges.map((edge) => ({ source: edge.source, target: edge.target })),
    recentHistory: historyItems.slice(0, SUMMARY_RECENT_ITEMS).map((item) => ({
      type: recordText(item, 'type'),
      nodeName: recordText(item, 'nodeName'),
      contentPreview: contentPreview(item.content),
      prompt: recordText(item, 'promptText'),
    })),
    recentAssets: assets.slice(0, SUMMARY_RECENT_ITEMS).map((asset) => ({
      type: recordText(asset, 'type'),
      name: recordText(asset, 'name'),
      contentPreview: contentPreview(asset.data),
      prompt: recordText(asset, 'prompt'),
    })),
  });
}
