// The canvas's keyboard shortcuts as one table: a key event and the root's state in, the actions
// to run and whether the key's default action is prevented out. No DOM here.
import type { CanvasNode } from './model';

export interface ShortcutKeyEvent {
  key: string;
  code?: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  repeat: boolean;
  isComposing?: boolean;
}

export interface ShortcutContext {
  /** The selected nodes, in selection order (missing ids already left out). */
  selectedNodes: readonly CanvasNode[];
  selectedEdgeCount: number;
  openNoteIds: ReadonlySet<string>;
  clipboardHasContent: boolean;
}

export type ShortcutAction =
  | { type: 'toggleNote'; nodeId: string }
  | { type: 'toggleNoteControls'; nodeId: string }
  | { type: 'rate'; rating: number }
  | { type: 'openReview'; nodeIds: string[] }
  | { type: 'toggleDiscard'; wording: 'selection' | 'single' }
  | { type: 'deleteSelection' }
  | { type: 'group' }
  | { type: 'ungroup'; nodeId: string }
  | { type: 'resetView' }
  | { type: 'zoom'; factor: number }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'copy' }
  | { type: 'paste' }
  | { type: 'toggleAssistant' }
  | { type: 'editNode'; nodeId: string };

export interface ShortcutResolution {
  actions: ShortcutAction[];
  preventDefault: boolean;
}

export const KEY_ZOOM_IN_FACTOR = 1.2;
export const KEY_ZOOM_OUT_FACTOR = 0.8;

const NOTHING: ShortcutResolution = Object.freeze({ actions: [], preventDefault: false }) as ShortcutResolution;

/** Cmd on the Parts' platform is Ctrl (or Meta) here. */
export const isCommandKey = (event: Pick<ShortcutKeyEvent, 'ctrlKey' | 'metaKey'>) => event.ctrlKey || event.metaKey;
const noModifiers = (event: ShortcutKeyEvent) => !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
const isDeleteKey = (key: string) => key === 'Backspace' || key === 'Delete';
/** An input method is composing text: the key belongs to it. */
const isComposing = (event: ShortcutKeyEvent) => event.isComposing === true || event.key === 'Process';

/** Cmd + "+" and the keypad's + and − count as Cmd + = and Cmd + −. */
function keyZoomFactor(event: ShortcutKeyEvent): number | null {
  if (event.key === '=' || event.key === '+' || event.code === 'NumpadAdd') return KEY_ZOOM_IN_FACTOR;
  if (event.key === '-' || event.code === 'NumpadSubtract') return KEY_ZOOM_OUT_FACTOR;
  return null;
}

const hasContent = (node: CanvasNode) => (node.content ?? '').trim() !== '' || node.type === 'text';

/** One press: the first six rows end the handling; from Cmd + G on, every matching row runs. */
export function resolveShortcut(event: ShortcutKeyEvent, context: ShortcutContext): ShortcutResolution {
  if (isComposing(event)) return NOTHING;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const selected = context.selectedNodes;
  const one = selected.length === 1 ? selected[0] : null;
  const cmd = isCommandKey(event);
  const plain = noModifiers(event);
  const ends = (action: ShortcutAction | null): ShortcutResolution => ({
    actions: action ? [action] : [],
    preventDefault: true,
  });

  if (plain && key === 'n' && one) return ends({ type: 'toggleNote', nodeId: one.id });
  if (plain && key === 'p' && one && context.openNoteIds.has(one.id)) {
    return ends(event.repeat ? null : { type: 'toggleNoteControls', nodeId: one.id });
  }
  if (plain && /^[0-5]$/.test(key) && selected.length > 0) {
    return ends(event.repeat ? null : { type: 'rate', rating: Number(key) });
  }
  if (cmd && !event.altKey && key === 'b') {
    const reviewable = selected.filter(hasContent);
    // ends the handling either way, but only an opened desk takes the key from the page
    return reviewable.length > 0 ? ends({ type: 'openReview', nodeIds: reviewable.map((node) => node.id) }) : NOTHING;
  }
  if (event.shiftKey && !cmd && !event.altKey && isDeleteKey(event.key) && selected.length > 0) {
    return ends(event.repeat ? null : { type: 'toggleDiscard', wording: 'selection' });
  }
  if (isDeleteKey(event.key) && (selected.length > 0 || context.selectedEdgeCount > 0)) {
    return ends({ type: 'deleteSelection' });
  }

  const actions: ShortcutAction[] = [];
  let preventDefault = false;
  if (cmd && key === 'g') {
    preventDefault = true;
    if (selected.length >= 2) actions.push({ type: 'group' });
    else if (one) actions.push({ type: 'ungroup', nodeId: one.id });
  }
  if (cmd && key === '0') {
    preventDefault = true;
    actions.push({ type: 'resetView' });
  }
  const zoomFactor = cmd ? keyZoomFactor(event) : null;
  if (zoomFactor !== null) {
    preventDefault = true;
    actions.push({ type: 'zoom', factor: zoomFactor });
  }
  if (cmd && key === 'z') {
    preventDefault = true;
    actions.push({ type: event.shiftKey ? 'redo' : 'undo' });
  }
  if (cmd && key === 'c' && selected.length > 0) {
    preventDefault = true;
    actions.push({ type: 'copy' });
  }
  if (cmd && key === 'v' && context.clipboardHasContent) {
    preventDefault = true;
    actions.push({ type: 'paste' });
  }
  if (cmd && key === 'j') {
    preventDefault = true;
    actions.push({ type: 'toggleAssistant' });
  }
  if (cmd && key === 'i') {
    preventDefault = true;
    if (one) actions.push({ type: 'editNode', nodeId: one.id });
  }
  if (plain && key === 'v' && selected.length > 0) {
    preventDefault = true;
    if (!event.repeat) actions.push({ type: 'toggleDiscard', wording: 'single' });
  }
  return { actions, preventDefault };
}
