// Test support: the part of IndexedDB the browser media store uses, in memory, with refused writes
// on demand. Imported by the tests of this folder only.

interface FakeRequest<T = unknown> {
  result: T;
  error: DOMException | null;
  onsuccess: (() => void) | null;
  onerror: (() => void) | null;
  onupgradeneeded?: (() => void) | null;
  onblocked?: (() => void) | null;
}

export interface FakeIndexedDb {
  factory: IDBFactory;
  /** records by store name, then key */
  stores: Map<string, Map<string, unknown>>;
  /** The next read-write transactions abort with this error (a full quota). */
  refuseWrites: DOMException | null;
  opened: number;
  closed: number;
}

const later = (run: () => void) => void Promise.resolve().then(run);

export function createFakeIndexedDb(): FakeIndexedDb {
  const fake: FakeIndexedDb = {
    factory: null as unknown as IDBFactory,
    stores: new Map(),
    refuseWrites: null,
    opened: 0,
    closed: 0,
  };
  let version = 0;

  const database = {
    objectStoreNames: { contains: (name: string) => fake.stores.has(name) },
    createObjectStore(name: string) {
      fake.stores.set(name, new Map());
    },
    close() {
      fake.closed += 1;
    },
    transaction(storeName: string, mode: IDBTransactionMode) {
      const records = fake.stores.get(storeName);
      if (!records) throw new DOMException('no such store', 'NotFoundError');
      const transaction = {
        error: null as DOMException | null,
        oncomplete: null as (() => void) | null,
        onerror: null as (() => void) | null,
        onabort: null as (() => void) | null,
        objectStore: () => store,
      };
      const request = <T>(run: () => T): FakeRequest<T> => {
        const answer: FakeRequest<T> = { result: undefined as T, error: null, onsuccess: null, onerror: null };
        later(() => {
          if (mode === 'readwrite' && fake.refuseWrites) {
            transaction.error = fake.refuseWrites;
            transaction.onabort?.();
            return;
          }
          answer.result = run();
          answer.onsuccess?.();
          later(() => transaction.oncomplete?.());
        });
        return answer;
      };
      const store = {
        get: (key: string) => request(() => records.get(key)),
        put: (value: { id: string }) => request(() => void records.set(value.id, value)),
        delete: (key: string) => request(() => void records.delete(key)),
      };
      return transaction;
    },
  };

  fake.factory = {
    open(_name: string, wanted: number) {
      const request: FakeRequest<typeof database> = {
        result: database,
        error: null,
        onsuccess: null,
        onerror: null,
        onupgradeneeded: null,
      };
      later(() => {
        fake.opened += 1;
        if (wanted > version) {
          version = wanted;
          request.onupgradeneeded?.();
        }
        request.onsuccess?.();
      });
      return request;
    },
  } as unknown as IDBFactory;
  return fake;
}
