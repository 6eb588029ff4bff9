import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { APP_LOCAL_DATA, installFakeStorageShell, type FakeStorageShell } from './fakeStorageShell';
import { storeProjectAssetFromPath } from './projectFiles';
import { getStorageMode, resetStorageLocationForTests } from './storageLocation';

const SAVE = '/media/disk/Zelk';
const SOURCE = '/home/user/Movies/take.mov';

let fake: FakeStorageShell;
beforeEach(() => {
  localStorage.clear();
  resetStorageLocationForTests();
  fake = installFakeStorageShell();
  localStorage.setItem(scopedStorageKey(SCOPED_KEYS.savePath), SAVE);
  fake.dirs.add(SAVE);
  fake.files.set(SOURCE, new Uint8Array(12));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

describe('storeProjectAssetFromPath', () => {
  it('has the host copy the file into the media folder of its type and answers the stored size', async () => {
    expect(await storeProjectAssetFromPath('p1', 'drop_1_abcdef', SOURCE, 'video/quicktime')).toEqual({
      relativePath: 'assets/videos/drop_1_abcdef.mov',
      sizeBytes: 12,
    });
    expect(fake.files.get(`${SAVE}/p1/assets/videos/drop_1_abcdef.mov`)).toEqual(new Uint8Array(12));
  });

  it.each([
    ['a source outside the scope', () => fake.failures.set('/home/user/Movies', `forbidden path: ${SOURCE}`)],
    ['a vanished source', () => fake.files.delete(SOURCE)],
  ])('fails for %s without leaving the save folder', async (_, arrange) => {
    arrange();
    await expect(storeProjectAssetFromPath('p1', 'drop_1_abcdef', SOURCE, 'video/quicktime')).rejects.toThrow(SOURCE);
    expect(getStorageMode()).toBe('disk');
  });

  it('moves to the app-local workspace when the save folder fails, and refuses ids that climb out', async () => {
    fake.failures.set(`${SAVE}/p1`, 'failed to create directory: Input/output error');
    const stored = await storeProjectAssetFromPath('p1', 'drop_1_abcdef', SOURCE, 'image/x-unknown');
    expect(stored.relativePath).toBe('assets/images/drop_1_abcdef.bin');
    expect(fake.files.has(`${APP_LOCAL_DATA}/workspace/p1/assets/images/drop_1_abcdef.bin`)).toBe(true);
    expect(getStorageMode()).toBe('local');
    await expect(storeProjectAssetFromPath('p1', '../x', SOURCE, 'image/png')).rejects.toThrow('无效的素材名称');
  });
});
