import { describe, expect, it } from 'vitest';
import type { PromptSegment } from '../canvas/model';
import {
  PROMPT_REFERENCE_ID_ATTRIBUTE,
  UNKNOWN_REFERENCE_LABEL,
  drawPromptSegments,
  readPromptSegments,
  type EditorReference,
} from './promptEditorDom';
import { PROMPT_CARET_ANCHOR } from './promptSegments';

const references: EditorReference[] = [
  { nodeId: 'img', label: '图片1', type: 'image', previewUrl: 'https://x/a"b.png', color: '#3b82f6' },
  { nodeId: 'vid', label: '视频1', type: 'video', previewUrl: 'https://x/v.mp4', color: '#ef4444' },
];
const referenceOf = (id: string) => references.find((reference) => reference.nodeId === id);
const look = { isLight: false, borderRadius: 6 };

function editorWith(segments: PromptSegment[]): HTMLDivElement {
  const editor = document.createElement('div');
  drawPromptSegments(editor, segments, referenceOf, look);
  return editor;
}

describe('drawing and reading the editor', () => {
  it.each<[string, PromptSegment[]]>([
    [
      'text, chips and line breaks',
      [
        { type: 'text', text: 'a\n\nb ' },
        { type: 'reference', nodeId: 'img' },
        { type: 'text', text: ' c' },
      ],
    ],
    [
      'trailing chip and a duplicate',
      [
        { type: 'reference', nodeId: 'vid' },
        { type: 'text', text: 'x' },
        { type: 'reference', nodeId: 'vid' },
      ],
    ],
    ['unknown node', [{ type: 'reference', nodeId: 'gone' }]],
  ])('round trip: %s', (_name, segments) => {
    expect(readPromptSegments(editorWith(segments))).toEqual(segments);
  });

  it('puts an anchor after a trailing chip in the DOM only', () => {
    const editor = editorWith([
      { type: 'text', text: 'x' },
      { type: 'reference', nodeId: 'img' },
    ]);
    expect(editor.lastChild?.textContent).toBe(PROMPT_CARET_ANCHOR);
    expect(JSON.stringify(readPromptSegments(editor))).not.toContain(PROMPT_CARET_ANCHOR);
  });

  it('reads DIV and P lines as line breaks, the last one without', () => {
    const editor = document.createElement('div');
    editor.append('a');
    for (const [tag, text] of [
      ['div', 'b'],
      ['p', 'c'],
      ['div', 'd'],
    ]) {
      const line = document.createElement(tag);
      line.textContent = text;
      editor.append(line);
    }
    expect(readPromptSegments(editor)).toEqual([{ type: 'text', text: 'ab\nc\nd' }]);
  });

  it('builds chips from DOM nodes: picture as an img, glyphs, the unknown label', () => {
    const editor = editorWith([
      { type: 'reference', nodeId: 'img' },
      { type: 'reference', nodeId: 'vid' },
      { type: 'reference', nodeId: '"><b>x' },
    ]);
    const chips = editor.querySelectorAll(`[${PROMPT_REFERENCE_ID_ATTRIBUTE}]`);
    expect(chips).toHaveLength(3);
    expect(chips[0].querySelector('img')?.getAttribute('src')).toBe('https://x/a"b.png');
    expect(chips[1].textContent).toBe('▶视频1×');
    expect(chips[2].getAttribute(PROMPT_REFERENCE_ID_ATTRIBUTE)).toBe('"><b>x');
    expect(chips[2].querySelector('b')).toBeNull();
    expect(chips[2].textContent).toBe(`@${UNKNOWN_REFERENCE_LABEL}×`);
    expect(chips[2].querySelector('[data-remove-prompt-reference]')?.getAttribute('title')).toBe('移除 引用');
  });
});
