// The per-user storage namespace, the cloud account scope and the start-up copy of legacy keys.
// Everything here is synchronous; storage failures never reach the caller.
import { dispatchWindowEvent, WINDOW_EVENTS } from './events';
import {
  ACCOUNT_NAMESPACE_INFIX,
  BASE_NAMESPACE,
  CLAIMED_WORKSPACE_KEYS,
  FIXED_KEYS,
  LEGACY_PREFIX,
  LEGACY_TARGET_PREFIX,
  SCOPED_KEYS,
} from './storageKeys';

/** The page's local storage, or null without a window or when the web view refuses access. */
export function pageStorage(): Storage | null {
  if (typeof window === 'undefined') return null;
  try {
    return window.localStorage ?? null;
  } catch {
    return null;
  }
}

/** getItem that answers null instead of throwing. */
export function safeGetItem(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** setItem that swallows failures (full quota, refused storage); answers whether it was stored. */
export function safeSetItem(key: string, value: string): boolean {
  const storage = pageStorage();
  if (!storage) return false;
  try {
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function safeRemoveItem(key: string): void {
  try {
    pageStorage()?.removeItem(key);
  } catch {
    // nothing to do: the key stays
  }
}

export function getCloudAccountId(): string {
  return (safeGetItem(FIXED_KEYS.cloudAccountId) ?? '').trim();
}

export function getStorageNamespace(): string {
  const accountId = getCloudAccountId();
  return accountId ? `${BASE_NAMESPACE}${ACCOUNT_NAMESPACE_INFIX}${accountId}` : BASE_NAMESPACE;
}

const namespaceKey = (namespace: string, key: string) => `${namespace}_${key}`;

export function scopedStorageKey(key: string): string {
  return namespaceKey(getStorageNamespace(), key);
}

export function readScopedStorage(key: string): string | null {
  if (!pageStorage()) return null;
  const namespace = getStorageNamespace();
  if (namespace === BASE_NAMESPACE) migrateLegacyStorage();
  return safeGetItem(namespaceKey(namespace, key));
}

export function getLegacyMigrationMarkerKey(): string {
  return FIXED_KEYS.legacyMigrated;
}

let legacyMigrationRan = false;

/**
 * Copies keys of the earlier `vartel_` prefix onto `zelk_ai_studio_`, once per page load and only
 * while the marker is not "1": a copy that already ran never refills targets removed since.
 */
export function migrateLegacyStorage(): void {
  if (legacyMigrationRan) return;
  legacyMigrationRan = true;
  const storage = pageStorage();
  if (!storage) return;
  try {
    if (storage.getItem(FIXED_KEYS.legacyMigrated) === '1') return;
    const legacyKeys: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key?.startsWith(LEGACY_PREFIX)) legacyKeys.push(key);
    }
    for (const key of legacyKeys) {
      const target = LEGACY_TARGET_PREFIX + key.slice(LEGACY_PREFIX.length);
      const value = storage.getItem(key);
      if (value !== null && storage.getItem(target) === null) storage.setItem(target, value);
    }
    storage.setItem(FIXED_KEYS.legacyMigrated, '1');
  } catch {
    // the interface starts with whatever could be copied
  }
}

/** Lets tests run the once-per-load copy again. */
export function resetLegacyMigrationForTests(): void {
  legacyMigrationRan = false;
}

/** The first account ever signed in takes over the projects made before any account existed. */
function claimBaseWorkspace(accountId: string): void {
  const storage = pageStorage();
  if (!storage) return;
  try {
    const claimedBy = storage.getItem(FIXED_KEYS.workspaceClaimedByAccount) ?? '';
    if (claimedBy && claimedBy !== accountId) return;
    const accountNamespace = `${BASE_NAMESPACE}${ACCOUNT_NAMESPACE_INFIX}${accountId}`;
    if (!storage.getItem(namespaceKey(BASE_NAMESPACE, SCOPED_KEYS.projectData))) return;
    if (storage.getItem(namespaceKey(accountNamespace, SCOPED_KEYS.projectData))) return;
    for (const key of CLAIMED_WORKSPACE_KEYS) {
      const baseValue = storage.getItem(namespaceKey(BASE_NAMESPACE, key));
      const accountKey = namespaceKey(accountNamespace, key);
      if (baseValue !== null && storage.getItem(accountKey) === null) storage.setItem(accountKey, baseValue);
    }
    storage.setItem(FIXED_KEYS.workspaceClaimedByAccount, accountId);
  } catch {
    // the claim ends here; the caller still stores the id
  }
}

export function setCloudAccountId(accountId: string): void {
  const id = accountId.trim();
  if (!id) return;
  const previous = getCloudAccountId();
  claimBaseWorkspace(id);
  const stored = safeSetItem(FIXED_KEYS.cloudAccountId, id);
  if (stored && id !== previous) dispatchWindowEvent(WINDOW_EVENTS.cloudAccountScopeChanged, { accountId: id });
}

export function clearCloudAccountId(): void {
  safeRemoveItem(FIXED_KEYS.cloudAccountId);
}
