// The category chips and the filter of the asset views.
import type { AssetRecord } from './assetRecords';
import { ownEntry } from '../../foundation/ownEntry';

export const ALL_CATEGORY = '全部';

const TYPE_WORDS: Readonly<Record<string, string>> = { text: '文本', image: '图片', video: '视频' };

/** Anything that is not text, image or video counts as audio. */
export const assetTypeWord = (type: string) => ownEntry(TYPE_WORDS, type) ?? '音频';

const tagsOf = (asset: AssetRecord): string[] =>
  Array.isArray(asset.tags) ? asset.tags.filter((tag): tag is string => typeof tag === 'string') : [];

/** "全部", then each asset's tags and type word in list order, each word once. */
export function assetCategories(assets: readonly AssetRecord[]): string[] {
  const words = new Set([ALL_CATEGORY]);
  for (const asset of assets) {
    for (const tag of tagsOf(asset)) words.add(tag);
    words.add(assetTypeWord(asset.type));
  }
  return [...words];
}

const lowerText = (value: unknown) => (typeof value === 'string' ? value.toLowerCase() : '');

export function filterAssets(assets: readonly AssetRecord[], category: string, search: string): AssetRecord[] {
  const wanted = search.trim().toLowerCase();
  return assets.filter((asset) => {
    const inCategory =
      category === ALL_CATEGORY || tagsOf(asset).includes(category) || assetTypeWord(asset.type) === category;
    if (!inCategory) return false;
    if (!wanted) return true;
    return [asset.name, asset.prompt, asset.description].some((field) => lowerText(field).includes(wanted));
  });
}
