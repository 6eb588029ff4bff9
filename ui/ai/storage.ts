// Local and session storage as this subsystem reaches them; tests install their own stores.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

interface Stores {
  local: KeyValueStore | null;
  session: KeyValueStore | null;
}

let overrides: Partial<Stores> | null = null;

// Reading window.localStorage itself can throw (storage disabled), so it is guarded too.
function windowStore(kind: 'localStorage' | 'sessionStorage'): KeyValueStore | null {
  try {
    return typeof window !== 'undefined' ? window[kind] : null;
  } catch {
    return null;
  }
}

export function localStore(): KeyValueStore | null {
  return overrides && 'local' in overrides ? (overrides.local ?? null) : windowStore('localStorage');
}

export function sessionStore(): KeyValueStore | null {
  return overrides && 'session' in overrides ? (overrides.session ?? null) : windowStore('sessionStorage');
}

/** Replaces the stores (tests); a missing field keeps the window's store, `null` restores both. */
export function setStores(next: Partial<Stores> | null): void {
  overrides = next;
}

/** The stored text, or null when absent or unreadable. */
export function readStored(store: KeyValueStore | null, key: string): string | null {
  try {
    return store?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes and reports success; storage failures (quota, disabled storage) are not errors here. */
export function writeStored(store: KeyValueStore | null, key: string, value: string): boolean {
  if (!store) return false;
  try {
    store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(store: KeyValueStore | null, key: string): void {
  try {
    store?.removeItem(key);
  } catch {
    // Nothing to keep consistent: the value is gone or never was readable.
  }
}
