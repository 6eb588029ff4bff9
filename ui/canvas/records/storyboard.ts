// The storyboard a doodle node carries, as a project stores it. The storyboard editor owns its
// rules; the canvas only stores and copies it.

export interface CanvasSize {
  w: number;
  h: number;
}

export type SlotKind = 'result' | 'reference';

export interface BoardImageSlot {
  id: string;
  kind: SlotKind;
  name?: string;
  /** Any media reference: a data URL, project media, the browser store or a remote address. */
  dataUrl?: string;
  opacity: number;
  visible: boolean;
  sourceReferenceId?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  [key: string]: unknown;
}

export interface StoryboardBoard {
  id: string;
  name: string;
  /** The drawing as a media reference (a PNG data URL while it is being edited). */
  bitmapDataUrl: string;
  durationMs: number;
  createdAt: number;
  updatedAt: number;
  imageSlots: BoardImageSlot[];
  activeImageSlotId?: string;
  promptText: string;
  [key: string]: unknown;
}

export interface StoryboardReferenceLayer {
  id: string;
  name: string;
  dataUrl: string;
  opacity: number;
  visible: boolean;
  category?: string;
  prompt?: string;
  [key: string]: unknown;
}

export type StoryMode = 'novel' | 'script' | 'copy';
export type StorySegment = { id: string; title: string; content: string; durationSec: number };
export type ExtractedStoryAsset = {
  id: string;
  type: 'character' | 'scene' | 'prop';
  name: string;
  selected: boolean;
  prompt: string;
};
export type StoryboardRow = {
  id: string;
  shotNo: number;
  time: string;
  imageCue: string;
  content: string;
  cameraMove: string;
  cameraAndLighting: string;
  sound: string;
  transition: string;
};

/** The document as the editor works on it: everything but the version. */
export interface OpenedStoryboard {
  canvasSize: CanvasSize;
  activeBoardId: string;
  boards: StoryboardBoard[];
  referenceLayers: StoryboardReferenceLayer[];
  storyText: string;
  storyMode: StoryMode;
  storySegments: StorySegment[];
  extractedAssets: ExtractedStoryAsset[];
  storyboardRows: StoryboardRow[];
  generationPrompt: string;
  generationModelId: string;
  promptReferenceIds: string[];
}

export type StoryboardDocument = { version: 3 } & OpenedStoryboard;
