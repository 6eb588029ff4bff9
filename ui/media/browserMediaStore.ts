// The browser media store: media blobs kept in the web view's indexed database under
// "browser-media://" references, and the cache of downloaded remote media in the same store.
import { now } from '../foundation/clock';
import { timestampId } from '../foundation/ids';
import { BROWSER_MEDIA_PREFIX, isBrowserMediaRef } from './mediaReferences';
import { createMediaObjectUrl } from '../foundation/objectUrls';

export { isBrowserMediaRef } from './mediaReferences';

export const BROWSER_MEDIA_DATABASE = 'zelk-ai-studio-browser-media';
export const BROWSER_MEDIA_DATABASE_VERSION = 1;
export const BROWSER_MEDIA_STORE = 'media';
export const REMOTE_CACHE_PREFIX = 'remote-';
export const DEFAULT_CACHED_MEDIA_NAME = 'generated-media';
const OCTET_STREAM = 'application/octet-stream';
const SAFE_NAME_LENGTH = 48;

export const BROWSER_MEDIA_MESSAGES = {
  unavailable: 'IndexedDB is unavailable',
  openFailed: 'Unable to open browser media store',
  requestFailed: 'Browser media store request failed',
  transactionFailed: 'Browser media store transaction failed',
  transactionAborted: 'Browser media store transaction aborted',
} as const;

export interface BrowserMediaRecord {
  id: string;
  blob: Blob;
  name: string;
  mimeType: string;
  createdAt: number;
}

class BrowserMediaUnavailableError extends Error {
  constructor() {
    super(BROWSER_MEDIA_MESSAGES.unavailable);
    this.name = 'BrowserMediaUnavailableError';
  }
}

const failure = (error: DOMException | null | undefined, fallback: string) => error ?? new Error(fallback);

function indexedDbFactory(): IDBFactory | null {
  const factory = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  return factory ?? null;
}

function openDatabase(): Promise<IDBDatabase> {
  const factory = indexedDbFactory();
  if (!factory) return Promise.reject(new BrowserMediaUnavailableError());
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(BROWSER_MEDIA_DATABASE, BROWSER_MEDIA_DATABASE_VERSION);
    } catch (error) {
      reject(error instanceof Error ? error : new Error(BROWSER_MEDIA_MESSAGES.openFailed));
      return;
    }
    request.onupgradeneeded = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(BROWSER_MEDIA_STORE)) {
        database.createObjectStore(BROWSER_MEDIA_STORE, { keyPath: 'id' });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(failure(request.error, BROWSER_MEDIA_MESSAGES.openFailed));
    request.onblocked = () => reject(new Error(BROWSER_MEDIA_MESSAGES.openFailed));
  });
}

/** One transaction with one request; answers the request's result once the transaction completed. */
async function runStoreRequest<T>(
  mode: IDBTransactionMode,
  makeRequest: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const database = await openDatabase();
  return new Promise<T>((resolve, reject) => {
    let result: T;
    let requestError: Error | null = null;
    try {
      const transaction = database.transaction(BROWSER_MEDIA_STORE, mode);
      const request = makeRequest(transaction.objectStore(BROWSER_MEDIA_STORE));
      request.onsuccess = () => {
        result = request.result;
      };
      request.onerror = () => {
        requestError = failure(request.error, BROWSER_MEDIA_MESSAGES.requestFailed);
      };
      transaction.oncomplete = () => {
        database.close();
        resolve(result);
      };
      transaction.onerror = () => {
        database.close();
        reject(requestError ?? failure(transaction.error, BROWSER_MEDIA_MESSAGES.transactionFailed));
      };
      transaction.onabort = () => {
        database.close();
        reject(requestError ?? failure(transaction.error, BROWSER_MEDIA_MESSAGES.transactionAborted));
      };
    } catch (error) {
      database.close();
      reject(error instanceof Error ? error : new Error(BROWSER_MEDIA_MESSAGES.transactionFailed));
    }
  });
}

