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
