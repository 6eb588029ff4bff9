// The user's changes to the role cards (prompt, picture), kept per account in local storage and
// laid over the built-in cards; never part of a project.
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';

export interface RoleOverride {
  prompt?: string;
  image?: string;
}

export type RoleOverrides = Readonly<Record<string, RoleOverride>>;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Only a picture read into the page: a stored address must not make a card load anything. */
export const isInlinePicture = (value: unknown): value is string =>
  typeof value === 'string' && value.startsWith('data:image/');

/** The stored overrides; anything but an object of objects reads as none. */
export function readRoleOverrides(): RoleOverrides {
  let parsed: unknown;
  try {
    parsed = JSON.parse(readScopedStorage(SCOPED_KEYS.roleLibraryOverrides) ?? '{}');
  } catch {
    return {};
  }
  if (!isPlainObject(parsed)) return {};
  const overrides: Record<string, RoleOverride> = {};
  for (const [id, entry] of Object.entries(parsed)) {
    if (!isPlainObject(entry)) continue;
    const override: RoleOverride = {};
    if (typeof entry.prompt === 'string') override.prompt = entry.prompt;
    if (isInlinePicture(entry.image)) override.image = entry.image;
    overrides[id] = override;
  }
  return overrides;
}

/** Whether local storage took the overrides (a large picture can exceed its quota). */
export function writeRoleOverrides(overrides: RoleOverrides): boolean {
  return safeSetItem(scopedStorageKey(SCOPED_KEYS.roleLibraryOverrides), JSON.stringify(overrides));
}

export function mergeRoleOverride(overrides: RoleOverrides, roleId: string, patch: RoleOverride): RoleOverrides {
  return { ...overrides, [roleId]: { ...overrides[roleId], ...patch } };
}
