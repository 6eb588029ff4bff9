// What the workspace root hands every node card.
import type { DerivedPicture } from '../canvas/graph/derivedImage';
import type { MouseEvent } from 'react';
import type { ModelDefinition } from '../ai/catalog';
import type { ModelPreferences } from '../ai/modelPreferences';
import type { CanvasEdge, CanvasNode, EdgeHandle, JsonObject, NodePatch, NoteData } from '../canvas/model';
import type { AssetAddition } from '../libraries/assets/assetRecords';
import type { HistoryEntry } from '../libraries/history/historyItems';

export type CanvasTheme = 'light' | 'dark';

/** The interface sizes a card reads (the chrome's size settings carry more). */
export interface NodeCardSizeConfig {
  nodeWidth: number;
  nodeHeight: number;
  audioHeight: number;
  fontSize: number;
  promptBarWidth: number;
  promptBorderRadius: number;
  hitRadius: number;
  magneticBallSize: number;
  promptFontSize: number;
  nodeBorderRadius: number;
  promptBtnIconSize: number;
  promptBtnPadding: number;
  promptBtnFontSize: number;
  promptDropdownItemPadding: number;
}

// Records owned by the libraries and the media store; the card only passes them on.
export type PromptPreset = JsonObject;
export type RuntimePreviewRecord = JsonObject;

export interface ScreenRectangle {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface NodeCardProps {
  node: CanvasNode;
  currentProjectId: string;
  /** The project the workspace shows now: late results of another project are dropped. */
  getCurrentProjectId: () => string;
  /** Writes the current project at once (a media task is on disk before its request leaves). */
  saveProjectNow: () => Promise<unknown>;
  isSelected: boolean;
  selectedCount: number;
  canvasTheme: CanvasTheme;
  isDoodle: boolean;
  isGroupNodeLocked: boolean;
  onEnterGroupEdit: (groupId: string) => void;
  onSelect: (event: MouseEvent) => void;
  onUpdatePosition: (nodeId: string, x: number, y: number) => void;
  onDuplicateForDrag: (nodeId: string, withEdges: boolean) => string | null | undefined;
  onBeforeMove: () => void;
  onMoveEnd: () => void;
  onResize: (nodeId: string, width: number, height: number) => void;
  onConnectStart: (nodeId: string, side: EdgeHandle, x: number, y: number) => void;
  onConnectEnd: (nodeId: string, side: EdgeHandle) => void;
  onOpenNote: (nodeId: string) => void;
  isNoteActive?: boolean;
  noteControlsVisible?: boolean;
  onCloseNote?: () => void;
  onChangeNote?: (note: NoteData) => void;
  /** Merges a patch into the node; a key given as `undefined` removes that field. */
  onUpdateNode: (nodeId: string, patch: NodePatch) => void;
  /** As `onUpdateNode`, for the prompt fields the editor emits: it shows them already. */
  onEditorPromptChange: (nodeId: string, patch: NodePatch) => void;
  onContentChange: (content: string) => void;
  onHistoryAdd: (entry: HistoryEntry) => void;
  onAssetAdd: (entry: AssetAddition) => void;
  onCreateDerivedImage?: (nodeId: string, image: DerivedPicture) => boolean | Promise<boolean>;
  /** false when no frame node was made. */
  onCreateStillFrame?: (
    nodeId: string,
    frame: { dataUrl: string; width: number; height: number },
  ) => boolean | Promise<boolean>;
  /** false when no clip node was made (the root has shown why). */
  onCreateVideoClip?: (
    nodeId: string,
    clip: { startSeconds: number; endSeconds: number },
  ) => boolean | Promise<boolean>;
  onCommitImageComposite?: (
    nodeId: string,
    image: { blob: Blob; width: number; height: number; mimeType: string },
  ) => boolean | Promise<boolean>;
  onRemoveEdge: (a: string, b: string) => void;
  models: readonly ModelDefinition[];
  projectModelPreferences: ModelPreferences;
  edges: readonly CanvasEdge[];
  allNodes: readonly CanvasNode[];
  promptPresets: readonly PromptPreset[];
  onOpenPresetManager: (rect: ScreenRectangle) => void;
  runtimePreviewUrl?: string;
  getRuntimePreviewUrl: (content: string) => string | undefined;
  onRegisterRuntimePreview: (record: RuntimePreviewRecord) => void;
  sizeConfig: NodeCardSizeConfig;
  showToast: (message: string) => void;
  onDownloadNode: (node: CanvasNode, url: string) => void;
}
