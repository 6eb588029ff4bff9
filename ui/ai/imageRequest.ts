// The request of an image generation or edit: validation, prompt decoration and body fields.

export const imageRatioLabels: Readonly<Record<string, string>> = {
  '1:1': '正方形 1:1',
  '1:2': '竖屏 1:2',
  '2:1': '横版 2:1',
  '9:16': '竖屏 9:16',
  '16:9': '横版 16:9',
  '3:4': '竖版 3:4',
  '4:3': '横版 4:3',
  '3:2': '横版 3:2',
  '2:3': '竖版 2:3',
  '5:4': '横版 5:4',
  '4:5': '竖版 4:5',
  '21:9': '超宽横版 21:9',
  '9:21': '超长竖屏 9:21',
};

export const midjourneyVersionFlags: Readonly<Record<string, string>> = {
  'mj-v7': '--v 7',
  'mj-v8.1': '--v 8.1',
  'mj-niji7': '--niji 7',
};

const RELAY_MIDJOURNEY_MODEL = 'mj_fast_imagine';
const modelKey = (id: string) => id.trim().toLowerCase();
const own = <T>(table: Readonly<Record<string, T>>, key: string): T | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;

/** Relays serve every Midjourney version through one model; the version travels as a prompt flag. */
export function relayImageModelId(id: string): string {
  return own(midjourneyVersionFlags, modelKey(id)) ? RELAY_MIDJOURNEY_MODEL : id;
}

export const isNanoBananaModel = (id: string) => modelKey(id).startsWith('nano-banana');

const isGptImage2 = (key: string) => key === 'gpt-image-2' || key.startsWith('gpt-image-2-');
const hasRatio = (ratio: string | undefined): ratio is string => !!ratio && ratio !== 'auto';
const holdsFlag = (prompt: string, flag: RegExp) => new RegExp(`(^|\\s)${flag.source}`, 'i').test(prompt);

export function decorateImagePrompt(prompt: string, modelId: string, ratio?: string): string {
  const key = modelKey(modelId);
  if (isGptImage2(key)) {
    if (!hasRatio(ratio)) return prompt;
    const caption = own(imageRatioLabels, ratio) ?? `画幅比例 ${ratio}`;
    return `${caption}，最终画布必须保持 ${ratio} 宽高比。${prompt}`;
  }
  const flag = own(midjourneyVersionFlags, key);
  if (!flag) return prompt;
  let decorated = prompt;
  if (!holdsFlag(decorated, /--(v|niji) /)) decorated += ` ${flag}`;
  if (hasRatio(ratio) && !holdsFlag(decorated, /--ar /)) decorated += ` --ar ${ratio}`;
  return decorated;
}

const SIZE_PATTERN = /^(\d+)x(\d+)$/;

export const isValidImageSize = (size: string) => SIZE_PATTERN.test(size);

/** "4K" from a larger side of 4000, "2K" from 2000, else "1K". */
export function imageSizeTier(size: string): '1K' | '2K' | '4K' {
  const match = SIZE_PATTERN.exec(size);
  const longest = match ? Math.max(Number(match[1]), Number(match[2])) : 0;
  return longest >= 4000 ? '4K' : longest >= 2000 ? '2K' : '1K';
}

/** "auto" or nothing: nano-banana models need a ratio and get 1:1; others send what they were given. */
export function resolveImageRequestRatio(modelId: string, ratio: string | undefined): string | undefined {
  if (ratio && ratio !== 'auto') return ratio;
  if (isNanoBananaModel(modelId)) return '1:1';
  return ratio || undefined;
}

export function clampImageCount(count: number): number {
  const rounded = Math.round(count);
  return Number.isFinite(rounded) ? Math.min(4, Math.max(1, rounded)) : 1;
}

export interface ImageBodyInput {
  /** The id sent as `model`. */
  model: string;
  /** The catalogue id that decides nano-banana fields. */
  modelId: string;
  prompt: string;
  size: string;
  count: number;
  aspectRatio?: string;
  quality?: string;
}

/** The fields every image body carries, in the order relays expect them; values are texts or numbers. */
export function imageBodyFields(input: ImageBodyInput): Array<[string, string | number]> {
  const nano = isNanoBananaModel(input.modelId);
  const fields: Array<[string, string | number]> = [
    ['model', input.model],
    ['prompt', input.prompt],
    ['n', clampImageCount(input.count)],
  ];
  if (nano) fields.push(['image_size', imageSizeTier(input.size)]);
  else fields.push(['size', input.size]);
  const ratio = resolveImageRequestRatio(input.modelId, input.aspectRatio);
  if (ratio) fields.push(['aspect_ratio', ratio]);
  if (input.quality && !nano) fields.push(['quality', input.quality]);
  fields.push(['response_format', 'url']);
  return fields;
}

export const imageBodyJson = (input: ImageBodyInput, extra: Record<string, unknown> = {}) =>
  JSON.stringify({ ...Object.fromEntries(imageBodyFields(input)), ...extra });
