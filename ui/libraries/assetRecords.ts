// Records of the asset library as local storage keeps them: one list for all projects under the
// namespaced key "assets", newest results first.
import { now } from '../foundation/clock';
import { timestampId } from '../foundation/ids';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';

export interface AssetRecord {
  id: string;
  name: string;
  type: 'text' | 'image' | 'video' | 'audio';
  /** the text itself for text assets, else a media reference */
  data: string;
  prompt?: string;
  description?: string;
  tags?: string[];
  createdAt: number;
  /** absent: shown in every project */
  projectId?: string;
}

const ASSET_ID_SUFFIX_LENGTH = 4;

export function newAssetRecord(fields: Omit<AssetRecord, 'id' | 'createdAt'>): AssetRecord {
  return { id: timestampId('asset_', ASSET_ID_SUFFIX_LENGTH), ...fields, createdAt: now() };
}

export function readStoredAssetRecords(): AssetRecord[] {
  try {
    const parsed: unknown = JSON.parse(readScopedStorage(SCOPED_KEYS.assets) ?? '[]');
    return Array.isArray(parsed) ? (parsed as AssetRecord[]) : [];
  } catch {
    return [];
  }
}

/** Puts a result's record at the front of the stored list; a refused write is ignored. */
export function prependStoredAssetRecord(record: AssetRecord): void {
  safeSetItem(scopedStorageKey(SCOPED_KEYS.assets), JSON.stringify([record, ...readStoredAssetRecords()]));
}
