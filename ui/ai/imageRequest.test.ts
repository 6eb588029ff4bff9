import { describe, expect, it } from 'vitest';
import { decorateImagePrompt, imageBodyFields, relayImageModelId, resolveImageRequestRatio } from './imageRequest';

describe('decorateImagePrompt', () => {
  it.each([
    ['gpt-image-2', 'a fox', '21:9', '超宽横版 21:9，最终画布必须保持 21:9 宽高比。a fox'],
    [' GPT-Image-2-2k ', 'a fox', '7:3', '画幅比例 7:3，最终画布必须保持 7:3 宽高比。a fox'],
    ['gpt-image-2', 'a fox', 'auto', 'a fox'],
    ['gpt-image-2', 'a fox', undefined, 'a fox'],
    ['gpt-image-20', 'a fox', '1:1', 'a fox'],
    ['mj-v7', 'a fox', '16:9', 'a fox --v 7 --ar 16:9'],
    ['mj-v8.1', 'a fox', 'auto', 'a fox --v 8.1'],
    ['mj-niji7', 'a fox --V 6', '1:1', 'a fox --V 6 --ar 1:1'],
    ['mj-v7', '--niji 6 a fox --ar 3:2', '16:9', '--niji 6 a fox --ar 3:2'],
    ['mj-v7', 'a fox--v 6', undefined, 'a fox--v 6 --v 7'],
    ['flux-pro', 'a fox', '16:9', 'a fox'],
    ['constructor', 'a fox', '16:9', 'a fox'],
  ])('%s, %j, %s → %j', (model, prompt, ratio, expected) => {
    expect(decorateImagePrompt(prompt, model, ratio)).toBe(expected);
  });
});

describe('image request fields', () => {
  it.each([
    ['mj-v7', 'mj_fast_imagine'],
    ['MJ-NIJI7', 'mj_fast_imagine'],
    ['gpt-image-2', 'gpt-image-2'],
  ])('relay model of %s is %s', (id, expected) => expect(relayImageModelId(id)).toBe(expected));

  it.each([
    ['nano-banana-pro', 'auto', '1:1'],
    ['nano-banana-pro', '', '1:1'],
    ['nano-banana-pro', '16:9', '16:9'],
    ['gpt-image-2', 'auto', 'auto'],
    ['gpt-image-2', '', undefined],
  ])('ratio of %s given %j is %s', (id, ratio, expected) => {
    expect(resolveImageRequestRatio(id, ratio)).toBe(expected);
  });

  it.each([
    [7, 4],
    [0.4, 1],
    [2.5, 3],
    [Number.NaN, 1],
  ])('count %s sends n %s', (count, n) => {
    const fields = Object.fromEntries(
      imageBodyFields({ model: 'm', modelId: 'm', prompt: 'p', size: '1024x1024', count }),
    );
    expect(fields.n).toBe(n);
  });

  it('gives nano-banana models a size tier and ratio instead of size and quality', () => {
    const nano = (size: string) =>
      imageBodyFields({
        model: 'nano-banana-2',
        modelId: 'nano-banana-2',
        prompt: 'p',
        size,
        count: 1,
        aspectRatio: 'auto',
        quality: 'high',
      });
    expect(nano('3840x2160')).toEqual([
      ['model', 'nano-banana-2'],
      ['prompt', 'p'],
      ['n', 1],
      ['image_size', '2K'],
      ['aspect_ratio', '1:1'],
      ['response_format', 'url'],
    ]);
    expect(Object.fromEntries(nano('4096x4096')).image_size).toBe('4K');
    expect(Object.fromEntries(nano('1024x1999')).image_size).toBe('1K');
    const other = imageBodyFields({
      model: 'x',
      modelId: 'x',
      prompt: 'p',
      size: '1024x1536',
      count: 1,
      quality: 'high',
    });
    expect(Object.fromEntries(other)).toEqual({
      model: 'x',
      prompt: 'p',
      n: 1,
      size: '1024x1536',
      quality: 'high',
      response_format: 'url',
    });
  });
});
