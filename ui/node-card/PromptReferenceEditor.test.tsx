import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PromptSegment } from '../canvas/model';
import { TEST_IDS } from '../foundation/testIds';
import { PROMPT_REFERENCE_ID_ATTRIBUTE, type EditorReference } from './promptEditorDom';
import { PromptReferenceEditor, type PromptReferenceEditorHandle } from './PromptReferenceEditor';
import { PROMPT_CARET_ANCHOR } from './promptSegments';

afterEach(cleanup);

const references: EditorReference[] = [
  { nodeId: 'img', label: '图片1', type: 'image', previewUrl: '', color: '#3b82f6' },
  { nodeId: 'vid', label: '视频1', type: 'video', previewUrl: '', color: '#ef4444' },
];

function setup(segments: PromptSegment[], refs: EditorReference[] = references) {
  const onChange = vi.fn();
  const handle = createRef<PromptReferenceEditorHandle>();
  const props = {
    nodeId: 'me',
    references: refs,
    isLight: false,
    fontSize: 13,
    height: 80,
    placeholder: '描述',
    onChange,
    ref: handle,
  };
  const view = render(<PromptReferenceEditor {...props} segments={segments} />);
  const editor = screen.getByTestId(TEST_IDS.canvasNodePromptInput);
  const rerender = (next: PromptSegment[]) => view.rerender(<PromptReferenceEditor {...props} segments={next} />);
  return { editor, onChange, handle, rerender };
}

function placeCaret(node: Node, offset: number) {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  const selection = document.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
  document.dispatchEvent(new Event('selectionchange'));
}

const lastSegments = (onChange: ReturnType<typeof vi.fn>) => onChange.mock.calls.at(-1)?.[0];
const chips = (editor: HTMLElement) => editor.querySelectorAll(`[${PROMPT_REFERENCE_ID_ATTRIBUTE}]`);

/** Types "@" at the end of the editor's first text node, as an input would. */
function typeAtSign(editor: HTMLElement) {
  const text = editor.firstChild as Text;
  text.appendData('@');
  placeCaret(text, text.length);
  fireEvent.input(editor);
}

