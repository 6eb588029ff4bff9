// The records of the canvas graph as they are stored in a project: nodes, edges and the viewport.
// An absent optional field means "not set"; defaults are applied where a value is read, never
// written back into the record.
import type { DoodleLayer, NoteData } from './records/drawing';
import type { MediaTask } from './records/mediaTask';
import type { StoryboardDocument } from './records/storyboard';

/** Node types the canvas creates. */
export const NODE_TYPES = ['text', 'image', 'video', 'audio', 'doodle', '3d'] as const;
export type CanvasNodeKind = (typeof NODE_TYPES)[number];

/** Stored by older versions for video nodes; read as "video" for display and naming. */
export const LEGACY_AVATAR_VIDEO_TYPE = 'avatar_video';
export type CanvasNodeType = CanvasNodeKind | typeof LEGACY_AVATAR_VIDEO_TYPE;

export type MediaNodeKind = 'image' | 'video' | 'audio';

/** The type a node is shown and named as. */
export function displayNodeType(type: CanvasNodeType): CanvasNodeKind {
  return type === LEGACY_AVATAR_VIDEO_TYPE ? 'video' : type;
}

export function isMediaNodeType(type: CanvasNodeType): boolean {
  const shown = displayNodeType(type);
  return shown === 'image' || shown === 'video' || shown === 'audio';
}

// Records other subsystems own and the canvas only stores and copies. They are JSON values in a
// project; their shapes are in records/, and the owning modules keep their rules.
export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue };
/** The running or last media job of a node. */
export type { MediaTask } from './records/mediaTask';
/** A node's note with its annotation strokes; one drawing layer of an image or video node. */
export type { DoodleLayer, NoteData } from './records/drawing';
/** The storyboard kept in a doodle node. */
export type { StoryboardDocument };
/** One result track of a music task, as the audio node keeps it. */
export interface AudioTrack {
  /** From 1. */
  audioIndex: number;
  url: string;
  /** Always set on new tracks; tracks of older projects may lack it (the stems clean-up fills it in). */
  displayLabel?: string;
  title?: string;
  stemType?: string;
  duration?: number;
  lyrics?: string;
  tags?: string;
  imageUrl?: string;
}
export type MusicTrack = AudioTrack;

/** A piece of a prompt: typed text, or a reference to an upstream node. */
export type PromptSegment = { type: 'text'; text: string } | { type: 'reference'; nodeId: string };

export type GenerationStatus = 'idle' | 'pending' | 'processing' | 'success' | 'failed' | 'attention';
export type PreviewStatus = 'ready' | 'degraded';
export type ImageQuality = 'low' | 'medium' | 'high';
export type VideoGenerationMode = 'auto' | 'first-last-frame' | 'omni-reference';
export type VideoModerationStrategy = 'default' | 'skip';
export type AudioCloneStatus = 'idle' | 'uploading' | 'cloning' | 'ready' | 'failed';
export type MediaCertificationStatus = 'unverified' | 'pending' | 'ready' | 'failed';

export interface CanvasNode {
  // Identity, geometry and content. Position is the centre, in world units.
  id: string;
  type: CanvasNodeType;
  x: number;
  y: number;
  width?: number;
  height?: number;
  content?: string;
  name?: string;
  aspectRatio?: string;
  mediaMimeType?: string;
  mediaSizeBytes?: number;
  previewStatus?: PreviewStatus;
  autoFitImageOnLoad?: boolean;
  historyModelUnavailable?: boolean;
  groupId?: string;
  groupName?: string;
  groupColor?: string;
  rating?: number;
  isDiscarded?: boolean;
  noteData?: NoteData;
  doodleLayers?: DoodleLayer[];
  doodleData?: StoryboardDocument;

  // Prompt.
  promptSegments?: PromptSegment[];
  promptText?: string;
  promptReferenceNodeIds?: string[];

  // Generation state.
  generationStatus?: GenerationStatus;
  generationError?: string;
  generationModelId?: string;
  generationRequestModelId?: string;
  generationActualModelId?: string;
  generationEstimatedPoints?: number;
  generationActualPoints?: number;
  generationPointsBalance?: number;
  generationRequestId?: string;
  generationCount?: number;
  mediaTask?: MediaTask;

  // Text settings.
  textWebSearchEnabled?: boolean;

  // Image settings.
  resolution?: string;
  imageQuality?: ImageQuality;

  // Video settings.
  videoGenerationMode?: VideoGenerationMode;
  videoResolution?: string;
  videoDuration?: number;
  videoGenerateAudio?: boolean;
  videoGenerateAudioExplicit?: boolean;
  videoModerationStrategy?: VideoModerationStrategy;
  videoFirstFrameNodeId?: string;
  videoLastFrameNodeId?: string;

  // Audio settings.
  audioTitle?: string;
  audioStyle?: string;
  audioNegativeStyle?: string;
  audioInstrumental?: boolean;
  audioCustomMode?: boolean;
  audioTracks?: MusicTrack[];
  audioActiveTrackIndex?: number;
  audioSourceTaskId?: string;
  audioSourceTrackIndex?: number;
  audioTransformAction?: string;
  audioContinueAt?: number;
  audioWorkbenchSection?: string;
  audioReferencePurpose?: string;
  audioVoiceId?: string;
  audioSpeed?: number;
  audioCustomVoiceId?: string;
  audioAssistantModelId?: string;
  audioCloneStatus?: AudioCloneStatus;
  audioCloneError?: string;
  audioCloneSampleName?: string;
  audioCloneFileId?: string;
  audioCloneRouteId?: string;
  audioCloneProvider?: string;
  audioClonePreviewUrl?: string;
  audioCloneActivatedAt?: number;

  // Media trust for video references.
  mediaCertificationStatus?: MediaCertificationStatus;
  mediaCertificationAssetId?: string;
  mediaCertificationProvider?: string;
  mediaCertificationModel?: string;
  mediaCertificationRouteId?: string;
  mediaCertificationModeration?: string;
  mediaCertificationMessage?: string;
}

export type EdgeHandle = 'left' | 'right';

/**
 * A directed connection: the source's content is an input of the target. Both ends exist, they
 * differ, there is at most one edge per ordered pair, and it always runs from the source's right
 * handle to the target's left handle.
 */
export interface CanvasEdge {
  id: string;
  source: string;
  target: string;
  sourceHandle: 'right';
  targetHandle: 'left';
}

/** The stored view: the world point at the stage's centre and the zoom. */
export interface CanvasViewport {
  zoom: number;
  centerX: number;
  centerY: number;
}

export const DEFAULT_VIEWPORT: Readonly<CanvasViewport> = Object.freeze({ zoom: 1, centerX: 0, centerY: 0 });

/** A change to a node: each key given replaces the node's field, and one given as `undefined` removes it. */
export type NodePatch = Partial<{ [K in keyof CanvasNode]: CanvasNode[K] | undefined }>;
