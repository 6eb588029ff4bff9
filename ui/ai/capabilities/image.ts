// What each image model accepts, which upstream id a tier uses, its estimated price and output size.
import { costToPoints } from '../readers/results';
import { imagePriceByRequestModel, imagePriceByResolution } from './imagePrices';
import { ownEntry } from './tables';

export interface ImageQuality {
  value: string;
  label: string;
}

export interface ImageCapabilityRecord {
  modelId: string;
  supportsTextPrompt: boolean;
  supportsImageReference: boolean;
  supportsImageEdit: boolean;
  supportsMultiImageReference: boolean;
  resolutions: readonly string[];
  defaultResolution: string;
  ratios: readonly string[];
  defaultRatio: string;
  generationCounts: readonly number[];
  defaultGenerationCount: number;
  qualities?: readonly ImageQuality[];
  defaultQuality?: string;
  /** tier → request model id. */
  resolutionModels?: Readonly<Record<string, string>>;
  /** tier → fallback request ids, in order. */
  resolutionFallbackModels?: Readonly<Record<string, readonly string[]>>;
}

export interface ImageRequestPlan {
  logicalModelId: string;
  requestModelId: string;
  fallbackModelIds: string[];
  estimatedCost: number;
  estimatedPoints: number;
  supportsEdit: boolean;
}

const I1 = ['auto', '1:1', '9:16', '16:9', '3:4', '4:3', '3:2', '2:3', '4:5', '5:4', '21:9'];
const I2 = ['auto', '1:1', '1:2', '2:1', '9:16', '16:9', '3:4', '4:3', '3:2', '2:3', '5:4', '4:5', '21:9', '9:21'];
const I3 = ['1:1', '9:16', '16:9', '3:4', '4:3', '3:2', '2:3', '4:5'];
const I4 = [...I1.slice(0, -1), '8:1', '1:8', '4:1', '1:4', '21:9'];
const I5 = ['1:1', '16:9', '9:16', '3:2', '2:3'];
const I6 = ['1:1', '9:16', '16:9', '3:4', '4:3', '2:3', '3:2', '4:5', '5:4', '21:9'];

const record = (
  modelId: string,
  [ref, edit, multi]: [boolean, boolean, boolean],
  resolutions: string[],
  defaultResolution: string,
  ratios: string[],
  defaultRatio: string,
  generationCounts: number[],
  extra: Partial<ImageCapabilityRecord> = {},
): ImageCapabilityRecord => ({
  modelId,
  supportsTextPrompt: true,
  supportsImageReference: ref,
  supportsImageEdit: edit,
  supportsMultiImageReference: multi,
  resolutions,
  defaultResolution,
  ratios,
  defaultRatio,
  generationCounts,
  defaultGenerationCount: 1,
  ...extra,
});

const ALL: [boolean, boolean, boolean] = [true, true, true];
const NONE: [boolean, boolean, boolean] = [false, false, false];
const TIERS = ['1K', '2K', '4K'];

