// The editor's key table as a pure resolver: which action a key press asks for, if any.

export type EditorKeyAction =
  | { type: 'toggle-review' }
  | { type: 'select-all-for-review' }
  | { type: 'review'; step: 'close' | 'previous' | 'next' | 'remove' | 'restore' }
  | { type: 'clear-board' }
  | { type: 'delete-board' }
  | { type: 'tool'; tool: 'brush' | 'eraser' | 'lasso' | 'select' }
  | { type: 'size'; delta: 1 | -1 }
  | { type: 'opacity'; value: number }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'hold-pan' }
  | { type: 'close-popover' }
  | { type: 'toggle'; part: 'left-panel' | 'right-panel' | 'top-bar' | 'bottom-bar' };

export interface EditorKeyInput {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  repeat?: boolean;
}

export interface EditorKeyContext {
  isTyping: boolean;
  isReviewing: boolean;
  /** A popover of the bars or a board's layer popover is open. */
  hasPopover?: boolean;
}

const REVIEW_KEYS: Readonly<Record<string, 'close' | 'previous' | 'next' | 'remove' | 'restore'>> = {
  Escape: 'close',
  ArrowLeft: 'previous',
  ArrowRight: 'next',
  ArrowDown: 'remove',
  ArrowUp: 'restore',
};

const TOOL_KEYS: Readonly<Record<string, 'brush' | 'eraser' | 'lasso' | 'select'>> = {
  p: 'brush',
  e: 'eraser',
  l: 'lasso',
  v: 'select',
};

const PANEL_KEYS: Readonly<Record<string, 'left-panel' | 'right-panel' | 'top-bar' | 'bottom-bar'>> = {
  a: 'left-panel',
  d: 'right-panel',
  w: 'top-bar',
  s: 'bottom-bar',
};

const has = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);
const isDeleteKey = (key: string) => key === 'Backspace' || key === 'Delete';

export function resolveEditorKey(input: EditorKeyInput, context: EditorKeyContext): EditorKeyAction | null {
  if (context.isTyping) return null;
  const command = input.ctrlKey || input.metaKey;
  const letter = input.key.length === 1 ? input.key.toLowerCase() : input.key;

  if (command) {
    if (letter === 'b') return { type: 'toggle-review' };
    if (letter === 'a') return { type: 'select-all-for-review' };
    if (isDeleteKey(input.key)) return { type: 'clear-board' };
    if (letter === 'z') return input.shiftKey ? { type: 'redo' } : { type: 'undo' };
    if (letter === 'y') return { type: 'redo' };
    return null;
  }
  if (context.isReviewing) {
    return has(REVIEW_KEYS, input.key) ? { type: 'review', step: REVIEW_KEYS[input.key] } : null;
  }
  if (input.key === 'Escape') return context.hasPopover ? { type: 'close-popover' } : null;
  if (input.key === ' ') return input.repeat ? null : { type: 'hold-pan' };
  if (input.altKey || input.shiftKey) return null;
  if (has(TOOL_KEYS, letter)) return { type: 'tool', tool: TOOL_KEYS[letter] };
  if (has(PANEL_KEYS, letter)) return { type: 'toggle', part: PANEL_KEYS[letter] };
  if (letter === '[' || letter === '【') return { type: 'size', delta: -1 };
  if (letter === ']' || letter === '】') return { type: 'size', delta: 1 };
  if (/^[0-9]$/.test(letter)) return { type: 'opacity', value: letter === '0' ? 1 : Number(letter) / 10 };
  if (isDeleteKey(input.key)) return { type: 'delete-board' };
  return null;
}

/** Releasing Space gives the brush back only when the pan tool is still the one chosen. */
export const releasesHeldPan = (key: string, tool: string) => key === ' ' && tool === 'pan';
