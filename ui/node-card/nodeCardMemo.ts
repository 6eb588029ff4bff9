// When a node card is drawn again. Lists, records and functions compare by identity, except the
// node list: a card reads only the nodes it is connected to (and its chosen frames), so a keystroke
// in one card's prompt, which makes a new list, redraws that card and its neighbours, not all.
import type { CanvasNode } from '../canvas/model';
import type { NodeCardProps, NodeCardSizeConfig } from './nodeCardProps';

export const NODE_CARD_COMPARED_NODE_FIELDS = [
  'id',
  'type',
  'x',
  'y',
  'width',
  'height',
  'name',
  'content',
  'mediaSizeBytes',
  'mediaMimeType',
  'promptText',
  'groupId',
  'groupName',
  'groupColor',
  'aspectRatio',
  'resolution',
  'imageQuality',
  'videoDuration',
  'videoResolution',
  'videoGenerateAudio',
  'videoGenerateAudioExplicit',
  'videoModerationStrategy',
  'videoGenerationMode',
  'videoFirstFrameNodeId',
  'videoLastFrameNodeId',
  'audioVoiceId',
  'audioSpeed',
  'audioTitle',
  'audioStyle',
  'audioNegativeStyle',
  'audioInstrumental',
  'audioCustomMode',
  'audioSourceTaskId',
  'audioSourceTrackIndex',
  'audioTracks',
  'audioActiveTrackIndex',
  'audioTransformAction',
  'audioContinueAt',
  'audioWorkbenchSection',
  'generationModelId',
  'generationStatus',
  'generationError',
  'generationCount',
  'generationRequestModelId',
  'generationActualModelId',
  'historyModelUnavailable',
  'generationActualPoints',
  'generationPointsBalance',
  'generationRequestId',
  'mediaTask',
  'autoFitImageOnLoad',
  'doodleLayers',
  'noteData',
  'rating',
] as const satisfies readonly (keyof CanvasNode)[];

export const NODE_CARD_COMPARED_PROPS = [
  'currentProjectId',
  'edges',
  'isGroupNodeLocked',
  'isSelected',
  'isNoteActive',
  'noteControlsVisible',
  'selectedCount',
  'canvasTheme',
  'models',
  'projectModelPreferences',
  'onCreateStillFrame',
  'onCreateVideoClip',
  'isDoodle',
] as const satisfies readonly (keyof NodeCardProps)[];

export const NODE_CARD_SIZE_CONFIG_FIELDS = [
  'nodeWidth',
  'nodeHeight',
  'audioHeight',
  'fontSize',
  'promptBarWidth',
  'promptBorderRadius',
  'hitRadius',
  'magneticBallSize',
  'promptFontSize',
  'nodeBorderRadius',
  'promptBtnIconSize',
  'promptBtnPadding',
  'promptBtnFontSize',
  'promptDropdownItemPadding',
] as const satisfies readonly (keyof NodeCardSizeConfig)[];

const indexes = new WeakMap<readonly CanvasNode[], Map<string, CanvasNode>>();

function byIdOf(nodes: readonly CanvasNode[]): Map<string, CanvasNode> {
  let index = indexes.get(nodes);
  if (!index) {
    index = new Map(nodes.map((node) => [node.id, node]));
    indexes.set(nodes, index);
  }
  return index;
}

/** The ids of the nodes a card reads from the node list: both ends of its edges and its frames. */
export function cardNeighbourIds(node: CanvasNode, edges: NodeCardProps['edges']): Set<string> {
  const ids = new Set<string>();
  for (const edge of edges) {
    if (edge.target === node.id) ids.add(edge.source);
    if (edge.source === node.id) ids.add(edge.target);
  }
  if (node.videoFirstFrameNodeId) ids.add(node.videoFirstFrameNodeId);
  if (node.videoLastFrameNodeId) ids.add(node.videoLastFrameNodeId);
  return ids;
}

/** True when every node the card reads is the same record (or absent) in both lists. */
function sameNeighbours(previous: NodeCardProps, next: NodeCardProps): boolean {
  if (previous.allNodes === next.allNodes) return true;
  const before = byIdOf(previous.allNodes);
  const after = byIdOf(next.allNodes);
  for (const id of cardNeighbourIds(next.node, next.edges)) if (before.get(id) !== after.get(id)) return false;
  return true;
}

/** The memo comparator: true when the card may keep its last drawing. */
export function areNodeCardPropsEqual(previous: NodeCardProps, next: NodeCardProps): boolean {
  for (const field of NODE_CARD_COMPARED_NODE_FIELDS) if (previous.node[field] !== next.node[field]) return false;
  for (const prop of NODE_CARD_COMPARED_PROPS) if (previous[prop] !== next[prop]) return false;
  if (!sameNeighbours(previous, next)) return false;
  for (const field of NODE_CARD_SIZE_CONFIG_FIELDS) {
    if (previous.sizeConfig[field] !== next.sizeConfig[field]) return false;
  }
  return true;
}
