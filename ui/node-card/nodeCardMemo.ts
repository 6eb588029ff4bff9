// When a node card is drawn again. Lists, records and functions compare by identity, so any node
// change (a new `allNodes`) redraws every card; the list spares cards whose own props are unchanged.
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
  'allNodes',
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

/** The memo comparator: true when the card may keep its last drawing. */
export function areNodeCardPropsEqual(previous: NodeCardProps, next: NodeCardProps): boolean {
  for (const field of NODE_CARD_COMPARED_NODE_FIELDS) if (previous.node[field] !== next.node[field]) return false;
  for (const prop of NODE_CARD_COMPARED_PROPS) if (previous[prop] !== next[prop]) return false;
  for (const field of NODE_CARD_SIZE_CONFIG_FIELDS) {
    if (previous.sizeConfig[field] !== next.sizeConfig[field]) return false;
  }
  return true;
}
