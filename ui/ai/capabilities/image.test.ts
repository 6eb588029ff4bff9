import { describe, expect, it } from 'vitest';
import {
  computeImageOutputSize,
  getImageModelCapabilities,
  imageCapabilityTable,
  normalizeImageModelId,
  planImageRequest,
  resolveImageResolutionModel,
  type ImageCapabilityRecord,
} from './image';

const RATIO_LISTS: Record<string, string> = {
  I1: 'auto,1:1,9:16,16:9,3:4,4:3,3:2,2:3,4:5,5:4,21:9',
  I2: 'auto,1:1,1:2,2:1,9:16,16:9,3:4,4:3,3:2,2:3,5:4,4:5,21:9,9:21',
  I3: '1:1,9:16,16:9,3:4,4:3,3:2,2:3,4:5',
  I4: 'auto,1:1,9:16,16:9,3:4,4:3,3:2,2:3,4:5,5:4,8:1,1:8,4:1,1:4,21:9',
  I5: '1:1,16:9,9:16,3:2,2:3',
  I6: '1:1,9:16,16:9,3:4,4:3,2:3,3:2,4:5,5:4,21:9',
};

// key: modelId | ref/edit/multi | resolutions (default) | ratios (default) | counts
const GOLDEN: Record<string, string> = {
  'gpt-image-2': 'gpt-image-2|yes/yes/yes|1K,2K,4K 1K|I2 1:1|1,2,4',
  'grok-image-1.5': 'grok-image-1.5|yes/yes/no|1K 1K|I5 1:1|1,2,4',
  'nano-banana': 'gemini-2.5-flash-image|yes/yes/yes|1K 1K|I1 16:9|1,2,4',
  'gemini-3.1-flash-lite-image': 'gemini-3.1-flash-lite-image|yes/yes/yes|1K 1K|I1 16:9|1,2,4',
  'nano-banana-pro': 'nano-banana-pro|yes/yes/yes|1K,2K,4K 2K|I1 16:9|1,2,4',
  'nano-banana-2': 'nano-banana-2|yes/yes/yes|1K,2K,4K 2K|I4 16:9|1,2,4',
  'mj-v7': 'mj-v7|no/no/no|1K 1K|I6 1:1|1',
  'mj-v8.1': 'mj-v8.1|no/no/no|1K 1K|I6 1:1|1',
  'mj-niji7': 'mj-niji7|no/no/no|1K 1K|I6 1:1|1',
  'seedream-v5-pro': 'seedream-v5-pro|yes/yes/yes|2K 2K|I3 1:1|1',
};

const yes = (flag: boolean) => (flag ? 'yes' : 'no');
const compress = (r: ImageCapabilityRecord) =>
  [
    r.modelId,
    [r.supportsImageReference, r.supportsImageEdit, r.supportsMultiImageReference].map(yes).join('/'),
    `${r.resolutions.join(',')} ${r.defaultResolution}`,
    `${Object.entries(RATIO_LISTS).find(([, list]) => list === r.ratios.join(','))?.[0] ?? '?'} ${r.defaultRatio}`,
    r.generationCounts.join(','),
  ].join('|');

describe('image capability table', () => {
  it('matches the transcribed rows', () => {
    expect(Object.fromEntries(Object.entries(imageCapabilityTable).map(([k, r]) => [k, compress(r)]))).toEqual(GOLDEN);
    for (const record of Object.values(imageCapabilityTable)) {
      expect(record).toMatchObject({ supportsTextPrompt: true, defaultGenerationCount: 1 });
    }
    expect(imageCapabilityTable['gpt-image-2']).toMatchObject({
      qualities: [
        { value: 'low', label: '低' },
        { value: 'medium', label: '中' },
        { value: 'high', label: '高' },
      ],
      defaultQuality: 'medium',
    });
  });

  it('gives an unknown id the text-only default record with ratio "auto"', () => {
    const record = getImageModelCapabilities('flux-pro');
    expect(compress(record)).toBe('flux-pro|no/no/no|1K 1K|I1 auto|1');
    expect(record.qualities).toBeUndefined();
  });
});