describe('PromptReferenceEditor', () => {
  it('"@" then 2 puts the second reference where the "@" was', () => {
    const { editor, onChange } = setup([{ type: 'text', text: 'a fox ' }]);
    typeAtSign(editor);
    expect(screen.getByTestId(TEST_IDS.promptReferenceMenu).textContent).toContain('选择引用素材（可按 1–9）');
    fireEvent.keyDown(editor, { key: '2' });
    expect(screen.queryByTestId(TEST_IDS.promptReferenceMenu)).toBeNull();
    expect(lastSegments(onChange)).toEqual([
      { type: 'text', text: 'a fox ' },
      { type: 'reference', nodeId: 'vid' },
    ]);
    expect(onChange.mock.calls.at(-1)?.slice(1)).toEqual(['a fox ', ['vid']]);
    expect(editor.lastChild?.textContent).toBe(PROMPT_CARET_ANCHOR);
  });

  it('moves the highlight with wrap-around and inserts it with Enter', () => {
    const { editor, onChange } = setup([{ type: 'text', text: 'x' }]);
    typeAtSign(editor);
    fireEvent.keyDown(editor, { key: 'ArrowUp' });
    fireEvent.keyDown(editor, { key: 'Enter' });
    expect(lastSegments(onChange)).toEqual([
      { type: 'text', text: 'x' },
      { type: 'reference', nodeId: 'vid' },
    ]);
  });

  it('opens no menu without references', () => {
    const { editor } = setup([{ type: 'text', text: 'x' }], []);
    typeAtSign(editor);
    expect(screen.queryByTestId(TEST_IDS.promptReferenceMenu)).toBeNull();
  });

  it.each([
    ['Backspace after the chip', 'Backspace', (editor: HTMLElement) => placeCaret(editor.childNodes[2], 0)],
    ['Backspace in the anchor', 'Backspace', (editor: HTMLElement) => placeCaret(editor.childNodes[2], 1)],
    ['Delete before the chip', 'Delete', (editor: HTMLElement) => placeCaret(editor.childNodes[0], 2)],
    ['Backspace between elements', 'Backspace', (editor: HTMLElement) => placeCaret(editor, 3)],
  ])('%s removes it', (_name, key, caret) => {
    const { editor, onChange } = setup([
      { type: 'text', text: 'ab' },
      { type: 'reference', nodeId: 'img' },
    ]);
    caret(editor);
    const event = fireEvent.keyDown(editor, { key });
    expect(event).toBe(false);
    expect(chips(editor)).toHaveLength(0);
    expect(lastSegments(onChange)).toEqual([{ type: 'text', text: 'ab' }]);
  });

  it('leaves text to the browser when no chip is beside the caret', () => {
    const { editor, onChange } = setup([
      { type: 'reference', nodeId: 'img' },
      { type: 'text', text: 'ab' },
    ]);
    placeCaret(editor.childNodes[1], 1);
    expect(fireEvent.keyDown(editor, { key: 'Backspace' })).toBe(true);
    expect(chips(editor)).toHaveLength(1);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('removes a chip through its ×', () => {
    const { editor, onChange } = setup([
      { type: 'reference', nodeId: 'img' },
      { type: 'text', text: ' b' },
    ]);
    fireEvent.click(editor.querySelector('[data-remove-prompt-reference]')!);
    expect(lastSegments(onChange)).toEqual([{ type: 'text', text: ' b' }]);
  });

  it('takes only the plain text of a paste', () => {
    const { editor, onChange } = setup([{ type: 'text', text: 'ab' }]);
    placeCaret(editor.firstChild!, 1);
    const clipboardData = { getData: (type: string) => (type === 'text/plain' ? 'X<b>y</b>' : '<img src=x>') };
    fireEvent.paste(editor, { clipboardData });
    expect(editor.querySelector('b, img')).toBeNull();
    expect(lastSegments(onChange)).toEqual([{ type: 'text', text: 'aX<b>y</b>b' }]);
  });

  it('draws an outside change only while the user is not writing', () => {
    const { editor, rerender } = setup([{ type: 'text', text: 'typed' }]);
    editor.focus();
    expect(document.activeElement).toBe(editor);
    rerender([{ type: 'text', text: 'outside' }]);
    expect(editor.textContent).toBe('typed');
    editor.blur();
    fireEvent.compositionStart(editor);
    rerender([{ type: 'text', text: 'outside 2' }]);
    expect(editor.textContent).toBe('typed');
    fireEvent.compositionEnd(editor);
    rerender([{ type: 'text', text: 'outside 3' }]);
    expect(editor.textContent).toBe('outside 3');
  });

  it('keeps what was typed when the prompt handed in follows the typing late', () => {
    const { editor, onChange, rerender } = setup([{ type: 'text', text: 'a' }]);
    editor.focus();
    for (const key of 'bc') {
      (editor.firstChild as Text).appendData(key);
      fireEvent.input(editor);
    }
    expect(lastSegments(onChange)).toEqual([{ type: 'text', text: 'abc' }]);
    editor.blur();
    // a redraw for something else, before the node list has taken the last key
    rerender([{ type: 'text', text: 'ab' }]);
    expect(editor.textContent).toBe('abc');
    rerender([{ type: 'text', text: 'abc' }]);
    rerender([{ type: 'text', text: 'ab' }]);
    expect(editor.textContent).toBe('ab');
  });

  it('relabels chips when the references change and the user is not writing', () => {
    const onChange = vi.fn();
    const props = { nodeId: 'me', isLight: false, fontSize: 13, height: 80, placeholder: '', onChange };
    const segments: PromptSegment[] = [{ type: 'reference', nodeId: 'vid' }];
    const view = render(<PromptReferenceEditor {...props} segments={segments} references={references} />);
    const renumbered = [{ ...references[1], label: '视频2' }];
    view.rerender(<PromptReferenceEditor {...props} segments={segments} references={renumbered} />);
    expect(screen.getByTestId(TEST_IDS.canvasNodePromptInput).textContent).toContain('视频2');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('appends text on a new line and replaces the whole prompt', () => {
    const { editor, handle, onChange } = setup([{ type: 'reference', nodeId: 'img' }]);
    act(() => handle.current!.appendText('  more  '));
    expect(lastSegments(onChange)).toEqual([
      { type: 'reference', nodeId: 'img' },
      { type: 'text', text: '\nmore' },
    ]);
    act(() => handle.current!.replaceWithText('only this'));
    expect(editor.textContent).toBe('only this');
    expect(handle.current!.getPlainText()).toBe('only this');
  });

  it('inserts a known reference at the caret without touching an "@", and ignores unknown ids', () => {
    const { editor, handle, onChange } = setup([{ type: 'text', text: 'a@b' }]);
    placeCaret(editor.firstChild!, 2);
    act(() => handle.current!.insertReference('gone'));
    expect(onChange).not.toHaveBeenCalled();
    act(() => handle.current!.insertReference('img'));
    expect(lastSegments(onChange)).toEqual([
      { type: 'text', text: 'a@' },
      { type: 'reference', nodeId: 'img' },
      { type: 'text', text: 'b' },
    ]);
  });
});
