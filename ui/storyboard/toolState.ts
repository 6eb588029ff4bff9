// The painting tools' settings: presets copied per opening, the eraser's own size and strength,
// and the value the current tool paints with. Plain functions over one record.
import { BRUSH_PRESETS, type BrushPreset } from '../media-views/interfaceUtils';

export type EditorTool = 'brush' | 'eraser' | 'lasso' | 'select' | 'pan';

export const BRUSH_SIZE_MAX = 32;
export const ERASER_SIZE_MAX = 320;
export const TOOL_SIZE_MIN = 1;
export const DEFAULT_PRESET_ID = 'default';
export const DEFAULT_ERASER = { size: 40, opacity: 1 } as const;

export interface ToolState {
  tool: EditorTool;
  presets: BrushPreset[];
  presetId: string;
  eraser: { size: number; opacity: number };
  color: string;
  size: number;
  opacity: number;
}

function presetOf(state: Pick<ToolState, 'presets' | 'presetId'>): BrushPreset {
  return state.presets.find((preset) => preset.id === state.presetId) ?? state.presets[0];
}

export function initialToolState(): ToolState {
  const presets = BRUSH_PRESETS.map((preset) => ({ ...preset }));
  const preset = presets.find((entry) => entry.id === DEFAULT_PRESET_ID) ?? presets[0];
  return {
    tool: 'brush',
    presets,
    presetId: preset.id,
    eraser: { ...DEFAULT_ERASER },
    color: preset.color,
    size: preset.size,
    opacity: preset.opacity,
  };
}

export function selectBrushPreset(state: ToolState, id: string): ToolState {
  const preset = state.presets.find((entry) => entry.id === id);
  if (!preset) return state;
  return { ...state, tool: 'brush', presetId: id, color: preset.color, size: preset.size, opacity: preset.opacity };
}

/** The brush with the current preset (P, the brush button, leaving the pan tool). */
export const selectBrush = (state: ToolState): ToolState => selectBrushPreset(state, presetOf(state).id);

export function selectEraser(state: ToolState): ToolState {
  return { ...state, tool: 'eraser', size: state.eraser.size, opacity: state.eraser.opacity };
}

export const selectTool = (state: ToolState, tool: Exclude<EditorTool, 'brush' | 'eraser'>): ToolState => ({
  ...state,
  tool,
});

export const toolSizeMax = (tool: EditorTool) => (tool === 'eraser' ? ERASER_SIZE_MAX : BRUSH_SIZE_MAX);

/** The value is stored where the active tool keeps it: the current preset, or the eraser. */
function storeSetting(state: ToolState, key: 'size' | 'opacity', value: number): ToolState {
  const next = { ...state, [key]: value };
  if (state.tool === 'brush') {
    next.presets = state.presets.map((preset) => (preset.id === state.presetId ? { ...preset, [key]: value } : preset));
  } else if (state.tool === 'eraser') {
    next.eraser = { ...state.eraser, [key]: value };
  }
  return next;
}

export function setToolSize(state: ToolState, size: number): ToolState {
  if (!Number.isFinite(size)) return state;
  const clamped = Math.min(toolSizeMax(state.tool), Math.max(TOOL_SIZE_MIN, Math.round(size)));
  return storeSetting(state, 'size', clamped);
}

export function setToolOpacity(state: ToolState, opacity: number): ToolState {
  if (!Number.isFinite(opacity)) return state;
  return storeSetting(state, 'opacity', Math.min(1, Math.max(0.1, opacity)));
}

/**
 * The brush with the current preset's size and strength, painting `color` (the current one by
 * default): the colour swatch and a palette pick. Colours are not kept in presets, so leaving the
 * eraser this way paints as the brush does, not with the eraser's size.
 */
export const selectBrushWithColor = (state: ToolState, color = state.color): ToolState => ({
  ...selectBrush(state),
  color,
});

/** A palette colour: the brush paints with it. */
export const chooseColor = (state: ToolState, color: string): ToolState => selectBrushWithColor(state, color);

export const brushPresetLabel = (state: ToolState) => presetOf(state).label;