describe('normalizeImageModelId', () => {
  it.each([
    ['Gemini-2.5-Flash-Image', 'nano-banana'],
    ['zavorero-image-nb-flash', 'nano-banana'],
    ['gpt-image-2-official-mix', 'gpt-image-2'],
    ['zavorero-image-g2-hd', 'gpt-image-2'],
    ['zavorero-image-g-v2-lowprice', 'gpt-image-2'],
    ['zavorero-image-gk-v15-fast', 'grok-image-1.5'],
    ['nano-banana-2-lite', 'gemini-3.1-flash-lite-image'],
    ['zavorero-image-nb-2-lite', 'gemini-3.1-flash-lite-image'],
    ['nano-banana-pro-4k', 'nano-banana-pro'],
    ['gemini-3-pro-image-preview-2k', 'nano-banana-pro'],
    ['zavorero-image-nb-pro', 'nano-banana-pro'],
    ['nano-banana-2-2k', 'nano-banana-2'],
    ['gemini-3.1-flash-image-preview-4k', 'nano-banana-2'],
    ['zavorero-image-nb-2', 'nano-banana-2'],
    ['midjourney-v7', 'mj-v7'],
    ['Midjourney-V8.1', 'mj-v8.1'],
    ['niji-7', 'mj-niji7'],
    ['niji7', 'mj-niji7'],
    [' seedream-v5-pro ', 'seedream-v5-pro'],
    [' Flux-Pro ', ' Flux-Pro '],
  ])('%s → %s', (id, key) => {
    expect(normalizeImageModelId(id)).toBe(key);
  });
});

describe('planImageRequest', () => {
  it.each([
    ['gpt-image-2', '4K', 'gpt-image-2-official-mix', ['gpt-image-2-azure-special'], 0.3, 30],
    ['gpt-image-2', '1K', 'gpt-image-2', ['gpt-image-2-all'], 0.04, 4],
    ['gpt-image-2', '2K', 'gpt-image-2-2k', ['gpt-image-2-azure-special'], 0.3, 30],
    ['nano-banana-pro', '2K', 'nano-banana-pro-2k', ['nano-banana-pro', 'gemini-3-pro-image-preview-2k'], 0.134, 13],
    ['nano-banana-pro', '1K', 'nano-banana-pro', [], 0.134, 13],
    ['nano-banana-2', '2K', 'gemini-3.1-flash-image-preview-2k', ['gemini-3.1-flash-image-preview'], 0.101, 10],
    ['nano-banana', '1K', 'nano-banana', [], 0.039, 4],
    ['seedream-v5-pro', '2K', 'seedream-v5-pro', [], 0.09, 9],
    ['grok-image-1.5', '1K', 'grok-image-1.5', [], 0, 0],
    ['flux-pro', '1K', 'flux-pro', [], 0, 0],
  ])('%s at %s', (id, tier, request, fallbacks, cost, points) => {
    expect(planImageRequest(id, tier)).toMatchObject({
      logicalModelId: normalizeImageModelId(id),
      requestModelId: request,
      fallbackModelIds: fallbacks,
      estimatedCost: cost,
      estimatedPoints: points,
    });
  });

  it('drops the request id from its own fallbacks and reports edit support', () => {
    expect(resolveImageResolutionModel('nano-banana-2', '1K')).toBe('gemini-3.1-flash-image-preview');
    expect(planImageRequest('mj-v7', '1K').supportsEdit).toBe(false);
    expect(planImageRequest('nano-banana-2', '2K').supportsEdit).toBe(true);
  });
});

describe('computeImageOutputSize', () => {
  it.each([
    ['4K', '16:9', 'gpt-image-2', '3840x2160'],
    ['4K', '9:16', 'gpt-image-2', '2160x3840'],
    ['4K', '1:1', 'gpt-image-2', '2880x2880'],
    ['4K', '21:9', 'gpt-image-2', '3840x1648'],
    ['4K', '1:2', 'gpt-image-2', '1920x3840'],
    ['2K', '3:2', 'gpt-image-2-2k', '2560x1712'],
    ['1K', 'auto', 'gpt-image-2', '1024x1024'],
    ['1K', '16:9', 'gpt-image-2', '1536x864'],
    ['2K', '16:9', 'nano-banana-2', '2736x1536'],
    ['1K', 'auto', 'mj-v7', '1024x1024'],
    ['4K', '1:1', 'nano-banana-pro', '4096x4096'],
    ['1K', 'x:y', 'nano-banana-pro', '1024x1024'],
    ['2K', '9:16', 'seedream-v5-pro', '1530x2720'],
    ['2K', '21:9', 'seedream-v5-pro', '2048x2048'],
  ])('%s %s %s → %s', (tier, ratio, model, size) => {
    expect(computeImageOutputSize(tier, ratio, model)).toBe(size);
  });

  it('keeps the gpt-image-2 family inside its pixel budget and edge cap', () => {
    for (const ratio of imageCapabilityTable['gpt-image-2'].ratios) {
      const [w, h] = computeImageOutputSize('4K', ratio, 'gpt-image-2').split('x').map(Number);
      expect(w * h, ratio).toBeLessThanOrEqual(8_294_400);
      expect(Math.max(w, h), ratio).toBeLessThanOrEqual(3840);
      expect(w % 16 === 0 && h % 16 === 0, ratio).toBe(true);
    }
  });
});
