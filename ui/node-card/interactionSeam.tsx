// The card's pointer handling, connection handles and uploads come from the canvas's node
// interaction through this context. Until that is installed the card uses the basic forms below:
// a press selects, a handle button starts and ends a connection, and there is no upload.
import { createContext, useContext, useMemo, type ComponentType, type MouseEvent, type RefObject } from 'react';
import type { CanvasNode, EdgeHandle } from '../canvas/model';
import { TEST_IDS } from '../foundation/testIds';
import type { Translate } from '../foundation/translate';
import { INVERSE_ZOOM } from './inverseZoom';
import type { NodeCardProps } from './nodeCardProps';
import type { ResizeCorner } from '../canvas/pointerRules';

export interface NodePointerOptions extends Pick<
  NodeCardProps,
  | 'isGroupNodeLocked'
  | 'selectedCount'
  | 'onSelect'
  | 'onUpdatePosition'
  | 'onDuplicateForDrag'
  | 'onBeforeMove'
  | 'onMoveEnd'
  | 'onResize'
  | 'onEnterGroupEdit'
> {
  node: CanvasNode;
  isSelected: boolean;
  isEditing: boolean;
  isDoodle: boolean;
  setIsEditing: (editing: boolean) => void;
  setPromptBarIntent: (intent: boolean) => void;
  setPromptBarDragHidden: (hidden: boolean) => void;
  resetBarPosition: () => void;
  closeEditorDropdowns: () => void;
  /** The card's own media workbench: a double click on a picture or a video opens it. */
  openMediaWorkbench: (mode: 'image' | 'video') => void;
}

export interface NodePointer {
  handleMouseDown: (event: MouseEvent<HTMLElement>) => void;
  /** True once after a press that dragged: the click that ends it opens nothing. */
  consumeSuppressedClick: () => boolean;
  /** Starts a text node's corner resize; absent where resizing is not offered. */
  startResize?: (event: MouseEvent<HTMLElement>, corner: ResizeCorner) => void;
}

export interface ConnectionHandleProps {
  side: EdgeHandle;
  isVisible: boolean;
  isLight: boolean;
  boxRef: RefObject<HTMLElement | null>;
  hitRadius: number;
  ballSize: number;
  onConnectStart: () => void;
  onConnectEnd: () => void;
}

export interface NodeUploadOptions {
  node: CanvasNode;
  currentProjectId: string;
  defaultWidth: number;
  defaultHeight: number;
  defaultAudioHeight: number;
  t: Translate;
  onContentChange: NodeCardProps['onContentChange'];
  onHistoryAdd: NodeCardProps['onHistoryAdd'];
  onUpdateNode: NodeCardProps['onUpdateNode'];
  onRegisterRuntimePreview: NodeCardProps['onRegisterRuntimePreview'];
}

export interface NodeUpload {
  handleNodeUpload: (file: File) => Promise<void>;
  getNodeImportErrorMessage: (error: unknown) => string;
}

export interface NodeCardInteraction {
  useNodePointer: (options: NodePointerOptions) => NodePointer;
  ConnectionHandle: ComponentType<ConnectionHandleProps>;
  /** null: uploads into a node are not available, the upload button stays disabled. */
  useNodeUpload: (options: NodeUploadOptions) => NodeUpload | null;
}

// Presses the card leaves alone, as the node pointer handling does.
const INTERACTIVE_TARGETS = 'input, button, textarea, [data-node-interaction], [data-resize-handle]';

function useBasicNodePointer({ onSelect }: NodePointerOptions): NodePointer {
  return useMemo(
    () => ({
      handleMouseDown: (event: MouseEvent<HTMLElement>) => {
        if (event.button !== 0 || event.altKey) return;
        if ((event.target as Element).closest?.(INTERACTIVE_TARGETS)) return;
        event.stopPropagation();
        onSelect(event);
      },
      consumeSuppressedClick: () => false,
    }),
    [onSelect],
  );
}

const HANDLE_BUTTON_SIZE = 28;

function BasicConnectionHandle({ side, isVisible, isLight, onConnectStart, onConnectEnd }: ConnectionHandleProps) {
  const label = side === 'left' ? '节点左侧连接点' : '节点右侧连接点';
  return (
    <div
      data-node-interaction="connection-handle"
      className="absolute top-1/2"
      style={{
        [side]: 0,
        transform: `translate(${side === 'left' ? '-50%' : '50%'}, -50%) scale(${INVERSE_ZOOM})`,
        opacity: isVisible ? 1 : 0,
        pointerEvents: isVisible ? 'auto' : 'none',
      }}
    >
      <button
        type="button"
        aria-label={label}
        data-testid={`${TEST_IDS.canvasNodeHandlePrefix}${side}`}
        data-node-interaction="connection-handle-button"
        className="flex items-center justify-center rounded-full border-2"
        style={{
          width: HANDLE_BUTTON_SIZE,
          height: HANDLE_BUTTON_SIZE,
          cursor: 'crosshair',
          background: isLight ? '#ffffff' : '#1c1c1c',
          borderColor: isLight ? '#1a1a1a' : '#ffffff',
        }}
        onMouseDown={(event) => {
          event.stopPropagation();
          event.preventDefault();
          onConnectStart();
        }}
        onMouseUp={onConnectEnd}
      />
    </div>
  );
}

const useNoNodeUpload = (): NodeUpload | null => null;

export const BASIC_NODE_CARD_INTERACTION: NodeCardInteraction = {
  useNodePointer: useBasicNodePointer,
  ConnectionHandle: BasicConnectionHandle,
  useNodeUpload: useNoNodeUpload,
};

export const NodeCardInteractionContext = createContext<NodeCardInteraction>(BASIC_NODE_CARD_INTERACTION);

export const useNodeCardInteraction = (): NodeCardInteraction => useContext(NodeCardInteractionContext);
