// Small rules shared by the canvas, the node card and the chrome.
import type { DictionaryKey } from '../foundation/dictionaries';

const HEX_COLOR = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

/** Perceived brightness of "#rrggbb" above the middle; anything else counts as dark. */
export function isLightColor(color: string): boolean {
  const match = HEX_COLOR.exec(color);
  if (!match) return false;
  const [red, green, blue] = match.slice(1).map((pair) => parseInt(pair, 16));
  return (299 * red + 587 * green + 114 * blue) / 1000 > 128;
}

export interface NodeBarVisibilityInput {
  isSelected: boolean;
  selectedCount: number;
  isDoodle: boolean;
  type: string;
}

export function shouldShowNodeActionBar({
  isSelected,
  selectedCount,
  isDoodle,
  type,
}: NodeBarVisibilityInput): boolean {
  return isSelected && selectedCount === 1 && !isDoodle && type !== '3d';
}

/** As the action bar, and never while the node's media workbench is open. */
export function shouldShowPromptBar(input: NodeBarVisibilityInput & { isImageFullscreen: boolean }): boolean {
  return shouldShowNodeActionBar(input) && !input.isImageFullscreen;
}

const UPLOAD_ACCEPT: Readonly<Record<string, string>> = {
  text: '.txt,.md,.doc,.docx',
  image: 'image/*',
  video: 'video/*',
  audio: 'audio/*',
};

export function uploadAcceptFilter(type: string): string {
  return Object.prototype.hasOwnProperty.call(UPLOAD_ACCEPT, type) ? UPLOAD_ACCEPT[type] : '';
}

const UPLOAD_LABEL_KEYS: Readonly<Record<string, DictionaryKey>> = {
  text: 'importText',
  image: 'uploadImage',
  video: 'uploadVideo',
  audio: 'uploadAudio',
};

export function uploadLabelKey(type: string): DictionaryKey {
  return Object.prototype.hasOwnProperty.call(UPLOAD_LABEL_KEYS, type) ? UPLOAD_LABEL_KEYS[type] : 'upload';
}

/** Defined with the interface preferences that it versions; offered here with the other shared helpers. */
export { UI_DEFAULTS_VERSION } from '../chrome/uiPreferences';

/** Undo depth of the storyboard editor. */
export const DOODLE_HISTORY_LIMIT = 25;

export const roleSlotName = (index: number): string => `角色${index + 1}`;
export const ROLE_SLOT_NAMES: readonly string[] = Array.from({ length: 5 }, (_, index) => roleSlotName(index));

export interface BrushPreset {
  id: string;
  label: string;
  color: string;
  size: number;
  opacity: number;
}

export const BRUSH_PRESETS: readonly BrushPreset[] = [
  { id: 'default', label: '默认', color: '#000000', size: 5, opacity: 0.72 },
  { id: 'rough', label: '草稿', color: '#9ca3af', size: 4, opacity: 0.38 },
  { id: 'pencil', label: '铅笔', color: '#111827', size: 5, opacity: 0.72 },
  { id: 'ink', label: '墨线', color: '#000000', size: 7, opacity: 1 },
  { id: 'shade', label: '阴影', color: '#6b7280', size: 18, opacity: 0.24 },
];

export interface PlainRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** An element box as a plain record, for anchoring pop-ups (a DOMRect does not spread). */
export function toPlainRect(box: Pick<DOMRectReadOnly, 'left' | 'top' | 'width' | 'height'>): PlainRect {
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}
