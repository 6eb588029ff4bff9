import { describe, expect, it } from 'vitest';
import type { CanvasNode } from './model';
import { resolveShortcut, type ShortcutContext, type ShortcutKeyEvent } from './shortcutTable';

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x: 0,
  y: 0,
  content: 'assets/images/a.png',
  ...extra,
});
const press = (key: string, extra: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key,
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  repeat: false,
  ...extra,
});
const ctrl = (key: string, extra: Partial<ShortcutKeyEvent> = {}) => press(key, { ctrlKey: true, ...extra });
const context = (selected: CanvasNode[] = [], extra: Partial<ShortcutContext> = {}): ShortcutContext => ({
  selectedNodes: selected,
  selectedEdgeCount: 0,
  openNoteIds: new Set(),
  clipboardHasContent: false,
  ...extra,
});
const two = [node('a'), node('b')];

describe('resolveShortcut', () => {
  it.each<[string, ShortcutKeyEvent, ShortcutContext, unknown[], boolean]>([
    [
      'N toggles the one selected node’s note',
      press('n'),
      context([node('a')]),
      [{ type: 'toggleNote', nodeId: 'a' }],
      true,
    ],
    ['N with two selected does nothing', press('n'), context(two), [], false],
    [
      'P toggles an open note’s controls',
      press('P'),
      context([node('a')], { openNoteIds: new Set(['a']) }),
      [{ type: 'toggleNoteControls', nodeId: 'a' }],
      true,
    ],
    ['P without an open note does nothing', press('p'), context([node('a')]), [], false],
    ['3 rates both selected nodes', press('3'), context(two), [{ type: 'rate', rating: 3 }], true],
    ['0 clears the rating', press('0'), context(two), [{ type: 'rate', rating: 0 }], true],
    ['a held digit is ignored', press('4', { repeat: true }), context(two), [], true],
    ['6 is no rating', press('6'), context(two), [], false],
    [
      'Cmd+B opens the review desk with reviewable nodes',
      ctrl('b'),
      context([node('a'), node('e', { content: '' }), node('t', { type: 'text', content: '' })]),
      [{ type: 'openReview', nodeIds: ['a', 't'] }],
      true,
    ],
    [
      'Cmd+B with nothing reviewable keeps the page’s default',
      ctrl('b'),
      context([node('e', { content: ' ' })]),
      [],
      false,
    ],
    [
      'Meta counts as Cmd',
      press('b', { metaKey: true }),
      context([node('a')]),
      [{ type: 'openReview', nodeIds: ['a'] }],
      true,
    ],
    [
      'Shift+Delete toggles the discard marks',
      press('Delete', { shiftKey: true }),
      context(two),
      [{ type: 'toggleDiscard', wording: 'selection' }],
      true,
    ],
    ['held Shift+Backspace is ignored', press('Backspace', { shiftKey: true, repeat: true }), context(two), [], true],
    [
      'Delete with only a box-selected edge deletes it',
      press('Delete'),
      context([], { selectedEdgeCount: 1 }),
      [{ type: 'deleteSelection' }],
      true,
    ],
    [
      'Shift+Delete with only an edge falls through to delete',
      press('Delete', { shiftKey: true }),
      context([], { selectedEdgeCount: 1 }),
      [{ type: 'deleteSelection' }],
      true,
    ],
    ['Backspace with nothing selected does nothing', press('Backspace'), context(), [], false],
    ['Cmd+G groups two or more', ctrl('g'), context(two), [{ type: 'group' }], true],
    ['Cmd+G ungroups the one selected node', ctrl('g'), context([node('a')]), [{ type: 'ungroup', nodeId: 'a' }], true],
    ['Cmd+G with nothing selected still takes the key', ctrl('g'), context(), [], true],
    ['Cmd+0 resets the view', ctrl('0'), context(), [{ type: 'resetView' }], true],
    ['Cmd+= zooms in', ctrl('='), context(), [{ type: 'zoom', factor: 1.2 }], true],
    ['Cmd+"+" zooms in', ctrl('+', { shiftKey: true }), context(), [{ type: 'zoom', factor: 1.2 }], true],
    ['the keypad + zooms in', ctrl('+', { code: 'NumpadAdd' }), context(), [{ type: 'zoom', factor: 1.2 }], true],
    ['Cmd+- zooms out', ctrl('-'), context(), [{ type: 'zoom', factor: 0.8 }], true],
    ['the keypad − zooms out', ctrl('-', { code: 'NumpadSubtract' }), context(), [{ type: 'zoom', factor: 0.8 }], true],
    ['Cmd+Z undoes', ctrl('z'), context(), [{ type: 'undo' }], true],
    ['Cmd+Shift+Z redoes', ctrl('Z', { shiftKey: true }), context(), [{ type: 'redo' }], true],
    ['Cmd+C copies a selection', ctrl('c'), context(two), [{ type: 'copy' }], true],
    ['Cmd+C without a selection leaves the page’s copy alone', ctrl('c'), context(), [], false],
    ['Cmd+V pastes a held clipboard', ctrl('v'), context([], { clipboardHasContent: true }), [{ type: 'paste' }], true],
    ['Cmd+V with an empty clipboard does nothing', ctrl('v'), context(), [], false],
    ['Cmd+J toggles the assistant', ctrl('j'), context(), [{ type: 'toggleAssistant' }], true],
    ['Cmd+I edits the one selected node', ctrl('i'), context([node('a')]), [{ type: 'editNode', nodeId: 'a' }], true],
    ['Cmd+I with two selected still takes the key', ctrl('i'), context(two), [], true],
    ['V toggles the discard marks', press('v'), context(two), [{ type: 'toggleDiscard', wording: 'single' }], true],
    ['V held down is ignored', press('v', { repeat: true }), context(two), [], true],
    [
      'keys during text composition are left to the input method',
      press('n', { isComposing: true }),
      context([node('a')]),
      [],
      false,
    ],
    ['Alt+N is not N', press('n', { altKey: true }), context([node('a')]), [], false],
  ])('%s', (_name, event, ctx, actions, preventDefault) => {
    expect(resolveShortcut(event, ctx)).toEqual({ actions, preventDefault });
  });
});