export const imageCapabilityTable: Readonly<Record<string, ImageCapabilityRecord>> = {
  'gpt-image-2': record('gpt-image-2', ALL, TIERS, '1K', I2, '1:1', [1, 2, 4], {
    qualities: [
      { value: 'low', label: '低' },
      { value: 'medium', label: '中' },
      { value: 'high', label: '高' },
    ],
    defaultQuality: 'medium',
    resolutionModels: { '2K': 'gpt-image-2-2k', '4K': 'gpt-image-2-official-mix' },
    resolutionFallbackModels: {
      '1K': ['gpt-image-2-all'],
      '2K': ['gpt-image-2-azure-special'],
      '4K': ['gpt-image-2-azure-special'],
    },
  }),
  'grok-image-1.5': record('grok-image-1.5', [true, true, false], ['1K'], '1K', I5, '1:1', [1, 2, 4]),
  'nano-banana': record('gemini-2.5-flash-image', ALL, ['1K'], '1K', I1, '16:9', [1, 2, 4]),
  'gemini-3.1-flash-lite-image': record('gemini-3.1-flash-lite-image', ALL, ['1K'], '1K', I1, '16:9', [1, 2, 4]),
  'nano-banana-pro': record('nano-banana-pro', ALL, TIERS, '2K', I1, '16:9', [1, 2, 4], {
    resolutionModels: { '2K': 'nano-banana-pro-2k', '4K': 'nano-banana-pro-4k' },
    resolutionFallbackModels: {
      '2K': ['nano-banana-pro', 'gemini-3-pro-image-preview-2k'],
      '4K': ['gemini-3-pro-image-preview-4k'],
    },
  }),
  'nano-banana-2': record('nano-banana-2', ALL, TIERS, '2K', I4, '16:9', [1, 2, 4], {
    resolutionModels: {
      '1K': 'gemini-3.1-flash-image-preview',
      '2K': 'gemini-3.1-flash-image-preview-2k',
      '4K': 'gemini-3.1-flash-image-preview-4k',
    },
    resolutionFallbackModels: { '2K': ['gemini-3.1-flash-image-preview'] },
  }),
  'mj-v7': record('mj-v7', NONE, ['1K'], '1K', I6, '1:1', [1]),
  'mj-v8.1': record('mj-v8.1', NONE, ['1K'], '1K', I6, '1:1', [1]),
  'mj-niji7': record('mj-niji7', NONE, ['1K'], '1K', I6, '1:1', [1]),
  'seedream-v5-pro': record('seedream-v5-pro', ALL, ['2K'], '2K', I3, '1:1', [1]),
};

/** Seedream answers only these sizes. */
export const seedreamOutputSizes: Readonly<Record<string, string>> = {
  '1:1': '2048x2048',
  '9:16': '1530x2720',
  '16:9': '2720x1530',
  '3:4': '1728x2304',
  '4:3': '2304x1728',
  '3:2': '2496x1664',
  '2:3': '1664x2496',
  '4:5': '1824x2288',
};

const defaultImageRecord = (modelId: string) => record(modelId, NONE, ['1K'], '1K', I1, 'auto', [1]);

const IMAGE_ID_RULES: Array<[match: (id: string) => boolean, key: string]> = [
  [(id) => ['nano-banana', 'gemini-2.5-flash-image', 'zavorero-image-nb-flash'].includes(id), 'nano-banana'],
  [
    (id) =>
      id === 'gpt-image-2' ||
      id.startsWith('gpt-image-2-') ||
      id.startsWith('zavorero-image-g2-') ||
      id === 'zavorero-image-g-v2-lowprice',
    'gpt-image-2',
  ],
  [(id) => id === 'grok-image-1.5' || id.startsWith('zavorero-image-gk-v15'), 'grok-image-1.5'],
  [
    (id) => ['nano-banana-2-lite', 'gemini-3.1-flash-lite-image', 'zavorero-image-nb-2-lite'].includes(id),
    'gemini-3.1-flash-lite-image',
  ],
  [
    (id) =>
      id === 'nano-banana-pro' ||
      id.startsWith('nano-banana-pro-') ||
      id === 'zavorero-image-nb-pro' ||
      id === 'gemini-3-pro-image' ||
      id.startsWith('gemini-3-pro-image-'),
    'nano-banana-pro',
  ],
  [
    (id) =>
      id === 'nano-banana-2' ||
      id.startsWith('nano-banana-2-') ||
      id === 'zavorero-image-nb-2' ||
      id === 'gemini-3.1-flash-image-preview' ||
      id.startsWith('gemini-3.1-flash-image-preview-'),
    'nano-banana-2',
  ],
  [(id) => id === 'mj-v7' || id === 'midjourney-v7', 'mj-v7'],
  [(id) => id === 'mj-v8.1' || id === 'midjourney-v8.1', 'mj-v8.1'],
  [(id) => ['mj-niji7', 'niji7', 'niji-7'].includes(id), 'mj-niji7'],
  [(id) => id === 'seedream-v5-pro', 'seedream-v5-pro'],
];

/** Folds an image id onto a table key; an id no rule knows comes back exactly as given. */
export function normalizeImageModelId(id: string): string {
  const folded = String(id ?? '')
    .trim()
    .toLowerCase();
  return IMAGE_ID_RULES.find(([match]) => match(folded))?.[1] ?? id;
}

