import { describe, expect, it } from 'vitest';
import { createEdge } from '../factories';
import type { CanvasEdge, CanvasNode, CanvasNodeType, VideoGenerationMode } from '../model';
import { addEdgeIfAllowed } from './connect';
import { checkReferenceCapacity, checkReferenceCapacityInTurn } from './referenceCapacity';

const source = (id: string, type: CanvasNodeType): CanvasNode => ({ id, type, x: 0, y: 0 });
const videoTarget = (model: string | undefined, mode?: VideoGenerationMode): CanvasNode => ({
  id: 'target',
  type: 'video',
  x: 0,
  y: 0,
  ...(model === undefined ? {} : { generationModelId: model }),
  ...(mode ? { videoGenerationMode: mode } : {}),
});
const edge = (from: string, to = 'target'): CanvasEdge => createEdge(from, 'right', to);

/** The target already fed by `existing` sources, then one more of `adding`. */
function check(target: CanvasNode, existing: CanvasNodeType[], adding: CanvasNodeType) {
  const sources = existing.map((type, index) => source(`s${index}`, type));
  const nodes = [target, ...sources, source('new', adding)];
  return checkReferenceCapacity(
    nodes,
    sources.map((each) => edge(each.id)),
    edge('new'),
  );
}

const images = (count: number): CanvasNodeType[] => Array.from({ length: count }, () => 'image');

describe('checkReferenceCapacity', () => {
  // seedance-2.0-fast: 15 total, 9 images, 3 videos, 3 audio; sora-2 names no limits (4 images, nothing else).
  // No table has a total below the sum of its kinds, so the total limit never speaks first today.
  it.each([
    ['the default model at its image limit', undefined, 'auto', images(8), 'image', null],
    ['the default model over its image limit', undefined, 'auto', images(9), 'image', '多参最多支持 9 张图片。'],
    ['doodles count as images', 'seedance-2.0-fast', 'omni-reference', images(9), 'doodle', '多参最多支持 9 张图片。'],
    ['videos at the limit', 'seedance-2.0-fast', 'auto', ['video', 'video'], 'video', null],
    [
      'videos over the limit',
      'seedance-2.0-fast',
      'auto',
      ['video', 'video', 'video'],
      'video',
      '多参最多支持 3 个视频。',
    ],
    [
      'audio over the limit',
      'seedance-2.0-fast',
      'auto',
      ['audio', 'audio', 'audio'],
      'audio',
      '多参最多支持 3 段音频。',
    ],
    [
      'images come first among several exceeded limits',
      'seedance-2.0-mini-wide',
      'auto',
      ['image'],
      'image',
      '多参最多支持 1 张图片。',
    ],
    ['a model without limits takes four images', 'sora-2', 'auto', images(3), 'image', null],
    ['a model without limits refuses a fifth image', 'sora-2', 'auto', images(4), 'image', '多参最多支持 4 张图片。'],
    ['a model without limits refuses any video', 'sora-2', 'auto', [], 'video', '多参最多支持 0 个视频。'],
    ['an unknown model falls back the same way', 'no-such-model', undefined, [], 'audio', '多参最多支持 0 段音频。'],
    ['first and last frame is never limited', 'sora-2', 'first-last-frame', images(6), 'image', null],
    ['a text source is not a reference', 'sora-2', 'auto', images(4), 'text', null],
  ] as const)('%s', (_name, model, mode, existing, adding, expected) => {
    expect(check(videoTarget(model, mode), [...existing], adding)).toBe(expected);
  });

  it('checks video targets only', () => {
    const target: CanvasNode = { id: 'target', type: 'image', x: 0, y: 0 };
    expect(check(target, images(20), 'image')).toBeNull();
  });

  it('in turn, five images against a limit of four: the fifth is refused', () => {
    const target = videoTarget('sora-2');
    const sources = [1, 2, 3, 4, 5].map((n) => source(`i${n}`, 'image'));
    const added = sources.map((each) => edge(each.id));
    const { accepted, message } = checkReferenceCapacityInTurn([target, ...sources], [], added);
    expect(accepted.map((each) => each.source)).toEqual(['i1', 'i2', 'i3', 'i4']);
    expect(message).toBe('多参最多支持 4 张图片。');
    // each one alone would pass
    expect(added.every((each) => checkReferenceCapacity([target, ...sources], [], each) === null)).toBe(true);
  });
});

describe('addEdgeIfAllowed', () => {
  const target = videoTarget('sora-2');
  const nodes = [target, ...[1, 2, 3, 4, 5].map((n) => source(`i${n}`, 'image'))];
  const four = ['i1', 'i2', 'i3', 'i4'].map((id) => edge(id));

  it('appends an allowed edge', () => {
    const result = addEdgeIfAllowed(nodes, four.slice(0, 3), four[3]);
    expect(result).toEqual({ edges: four, message: null });
  });

  it('refuses over capacity with the message and leaves the list as it was', () => {
    const result = addEdgeIfAllowed(nodes, four, edge('i5'));
    expect(result.edges).toBe(four);
    expect(result.message).toBe('多参最多支持 4 张图片。');
  });

  it.each([
    ['a repeated pair', edge('i1')],
    ['a self-loop', edge('i1', 'i1')],
    ['a missing end', edge('gone')],
  ])('drops %s silently', (_name, candidate) => {
    expect(addEdgeIfAllowed(nodes, four.slice(0, 1), candidate)).toEqual({ edges: four.slice(0, 1), message: null });
  });

  it('the reverse pair is another pair', () => {
    const forward = edge('i1', 'i2');
    expect(addEdgeIfAllowed(nodes, [forward], edge('i2', 'i1')).edges).toHaveLength(2);
  });
});
