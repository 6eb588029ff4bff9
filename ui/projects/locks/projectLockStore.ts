// The lock table in memory, with its write-back and the re-hashing of plain entries.
// React-free so the rules can be tested without a component; `useProjectLockStore` wraps it.
import { now } from '../../foundation/clock';
import { LOCK_HASH_ITERATIONS, trimLockPassword } from './lockHash';
import {
  createHashedEntry,
  entryAccepts,
  entryLocks,
  isPlainEntry,
  lockEntryOf,
  parseLockTable,
  type LockTable,
} from './lockTable';

export interface LockTableStorage {
  read(): string | null;
  /** may fail; a failed write is ignored */
  write(text: string): void;
}

export interface ProjectLockStoreOptions {
  storage: LockTableStorage;
  iterations?: number;
}

export class ProjectLockStore {
  private table: LockTable = {};
  /** raised by every change of a project's entry, so a slower hash never overwrites a newer change */
  private generations = new Map<string, number>();
  private listeners = new Set<() => void>();
  private readonly storage: LockTableStorage;
  private readonly iterations: number;
  /** settles when the plain entries of the last load have been re-hashed */
  migration: Promise<void> = Promise.resolve();

  constructor({ storage, iterations = LOCK_HASH_ITERATIONS }: ProjectLockStoreOptions) {
    this.storage = storage;
    this.iterations = iterations;
    this.reload();
  }

  /** Reads the table again (start, another account's namespace) and writes it back once no plain entry is left. */
  reload(): void {
    let raw: string | null;
    try {
      raw = this.storage.read();
    } catch {
      raw = null;
    }
    this.table = parseLockTable(raw);
    this.generations.clear();
    this.commit();
    this.migration = this.rehashPlainEntries();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes on every write, for subscribers that compare snapshots. */
  getSnapshot = (): LockTable => this.table;

  hasLock = (projectId: string): boolean => entryLocks(lockEntryOf(this.table, projectId));

  setProjectLock = async (projectId: string, password: string): Promise<boolean> => {
    const trimmed = trimLockPassword(password);
    if (!trimmed) return false;
    const generation = this.bump(projectId);
    const entry = await createHashedEntry(trimmed, now(), this.iterations);
    if (this.generations.get(projectId) === generation) this.replace(projectId, entry);
    return true;
  };

  removeProjectLock = (projectId: string): void => {
    this.bump(projectId);
    if (!Object.hasOwn(this.table, projectId)) return;
    const next = { ...this.table };
    delete next[projectId];
    this.table = next;
    this.commit();
  };

  verifyProjectLock = async (projectId: string, input: string): Promise<boolean> =>
    entryAccepts(lockEntryOf(this.table, projectId), input);

  private bump(projectId: string): number {
    const generation = (this.generations.get(projectId) ?? 0) + 1;
    this.generations.set(projectId, generation);
    return generation;
  }

  private replace(projectId: string, entry: LockTable[string]): void {
    this.table = { ...this.table, [projectId]: entry };
    this.commit();
  }

  private commit(): void {
    // a plain entry's text is never written back: the stored table keeps it until its re-hash is done
    const holdsPlainText = Object.values(this.table).some(isPlainEntry);
    try {
      if (!holdsPlainText) this.storage.write(JSON.stringify(this.table));
    } catch {
      // the table stays in memory; the next change tries again
    }
    for (const listener of [...this.listeners]) listener();
  }

  private async rehashPlainEntries(): Promise<void> {
    const table = this.table;
    for (const [projectId, entry] of Object.entries(table)) {
      if (!isPlainEntry(entry)) continue;
      const generation = this.generations.get(projectId) ?? 0;
      const hashed = await createHashedEntry(entry.password, entry.updatedAt, this.iterations);
      // a reload, a new password or a removal since then wins over this replacement
      if (lockEntryOf(this.table, projectId) === entry && (this.generations.get(projectId) ?? 0) === generation) {
        this.replace(projectId, hashed);
      }
    }
  }
}
