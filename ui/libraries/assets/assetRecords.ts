// The asset library's records as plain data: one list for all projects, stored whole under the
// namespaced key "assets". Uploads go to the end, results of generations to the front.
import { now } from '../../foundation/clock';
import { timestampId } from '../../foundation/ids';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';

export type AssetType = 'text' | 'image' | 'video' | 'audio';

export interface AssetRecord {
  /** "asset_", the millisecond time, "_" and 4 base-36 characters */
  id: string;
  name: string;
  type: AssetType;
  /** the text itself for text assets, else a media reference */
  data: string;
  prompt?: string;
  description?: string;
  /** category words read by the filters */
  tags?: string[];
  createdAt: number;
  /** absent: shown in every project */
  projectId?: string;
}

/** What a card or a clip hands the library; the root adds id, time and project. */
export interface AssetAddition {
  name: string;
  type: AssetType;
  data: string;
  prompt?: string;
}

const ASSET_ID_SUFFIX_LENGTH = 4;

export function newAssetRecord(fields: Omit<AssetRecord, 'id' | 'createdAt'>): AssetRecord {
  return { id: timestampId('asset_', ASSET_ID_SUFFIX_LENGTH), ...fields, createdAt: now() };
}

/** A generated result's record, put at the front of the list. */
export function prependAsset(list: readonly AssetRecord[], addition: AssetAddition, projectId: string): AssetRecord[] {
  const { name, type, data, prompt } = addition;
  const record = newAssetRecord({ name, type, data, ...(prompt !== undefined ? { prompt } : {}), projectId });
  return [record, ...list];
}

const isStoredAsset = (entry: unknown): entry is AssetRecord => {
  if (!entry || typeof entry !== 'object') return false;
  const { id, type, data } = entry as Record<string, unknown>;
  return typeof id === 'string' && typeof type === 'string' && typeof data === 'string';
};

/** The stored list; entries without a string id, type and data are dropped, the others kept. */
export function readStoredAssets(): AssetRecord[] {
  try {
    const parsed: unknown = JSON.parse(readScopedStorage(SCOPED_KEYS.assets) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter(isStoredAsset) : [];
  } catch {
    return [];
  }
}

let refusalLogged = false;

/** Writes the whole list; a refusal is logged once per run and the list stays in memory. */
export function writeStoredAssets(list: readonly AssetRecord[]): boolean {
  const stored = safeSetItem(scopedStorageKey(SCOPED_KEYS.assets), JSON.stringify(list));
  if (!stored && !refusalLogged) {
    refusalLogged = true;
    logWarn(LOG_CATEGORIES.assetLibrary, 'Asset library could not be stored', { count: list.length });
  }
  return stored;
}

export function resetAssetStorageWarningForTests(): void {
  refusalLogged = false;
}

/** The records shown in a project: those without a project and the project's own. */
export function shownAssets(list: readonly AssetRecord[], projectId: string): AssetRecord[] {
  return list.filter((asset) => !asset.projectId || asset.projectId === projectId);
}
