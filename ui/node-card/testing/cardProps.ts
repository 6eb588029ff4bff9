// Props of a card for tests and benchmarks: every callback a spy, sizes at their defaults.
import { vi } from 'vitest';
import type { ModelPreferences } from '../../ai/modelPreferences';
import type { CanvasNode } from '../../canvas/model';
import type { NodeCardProps, NodeCardSizeConfig } from '../nodeCardProps';

export const SIZE_CONFIG: NodeCardSizeConfig = {
  nodeWidth: 320,
  nodeHeight: 180,
  audioHeight: 144,
  fontSize: 13,
  promptBarWidth: 520,
  promptBorderRadius: 16,
  hitRadius: 63,
  magneticBallSize: 21,
  promptFontSize: 11,
  nodeBorderRadius: 14,
  promptBtnIconSize: 14,
  promptBtnPadding: 6,
  promptBtnFontSize: 10,
  promptDropdownItemPadding: 6,
};

const MODEL_PREFERENCES = {} as ModelPreferences;

export function cardProps(node: CanvasNode, overrides: Partial<NodeCardProps> = {}): NodeCardProps {
  return {
    node,
    currentProjectId: 'p1',
    getCurrentProjectId: () => 'p1',
    saveProjectNow: vi.fn(async () => true),
    isSelected: false,
    selectedCount: 0,
    canvasTheme: 'dark',
    isDoodle: false,
    isGroupNodeLocked: false,
    onEnterGroupEdit: vi.fn(),
    onSelect: vi.fn(),
    onUpdatePosition: vi.fn(),
    onDuplicateForDrag: vi.fn(),
    onBeforeMove: vi.fn(),
    onMoveEnd: vi.fn(),
    onResize: vi.fn(),
    onConnectStart: vi.fn(),
    onConnectEnd: vi.fn(),
    onOpenNote: vi.fn(),
    onUpdateNode: vi.fn(),
    onEditorPromptChange: vi.fn(),
    onContentChange: vi.fn(),
    onHistoryAdd: vi.fn(),
    onAssetAdd: vi.fn(),
    onRemoveEdge: vi.fn(),
    models: [],
    projectModelPreferences: MODEL_PREFERENCES,
    edges: [],
    allNodes: [node],
    promptPresets: [],
    onOpenPresetManager: vi.fn(),
    getRuntimePreviewUrl: () => undefined,
    onRegisterRuntimePreview: vi.fn(),
    sizeConfig: SIZE_CONFIG,
    showToast: vi.fn(),
    onDownloadNode: vi.fn(),
    ...overrides,
  };
}
