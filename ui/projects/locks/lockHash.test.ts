import { describe, expect, it } from 'vitest';
import { createLockSalt, hashLockPassword, LOCK_SALT_BYTES, verifyLockPassword } from './lockHash';
import { createHashedEntry, entryAccepts, entryLocks, parseLockTable } from './lockTable';
import { ProjectLockStore } from './projectLockStore';

const FAST = 1_000;

describe('lock hashing', () => {
  it('proves the trimmed password with a fresh salt of 16 bytes', async () => {
    const salt = createLockSalt();
    expect(atob(salt)).toHaveLength(LOCK_SALT_BYTES);
    expect(createLockSalt()).not.toBe(salt);
    const hash = await hashLockPassword('  secret \n', salt, FAST);
    expect(hash).toMatch(/^pbkdf2-sha256\$1000\$[A-Za-z0-9+/]{43}=$/);
    expect(hash).toBe(await hashLockPassword('secret', salt, FAST));
    expect(hash).not.toBe(await hashLockPassword('secret', createLockSalt(), FAST));
  });

  it.each([
    ['secret', true],
    ['\u3000secret\u00a0', true],
    ['\u0085secret\u0085', true],
    ['\ufeff\u2028secret\u205f', true],
    ['Secret', false],
    ['secre t', false],
    ['', false],
  ])('verifies %j: %s', async (input, expected) => {
    const salt = createLockSalt();
    const hash = await hashLockPassword('\u0085 secret ', salt, FAST);
    expect(await verifyLockPassword(input, salt, hash)).toBe(expected);
  });

  it.each([
    ['another function', (h: string) => h.replace('pbkdf2-sha256', 'md5')],
    ['no cost', (h: string) => h.replace('$1000$', '$$')],
    ['a damaged digest', (h: string) => `${h}!`],
    ['an extra part', (h: string) => `${h}$x`],
  ])('never accepts an entry with %s', async (_label, damage) => {
    const salt = createLockSalt();
    const hash = await hashLockPassword('pw', salt, FAST);
    expect(await verifyLockPassword('pw', salt, damage(hash))).toBe(false);
  });
});

describe('lock table', () => {
  it('reads damaged values as no locks and keeps only entries that lock', () => {
    expect(parseLockTable('{not json')).toEqual({});
    expect(parseLockTable('[1]')).toEqual({});
    const table = parseLockTable(
      JSON.stringify({
        a: { passwordHash: 'h', passwordSalt: 's', updatedAt: 5, extra: 1 },
        b: { password: '  pw ', updatedAt: 7 },
        c: { password: '   ', updatedAt: 1 },
        d: null,
        e: { updatedAt: 3 },
      }),
    );
    expect(table).toEqual({
      a: { passwordHash: 'h', passwordSalt: 's', updatedAt: 5 },
      b: { password: 'pw', updatedAt: 7 },
    });
    expect(entryLocks(table.a) && entryLocks(table.b) && !entryLocks(table.c)).toBe(true);
  });

  it('accepts a plain entry by its trimmed text and a hashed one by its proof', async () => {
    expect(await entryAccepts({ password: 'pw', updatedAt: 0 }, ' pw ')).toBe(true);
    expect(await entryAccepts({ password: 'pw', updatedAt: 0 }, 'p')).toBe(false);
    expect(await entryAccepts(await createHashedEntry('pw', 9, FAST), 'pw\t')).toBe(true);
    expect(await entryAccepts(undefined, 'pw')).toBe(false);
  });
});

function memoryStorage(initial: string | null) {
  const writes: string[] = [];
  return {
    writes,
    storage: {
      read: () => (writes.length > 0 ? writes[writes.length - 1] : initial),
      write: (text: string) => void writes.push(text),
    },
  };
}

describe('ProjectLockStore', () => {
  it.each(['__proto__', 'toString', 'constructor', 'hasOwnProperty'])(
    'keeps the lock of project %j through the next write, and finds none where it has none',
    async (id) => {
      const { writes, storage } = memoryStorage(
        `{${JSON.stringify(id)}:{"passwordHash":"h","passwordSalt":"s","updatedAt":1}}`,
      );
      const store = new ProjectLockStore({ storage, iterations: FAST });
      expect(await store.setProjectLock('other', 'pw')).toBe(true);
      expect(Object.keys(JSON.parse(writes[writes.length - 1]))).toEqual([id, 'other']);
      expect(store.hasLock(id)).toBe(true);

      const empty = new ProjectLockStore({ storage: memoryStorage(null).storage, iterations: FAST });
      expect(empty.hasLock(id)).toBe(false);
      expect(await empty.verifyProjectLock(id, 'pw')).toBe(false);
      empty.removeProjectLock(id);
      expect(empty.getSnapshot()).toEqual({});
    },
  );

  it('re-hashes a stored plain entry, keeping updatedAt, and honours it until then', async () => {
    const { writes, storage } = memoryStorage(JSON.stringify({ p1: { password: ' open sesame ', updatedAt: 42 } }));
    const store = new ProjectLockStore({ storage, iterations: FAST });
    expect(store.hasLock('p1')).toBe(true);
    expect(await store.verifyProjectLock('p1', 'open sesame')).toBe(true);
    await store.migration;
    const stored = JSON.parse(writes[writes.length - 1]);
    expect(stored.p1).toEqual({
      passwordHash: expect.stringMatching(/^pbkdf2-sha256\$/),
      passwordSalt: expect.any(String),
      updatedAt: 42,
    });
    expect(writes.some((text) => text.includes('open sesame'))).toBe(false);
    expect(await store.verifyProjectLock('p1', '  open sesame')).toBe(true);
    expect(await store.verifyProjectLock('p1', 'open')).toBe(false);
  });

  it('writes the empty table over a damaged value at start', () => {
    const { writes, storage } = memoryStorage('garbage');
    new ProjectLockStore({ storage, iterations: FAST });
    expect(writes).toEqual(['{}']);
  });

  it('sets, refuses blanks, removes, and lets the newest change win over a slower hash', async () => {
    const { storage } = memoryStorage(null);
    const store = new ProjectLockStore({ storage, iterations: FAST });
    expect(await store.setProjectLock('p', ' \n ')).toBe(false);
    expect(await store.setProjectLock('p', '\u0085\u0085')).toBe(false);
    expect(store.hasLock('p')).toBe(false);
    expect(await store.setProjectLock('p', ' pw ')).toBe(true);
    expect(await store.verifyProjectLock('p', 'pw')).toBe(true);
    const pending = store.setProjectLock('p', 'other');
    store.removeProjectLock('p');
    await pending;
    expect(store.hasLock('p')).toBe(false);
  });

  it('keeps working when storage refuses writes', async () => {
    const store = new ProjectLockStore({
      storage: {
        read: () => null,
        write: () => {
          throw new Error('quota');
        },
      },
      iterations: FAST,
    });
    expect(await store.setProjectLock('p', 'pw')).toBe(true);
    expect(store.hasLock('p')).toBe(true);
  });
});
