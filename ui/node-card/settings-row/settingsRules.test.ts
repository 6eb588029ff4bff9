import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { aspectRatioChange } from './aspectRatio';
import {
  addCustomTag,
  continueAtFromInput,
  generateButtonState,
  ratioGlyph,
  splitTagList,
  tagButtonLabel,
  tagChips,
  toggleTag,
} from './settingsRules';

describe('settings rules', () => {
  it.each([
    ['900', 600],
    ['', 1],
    ['0', 1],
    ['abc', 30],
    ['45', 45],
    ['-5', 1],
  ])('continue-at %j stores %d', (typed, stored) => {
    expect(continueAtFromInput(typed)).toBe(stored);
  });

  it('splits styles at both commas, trimmed and each once', () => {
    expect(splitTagList(' 流行，电子, 流行 ,, 爵士，')).toEqual(['流行', '电子', '爵士']);
    expect(splitTagList(undefined)).toEqual([]);
    expect(toggleTag(['流行', '电子'], '流行')).toEqual(['电子']);
    expect(toggleTag(['流行'], '摇滚')).toEqual(['流行', '摇滚']);
    expect(addCustomTag(['流行'], ' 流行 ')).toBeUndefined();
    expect(addCustomTag(['流行'], '  ')).toBeUndefined();
    expect(addCustomTag(['流行'], ' Lo-fi ')).toEqual(['流行', 'Lo-fi']);
    expect(tagChips(['流行', '电子'], ['电子', 'Lo-fi'])).toEqual(['流行', '电子', 'Lo-fi']);
    expect([[], ['流行'], ['流行', '电子', '爵士']].map((list) => tagButtonLabel(list, '风格'))).toEqual([
      '风格',
      '流行',
      '流行 +2',
    ]);
  });

  it.each([
    ['16:9', 18, 14, { width: 18, height: 10 }],
    ['9:16', 18, 14, { width: 8, height: 14 }],
    ['8:1', 18, 18, { width: 18, height: 5 }],
    ['wide', 18, 14, { width: 16, height: 10 }],
  ])('draws %s as a glyph within %d x %d', (ratio, maxWidth, maxHeight, glyph) => {
    expect(ratioGlyph(ratio, maxWidth, maxHeight)).toEqual(glyph);
  });

  it.each([
    [true, 'attention', 'processing'],
    [false, 'attention', 'attention'],
    [false, 'failed', 'idle'],
    [false, undefined, 'idle'],
  ] as const)('busy %s with status %s shows %s', (busy, status, state) => {
    expect(generateButtonState(busy, status)).toBe(state);
  });
});

describe('aspectRatioChange', () => {
  const sizeConfig = { nodeWidth: 320, nodeHeight: 180, audioHeight: 144 };
  const node: CanvasNode = { id: 'n', type: 'image', x: 0, y: 100, width: 320, height: 180 };

  it('resizes to the ratio and keeps the bottom edge', () => {
    const change = aspectRatioChange(node, '9:16', { currentHeight: 180, sizeConfig, busy: false })!;
    expect(change.patch).toEqual({ aspectRatio: '9:16', width: 180, height: 320 });
    expect(change.y + 320 / 2).toBe(node.y + 180 / 2);
  });

  it('aims at a 180 short side for an image picked while busy, and drops the size for auto', () => {
    const small = { nodeWidth: 200, nodeHeight: 120, audioHeight: 144 };
    expect(aspectRatioChange(node, '1:1', { currentHeight: 180, sizeConfig: small, busy: false })!.patch).toMatchObject(
      {
        width: 120,
      },
    );
    expect(aspectRatioChange(node, '1:1', { currentHeight: 180, sizeConfig: small, busy: true })!.patch).toMatchObject({
      width: 180,
    });
    const auto = aspectRatioChange(node, 'auto', { currentHeight: 300, sizeConfig, busy: false })!;
    expect(auto.patch).toEqual({ aspectRatio: 'auto', width: undefined, height: undefined });
    expect(auto.y).toBe(100 + (300 - 180) / 2);
    expect(aspectRatioChange(node, 'x:y', { currentHeight: 180, sizeConfig, busy: false })).toBeUndefined();
  });

  it('fits a given short side even while busy, and drops an audio node to the audio height for auto', () => {
    const fitted = aspectRatioChange(node, '16:9', { currentHeight: 180, sizeConfig, busy: true, shortSide: 90 })!;
    expect(fitted.patch).toEqual({ aspectRatio: '16:9', width: 160, height: 90 });
    const audio: CanvasNode = { id: 'a', type: 'audio', x: 0, y: 100 };
    expect(aspectRatioChange(audio, 'auto', { currentHeight: 200, sizeConfig })!.y).toBe(100 + (200 - 144) / 2);
  });
});
