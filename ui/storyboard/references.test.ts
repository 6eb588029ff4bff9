import { describe, expect, it } from 'vitest';
import {
  attachPromptReference,
  moveReferenceLayer,
  promptReferenceLayers,
  referenceCardCount,
  removeReferenceLayer,
  togglePreviewReference,
  uploadReferences,
} from './references';
import type { StoryboardReferenceLayer } from '../canvas/records/storyboard';

const picture = (name: string) => ({ dataUrl: `data:image/png;base64,${name}`, name });
const layer = (id: string, dataUrl = `data:image/png;base64,${id}`, opacity = 0.35): StoryboardReferenceLayer => ({
  id,
  name: id,
  dataUrl,
  opacity,
  visible: Boolean(dataUrl),
});
const view = (layers: StoryboardReferenceLayer[]) =>
  layers.map(
    ({ name, dataUrl, visible }) => `${name}:${dataUrl ? 'picture' : 'empty'}:${visible ? 'shown' : 'hidden'}`,
  );

describe('uploading references into a position', () => {
  it('adds placeholders up to the target, then the pictures; the panel shows five cards', () => {
    const layers = uploadReferences([], [picture('a'), picture('b'), picture('c')], 2);
    expect(view(layers)).toEqual([
      '角色1:empty:hidden',
      '角色2:empty:hidden',
      'a:picture:shown',
      'b:picture:shown',
      'c:picture:shown',
    ]);
    expect(layers[0].id.startsWith('ref_empty_')).toBe(true);
    expect(layers[2].id.startsWith('ref_')).toBe(true);
    expect(referenceCardCount(layers)).toBe(5);
  });

  it('lets one picture replace the layer at the target, keeping its id and opacity', () => {
    const layers = [layer('x'), layer('y', 'data:image/png;base64,y', 0.8)];
    const replaced = uploadReferences(layers, [{ dataUrl: 'data:image/png;base64,n', name: '' }], 1);
    expect(replaced[1]).toMatchObject({ id: 'y', opacity: 0.8, name: '角色参考', visible: true });
    expect(replaced[1].dataUrl).toBe('data:image/png;base64,n');
    expect(uploadReferences(layers, [picture('end')], 2).map((entry) => entry.name)).toEqual(['x', 'y', 'end']);
  });

  it('puts several pictures into the free positions from the target, then appends', () => {
    const layers = [layer('e0', ''), layer('full'), layer('e2', ''), layer('e3', '')];
    const filled = uploadReferences(layers, [picture('a'), picture('b'), picture('c')], 1);
    expect(filled.map((entry) => [entry.id, entry.name])).toEqual([
      ['e0', 'e0'],
      ['full', 'full'],
      ['e2', 'a'],
      ['e3', 'b'],
      [filled[4].id, 'c'],
    ]);
    expect(uploadReferences(layers, [], 0)).toEqual(layers);
  });
});

describe('removing and moving references', () => {
  it('moves the following cards up and drops the id from the prompt references', () => {
    const layers = ['a', 'b', 'c', 'd'].map((id) => layer(id));
    const removed = removeReferenceLayer(layers, ['b', 'd'], 1, 'b');
    expect(removed.layers.map((entry) => entry.id)).toEqual(['a', 'c', 'd']);
    expect(removed.promptReferenceIds).toEqual(['d']);
    expect(promptReferenceLayers(removed.layers, ['d', 'b', 'a']).map((entry) => entry.id)).toEqual(['d', 'a']);
  });

  it.each([
    { from: 0, to: 5, expected: ['a', 'b', 'c'] },
    { from: 0, to: 4, expected: ['b', 'c', 'a'] },
    { from: 2, to: 0, expected: ['c', 'a', 'b'] },
    { from: 0, to: -1, expected: ['a', 'b', 'c'] },
    { from: 3, to: 0, expected: ['a', 'b', 'c'] },
  ])('moveReferenceLayer from $from to $to', ({ from, to, expected }) => {
    const layers = ['a', 'b', 'c'].map((id) => layer(id));
    expect(moveReferenceLayer(layers, from, to).map((entry) => entry.id)).toEqual(expected);
  });

  it('appends when moving beyond three layers of a longer panel', () => {
    const layers = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => layer(id));
    expect(moveReferenceLayer(layers, 0, 5).map((entry) => entry.id)).toEqual(['b', 'c', 'd', 'e', 'f', 'a']);
    expect(moveReferenceLayer(layers, 0, 6)).toEqual(layers);
  });
});

describe('preview and prompt references', () => {
  it('toggles the one previewed layer and attaches an id once', () => {
    expect(togglePreviewReference(null, 'a')).toBe('a');
    expect(togglePreviewReference('a', 'a')).toBeNull();
    expect(togglePreviewReference('a', 'b')).toBe('b');
    expect(attachPromptReference(attachPromptReference([], 'a'), 'a')).toEqual(['a']);
  });
});