/** The getters answer null where there is no indexed database at all. */
async function nullWithoutDatabase<T>(read: () => Promise<T | null>): Promise<T | null> {
  try {
    return await read();
  } catch (error) {
    if (error instanceof BrowserMediaUnavailableError) return null;
    throw error;
  }
}

/**
 * Runs of characters other than letters, digits, "_", "." and "-" become "-"; the last 48 are kept;
 * "asset" when nothing but dashes is left (a name of reserved characters only).
 */
export function browserMediaSafeName(name: string): string {
  const safe = name.replace(/[^A-Za-z0-9_.-]+/g, '-').slice(-SAFE_NAME_LENGTH);
  return /^-*$/.test(safe) ? 'asset' : safe;
}

const recordIdOf = (reference: string) => reference.slice(BROWSER_MEDIA_PREFIX.length);

export async function putBrowserMedia(blob: Blob, name: string, mimeType: string): Promise<string> {
  const id = `${timestampId('', 6, '-')}-${browserMediaSafeName(name)}`;
  const record: BrowserMediaRecord = { id, blob, name, mimeType, createdAt: now() };
  await runStoreRequest('readwrite', (store) => store.put(record));
  return `${BROWSER_MEDIA_PREFIX}${id}`;
}

async function getRecord(id: string): Promise<BrowserMediaRecord | null> {
  const record = await runStoreRequest<BrowserMediaRecord | undefined>('readonly', (store) => store.get(id));
  return record ?? null;
}

export async function getBrowserMediaBlob(reference: string): Promise<Blob | null> {
  if (!isBrowserMediaRef(reference)) return null;
  return nullWithoutDatabase(async () => (await getRecord(recordIdOf(reference)))?.blob ?? null);
}

/** A fresh object URL of the record's blob, or null; the caller revokes it through `objectUrls`. */
export async function getBrowserMediaObjectUrl(reference: string): Promise<string | null> {
  const blob = await getBrowserMediaBlob(reference);
  return blob ? createMediaObjectUrl(blob) : null;
}

export async function deleteBrowserMedia(reference: string): Promise<void> {
  if (!isBrowserMediaRef(reference)) return;
  await runStoreRequest('readwrite', (store) => store.delete(recordIdOf(reference)));
}

const toHex = (bytes: Uint8Array) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');

/** 32-bit FNV-1a of the bytes as eight hexadecimal digits. */
export function fnv1aHex(bytes: Uint8Array): string {
  let hash = 2166136261;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
  return hash.toString(16).padStart(8, '0');
}

/** SHA-256 of the address where the platform has it (not on insecure pages), else FNV-1a. */
export async function remoteMediaCacheDigest(url: string): Promise<string> {
  const bytes = new TextEncoder().encode(url);
  const subtle = (globalThis.crypto as Crypto | undefined)?.subtle;
  if (subtle) {
    try {
      return toHex(new Uint8Array(await subtle.digest('SHA-256', bytes)));
    } catch {
      // an engine without the algorithm falls back like one without `subtle`
    }
  }
  return fnv1aHex(bytes);
}

export async function remoteMediaCacheId(url: string): Promise<string> {
  return `${REMOTE_CACHE_PREFIX}${await remoteMediaCacheDigest(url)}`;
}

export async function getCachedRemoteMedia(url: string): Promise<Blob | null> {
  if (!url || !indexedDbFactory()) return null;
  const id = await remoteMediaCacheId(url);
  return nullWithoutDatabase(async () => (await getRecord(id))?.blob ?? null);
}

export async function cacheRemoteMedia(
  url: string,
  blob: Blob,
  name = DEFAULT_CACHED_MEDIA_NAME,
  mimeType = blob.type || OCTET_STREAM,
): Promise<void> {
  if (!url || !indexedDbFactory()) return;
  const record: BrowserMediaRecord = { id: await remoteMediaCacheId(url), blob, name, mimeType, createdAt: now() };
  await runStoreRequest('readwrite', (store) => store.put(record));
}