export function getImageModelCapabilities(id: string): ImageCapabilityRecord {
  const key = normalizeImageModelId(id);
  return ownEntry(imageCapabilityTable, key) ?? defaultImageRecord(key);
}

export function resolveImageResolutionModel(id: string, tier: string): string {
  const logical = normalizeImageModelId(id);
  return ownEntry(getImageModelCapabilities(logical).resolutionModels, tier) ?? logical;
}

export function planImageRequest(id: string, tier: string): ImageRequestPlan {
  const logicalModelId = normalizeImageModelId(id);
  const capabilities = getImageModelCapabilities(logicalModelId);
  const requestModelId = resolveImageResolutionModel(logicalModelId, tier);
  const fallbackModelIds = (ownEntry(capabilities.resolutionFallbackModels, tier) ?? []).filter(
    (m) => m !== requestModelId,
  );
  const estimatedCost =
    ownEntry(imagePriceByRequestModel, requestModelId) ??
    ownEntry(imagePriceByRequestModel, logicalModelId) ??
    ownEntry(ownEntry(imagePriceByResolution, logicalModelId), tier) ??
    0;
  return {
    logicalModelId,
    requestModelId,
    fallbackModelIds,
    estimatedCost,
    estimatedPoints: costToPoints(estimatedCost) ?? 0,
    supportsEdit: capabilities.supportsImageEdit,
  };
}

function parseRatio(ratio: string): [number, number] | null {
  const parts = String(ratio ?? '')
    .split(':')
    .map((part) => Number(part));
  if (parts.length !== 2) return null;
  const [w, h] = parts;
  return Number.isFinite(w) && Number.isFinite(h) && w > 0 && h > 0 ? [w, h] : null;
}

const roundTo16 = (value: number) => Math.max(16, Math.round(value / 16) * 16);

// The upstream's pixel budget and edge cap for the gpt-image-2 family.
const GPT_IMAGE_MAX_PIXELS = 8_294_400;
const GPT_IMAGE_MAX_EDGE = 3840;

function gptImageSize(tier: string, ratio: [number, number] | null): [number, number] {
  const [square, longEdge] = tier === '4K' ? [2880, 3840] : tier === '2K' ? [2048, 2560] : [1024, 1536];
  if (!ratio || ratio[0] === ratio[1]) return [square, square];
  const [w, h] = ratio;
  let width = w > h ? longEdge : (longEdge * w) / h;
  let height = w > h ? (longEdge * h) / w : longEdge;
  if (width * height > GPT_IMAGE_MAX_PIXELS) {
    const scale = Math.sqrt(GPT_IMAGE_MAX_PIXELS / (width * height));
    width *= scale;
    height *= scale;
  }
  width = Math.min(GPT_IMAGE_MAX_EDGE, roundTo16(width));
  height = Math.min(GPT_IMAGE_MAX_EDGE, roundTo16(height));
  while (width * height > GPT_IMAGE_MAX_PIXELS) {
    if (width >= height) width -= 16;
    else height -= 16;
  }
  return [width, height];
}

/** The "WxH" size the model will answer for this tier and ratio. */
export function computeImageOutputSize(tier: string, ratio: string, modelId: string): string {
  const model = normalizeImageModelId(modelId);
  if (model === 'seedream-v5-pro') return ownEntry(seedreamOutputSizes, ratio) ?? seedreamOutputSizes['1:1'];
  const parsed = ratio === 'auto' ? null : parseRatio(ratio);
  if (model === 'gpt-image-2' || model.startsWith('gpt-image-2-')) {
    const [width, height] = gptImageSize(tier, parsed);
    return `${width}x${height}`;
  }
  const side = tier === '4K' ? 4096 : tier === '2K' ? 2048 : 1024;
  if (!parsed) return `${side}x${side}`;
  const [w, h] = parsed;
  return `${roundTo16(Math.sqrt((side * side * w) / h))}x${roundTo16(Math.sqrt((side * side * h) / w))}`;
}
