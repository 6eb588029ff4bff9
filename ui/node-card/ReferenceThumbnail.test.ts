import { describe, expect, it } from 'vitest';
import { textReferenceInitial } from './ReferenceThumbnail';

describe('textReferenceInitial', () => {
  it.each([
    ['“ 你好”', '', '文本1', '你'],
    ['', 'Note', '文本1', 'N'],
    ['  ""  ', '', '', '文'],
  ])('text reference face of %j', (content, name, label, expected) => {
    expect(textReferenceInitial({ content, name, label })).toBe(expected);
  });
});
