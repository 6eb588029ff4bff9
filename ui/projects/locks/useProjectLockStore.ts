// The per-user lock table as a hook. It is read again when the cloud account (and so the storage
// namespace) changes, so one account never sees or writes another account's locks.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { WINDOW_EVENTS } from '../../foundation/events';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import { ProjectLockStore, type LockTableStorage } from './projectLockStore';

export const scopedLockTableStorage: LockTableStorage = {
  read: () => readScopedStorage(SCOPED_KEYS.projectLocks),
  write: (text) => void safeSetItem(scopedStorageKey(SCOPED_KEYS.projectLocks), text),
};

export interface ProjectLockStoreApi {
  hasLock(projectId: string): boolean;
  setProjectLock(projectId: string, password: string): Promise<boolean>;
  removeProjectLock(projectId: string): void;
  verifyProjectLock(projectId: string, password: string): Promise<boolean>;
}

export function useProjectLockStore(options: { iterations?: number } = {}): ProjectLockStoreApi {
  const [store] = useState(
    () => new ProjectLockStore({ storage: scopedLockTableStorage, iterations: options.iterations }),
  );
  useSyncExternalStore(store.subscribe, store.getSnapshot, store.getSnapshot);
  useEffect(() => {
    const reload = () => store.reload();
    window.addEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, reload);
    return () => window.removeEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, reload);
  }, [store]);
  return {
    hasLock: store.hasLock,
    setProjectLock: store.setProjectLock,
    removeProjectLock: store.removeProjectLock,
    verifyProjectLock: store.verifyProjectLock,
  };
}
