import { describe, expect, it } from 'vitest';
import type { CanvasNode } from './model';
import { changeNodeContent, patchNodeIn } from './nodeEdits';

const day = new Date(2026, 6, 3);

describe('card edits', () => {
  it('a patch merges, removes keys given as undefined, and a new model clears the unavailable flag', () => {
    const nodes: CanvasNode[] = [
      { id: 'a', type: 'image', x: 0, y: 0, historyModelUnavailable: true, generationError: 'x' },
    ];
    const [patched] = patchNodeIn(nodes, 'a', { generationModelId: 'm2', generationError: undefined });
    expect(patched).toMatchObject({ generationModelId: 'm2', historyModelUnavailable: false });
    expect('generationError' in patched).toBe(false);
    expect(patchNodeIn(nodes, 'missing', { x: 1 })).toBe(nodes);
  });

  it.each([
    ['a generic name takes the automatic name', 'text', 'text', 'hello', /^text \d{4}-1$/],
    ['a blank text keeps the name', 'text', 'text', '   ', /^text$/],
    ['a name of its own stays', 'text', 'My notes', 'hello', /^My notes$/],
  ] as const)('%s', (_name, type, name, content, expected) => {
    const nodes: CanvasNode[] = [{ id: 'a', type, x: 0, y: 0, name }];
    const [changed] = changeNodeContent(nodes, 'a', content, day);
    expect(changed.content).toBe(content);
    expect(changed.name).toMatch(expected);
  });
});
