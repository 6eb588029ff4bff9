// The local profile shown at the head of the account menu: display name, avatar and login contact.
// Stored per account under the storage namespace; storage failures never reach the caller.
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';

export interface AppProfile {
  displayName: string;
  /** a 512 × 512 JPEG data URL */
  avatarDataUrl?: string;
  /** the signed-in phone number or account */
  contact?: string;
}

export const DEFAULT_DISPLAY_NAME = 'Zelk 用户';

export const defaultAppProfile = (): AppProfile => ({ displayName: DEFAULT_DISPLAY_NAME });

/** Only pictures are taken as an avatar; a file picked as "all files" is not. */
export const isImageDataUrl = (value: unknown): value is string =>
  typeof value === 'string' && value.startsWith('data:image/');

export function loadAppProfile(): AppProfile {
  let stored: unknown;
  try {
    stored = JSON.parse(readScopedStorage(SCOPED_KEYS.appProfile) ?? '');
  } catch {
    return defaultAppProfile();
  }
  if (typeof stored !== 'object' || stored === null) return defaultAppProfile();
  const { displayName, avatarDataUrl, contact } = stored as Record<string, unknown>;
  if (typeof displayName !== 'string') return defaultAppProfile();
  const profile: AppProfile = { displayName: displayName || DEFAULT_DISPLAY_NAME };
  if (isImageDataUrl(avatarDataUrl)) profile.avatarDataUrl = avatarDataUrl;
  if (typeof contact === 'string') profile.contact = contact;
  return profile;
}

export function saveAppProfile(profile: AppProfile): void {
  let text: string;
  try {
    text = JSON.stringify(profile);
  } catch {
    return;
  }
  safeSetItem(scopedStorageKey(SCOPED_KEYS.appProfile), text);
}

/** What a finished rename stores: the trimmed text, or the default name for blanks. */
export const committedDisplayName = (draft: string) => draft.trim() || DEFAULT_DISPLAY_NAME;

/** The contact of a signed-in account: the phone, else the account name, trimmed. */
export function accountContact(user: { phone?: unknown; account?: unknown } | null | undefined): string {
  const phone = typeof user?.phone === 'string' ? user.phone.trim() : '';
  if (phone) return phone;
  return typeof user?.account === 'string' ? user.account.trim() : '';
}

/** The profile with the contact stored, or the same profile when nothing changes. */
export function withContact(profile: AppProfile, contact: string): AppProfile {
  return contact && contact !== profile.contact ? { ...profile, contact } : profile;
}
