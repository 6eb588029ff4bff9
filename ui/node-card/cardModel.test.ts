import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { cardShadow, cardSizes, clampRating, nodeDisplayName, renamePatch, resizeCornerAt } from './cardModel';
import { areNodeCardPropsEqual, NODE_CARD_SIZE_CONFIG_FIELDS } from './nodeCardMemo';
import type { NodeCardProps } from './nodeCardProps';
import { SIZE_CONFIG } from './testing/cardProps';

const node = (extra: Partial<CanvasNode> = {}): CanvasNode => ({ id: 'n', type: 'image', x: 0, y: 0, ...extra });

describe('card rules', () => {
  it('derives sizes and the default size by type', () => {
    expect(cardSizes(SIZE_CONFIG, node())).toEqual({
      promptFontSize: 11,
      buttonFontSize: 11,
      chipBorderRadius: 9,
      width: 320,
      height: 180,
    });
    expect(cardSizes(SIZE_CONFIG, node({ type: 'audio' })).height).toBe(144);
    expect(cardSizes(SIZE_CONFIG, node({ width: 400, height: Number.NaN }))).toMatchObject({ width: 400, height: 180 });
  });

  it.each<[string, Partial<CanvasNode>, boolean, string | undefined, string]>([
    ['own name', { name: 'Fox' }, false, 'a.png', 'Fox'],
    ['blank name falls back to the file name', { name: '  ' }, false, 'a.png', 'a.png'],
    ['no file name: the type label', { type: 'video' }, false, undefined, '视频节点'],
    ['legacy video type', { type: 'avatar_video' }, false, undefined, '视频节点'],
    ['3D', { type: '3d' }, false, undefined, '3D 节点'],
    ['text', { type: 'text', name: '' }, false, undefined, '文本节点'],
    ['doodle with the image default name', { name: 'Image' }, true, undefined, '涂鸦节点'],
    ['doodle with the Chinese default name', { name: '图片节点' }, true, undefined, '涂鸦节点'],
    ['doodle without a name', {}, true, undefined, '涂鸦节点'],
    ['doodle with its own name', { name: 'Board' }, true, undefined, 'Board'],
  ])('display name: %s', (_name, extra, isDoodle, fileName, expected) => {
    expect(nodeDisplayName(node(extra), isDoodle, fileName)).toBe(expected);
  });

  it.each([
    ['  Fox  ', { name: 'Fox' }],
    ['   ', { name: undefined }],
  ])('renaming to %j', (text, patch) => {
    const result = renamePatch(text);
    expect(result).toEqual(patch);
    expect('name' in result).toBe(true);
  });

  it.each([
    [Number.NaN, 0],
    [undefined, 0],
    [9, 5],
    [-2, 0],
    [3.7, 3],
  ])('rating %s clamps to %s', (input, expected) => {
    expect(clampRating(input)).toBe(expected);
  });

  it('adds the rating ring and glow to the shadow', () => {
    expect(cardShadow('text', 'dark', false, 0)).toBe('0 10px 26px rgba(0,0,0,0.28)');
    expect(cardShadow('image', 'light', true, 2)).toBe(
      '0 14px 32px rgba(0,0,0,0.15), 0 0 0 2px #f97316, 0 0 18px #f9731666',
    );
  });

  it.each([
    [5, 5, 'top-left'],
    [315, 175, 'bottom-right'],
    [310, 10, 'top-right'],
    [10, 170, 'bottom-left'],
    [160, 5, null],
    [5, 90, null],
  ])('pointer at (%s, %s) of a 320 x 180 box marks %s', (x, y, corner) => {
    expect(resizeCornerAt(x, y, 320, 180)).toBe(corner);
  });
});

describe('areNodeCardPropsEqual', () => {
  const base = {
    node: node({ content: 'a', rating: 1 }),
    allNodes: [],
    edges: [],
    sizeConfig: SIZE_CONFIG,
    promptPresets: [],
    isSelected: false,
    canvasTheme: 'dark',
    onUpdateNode: () => {},
  } as unknown as NodeCardProps;
  const change = (patch: Partial<NodeCardProps>) => areNodeCardPropsEqual(base, { ...base, ...patch });

  it.each<[string, Partial<NodeCardProps>]>([
    ['a node field', { node: { ...base.node, content: 'b' } }],
    ['the rating', { node: { ...base.node, rating: 2 } }],
    // fields no list names, read only by what the card mounts (its audio workbench's voice clone)
    ['a clone error', { node: { ...base.node, audioCloneStatus: 'failed', audioCloneError: 'too short' } }],
    ['a field taken away', { node: { ...base.node, rating: undefined } }],
    ['a new record of the node, even an equal one', { node: { ...base.node } }],
    ['the selection', { isSelected: true }],
    ['the theme', { canvasTheme: 'light' }],
    ['a prompt preset change', { promptPresets: [{ id: 'p' }] }],
    // a card kept from an old drawing would call the old function
    ['a new callback', { onUpdateNode: () => {} }],
    ['a prop given only now', { isNoteActive: true }],
    ...NODE_CARD_SIZE_CONFIG_FIELDS.map((field): [string, Partial<NodeCardProps>] => [
      `sizeConfig.${field}`,
      { sizeConfig: { ...SIZE_CONFIG, [field]: SIZE_CONFIG[field] + 1 } },
    ]),
  ])('redraws for %s', (_name, patch) => {
    expect(change(patch)).toBe(false);
  });

  it.each<[string, Partial<NodeCardProps>]>([
    ['an equal size record', { sizeConfig: { ...SIZE_CONFIG } }],
    ['a new, empty node list', { allNodes: [] }],
  ])('keeps the drawing for %s', (_name, patch) => {
    expect(change(patch)).toBe(true);
  });

  describe('a new node list', () => {
    // the card "n" is fed by "s", feeds "d", takes "f" as its first frame; "x" stands apart
    const card = node({ id: 'n', videoFirstFrameNodeId: 'f' });
    const others = ['s', 'd', 'f', 'x'].map((id) => node({ id, content: id }));
    const withCard = {
      ...base,
      node: card,
      allNodes: [card, ...others],
      edges: [
        { id: 'e1', source: 's', target: 'n' },
        { id: 'e2', source: 'n', target: 'd' },
      ],
    } as unknown as NodeCardProps;
    type Replace = (found: CanvasNode) => CanvasNode | null;
    const listWith = (id: string, replace: Replace) =>
      withCard.allNodes.flatMap((entry) => (entry.id === id ? (replace(entry) ?? []) : [entry]));

    it.each<[string, boolean, string, Replace]>([
      ['an edited source', false, 's', (found) => ({ ...found, content: 'changed' })],
      ['a removed source', false, 's', () => null],
      ['an edited target', false, 'd', (found) => ({ ...found, content: 'changed' })],
      ['an edited frame node', false, 'f', (found) => ({ ...found, content: 'changed' })],
      ['an edited node it has no tie to', true, 'x', (found) => ({ ...found, promptText: 'typed' })],
      ['the same records in a new list', true, 'x', (found) => found],
    ])('with %s keeps the drawing: %s', (_name, kept, id, replace) => {
      expect(areNodeCardPropsEqual(withCard, { ...withCard, allNodes: listWith(id, replace) })).toBe(kept);
    });

    it('redraws for a node newly tied to it by an edge', () => {
      const edges = [...withCard.edges, { id: 'e3', source: 'x', target: 'n' }] as NodeCardProps['edges'];
      expect(areNodeCardPropsEqual(withCard, { ...withCard, edges })).toBe(false);
    });
  });
});
