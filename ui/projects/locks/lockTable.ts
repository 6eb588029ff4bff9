// The lock table: project id → lock entry, kept under the per-user key "project_locks".
// Plain entries of older versions ({password, updatedAt}) are honoured until they are re-hashed.
import {
  createLockSalt,
  hashLockPassword,
  LOCK_HASH_ITERATIONS,
  trimLockPassword,
  verifyLockPassword,
} from './lockHash';

export interface HashedLockEntry {
  passwordHash: string;
  passwordSalt: string;
  updatedAt: number;
}

/** An entry of an earlier version that kept the password itself. */
export interface PlainLockEntry {
  password: string;
  updatedAt: number;
}

export type LockEntry = HashedLockEntry | PlainLockEntry;
export type LockTable = Record<string, LockEntry>;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export const isHashedEntry = (entry: LockEntry | undefined): entry is HashedLockEntry =>
  typeof (entry as HashedLockEntry | undefined)?.passwordHash === 'string' &&
  (entry as HashedLockEntry).passwordHash.length > 0;

export const isPlainEntry = (entry: LockEntry | undefined): entry is PlainLockEntry =>
  !isHashedEntry(entry) &&
  typeof (entry as PlainLockEntry | undefined)?.password === 'string' &&
  trimLockPassword((entry as PlainLockEntry).password).length > 0;

export const entryLocks = (entry: LockEntry | undefined) => isHashedEntry(entry) || isPlainEntry(entry);

/** The table's own entry of a project; never a member every object inherits. */
export const lockEntryOf = (table: LockTable, projectId: string): LockEntry | undefined =>
  Object.hasOwn(table, projectId) ? table[projectId] : undefined;

/**
 * A stored text as a table; anything unreadable is the empty table, entries that lock nothing are
 * dropped. The table has no prototype: an id such as "__proto__" stays an entry of its own.
 */
export function parseLockTable(raw: string | null): LockTable {
  const table = Object.create(null) as LockTable;
  if (!raw) return table;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return table;
  }
  if (!isObject(value)) return table;
  for (const [projectId, entry] of Object.entries(value)) {
    if (!isObject(entry)) continue;
    const updatedAt = typeof entry.updatedAt === 'number' && Number.isFinite(entry.updatedAt) ? entry.updatedAt : 0;
    const candidate = { ...entry, updatedAt } as LockEntry;
    if (isHashedEntry(candidate) && typeof entry.passwordSalt === 'string') {
      table[projectId] = { passwordHash: candidate.passwordHash, passwordSalt: entry.passwordSalt, updatedAt };
    } else if (isPlainEntry(candidate)) {
      table[projectId] = { password: trimLockPassword(candidate.password), updatedAt };
    }
  }
  return table;
}

export async function createHashedEntry(
  password: string,
  updatedAt: number,
  iterations: number = LOCK_HASH_ITERATIONS,
): Promise<HashedLockEntry> {
  const passwordSalt = createLockSalt();
  const passwordHash = await hashLockPassword(password, passwordSalt, iterations);
  return { passwordHash, passwordSalt, updatedAt };
}

export async function entryAccepts(entry: LockEntry | undefined, input: string): Promise<boolean> {
  if (isHashedEntry(entry)) return verifyLockPassword(input, entry.passwordSalt, entry.passwordHash);
  if (isPlainEntry(entry)) return trimLockPassword(input) === trimLockPassword(entry.password);
  return false;
}
