import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearCloudAccountId, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { HOME, installFakeStorageShell, type FakeStorageShell } from './fakeStorageShell';
import { inDialogFolder, projectSaveDialogFolder } from './saveDialogFolder';
import { resetStorageLocationForTests } from './storageLocation';

let fake: FakeStorageShell;
beforeEach(() => {
  localStorage.clear();
  clearCloudAccountId();
  resetStorageLocationForTests();
  fake = installFakeStorageShell(0);
});
afterEach(() => fake.uninstall());

describe('where the project save panels open', () => {
  it.each([
    ['the chosen save folder', '/media/disk/Zelk/', '/media/disk/Zelk'],
    ['the home folder without one', null, HOME],
    ['the home folder when the stored one is the system root', '/', HOME],
  ])('%s', async (_label, stored, folder) => {
    if (stored !== null) localStorage.setItem(scopedStorageKey(SCOPED_KEYS.savePath), stored);
    expect(await projectSaveDialogFolder()).toBe(folder);
  });

  it('a bare name is offered when no folder is known', async () => {
    fake.shell.handle('plugin:path|resolve_directory', () => Promise.reject('no home'));
    expect(await projectSaveDialogFolder()).toBeNull();
    expect(inDialogFolder(null, 'a.zelk')).toBe('a.zelk');
    expect(inDialogFolder('/home/me/', 'a.zelk')).toBe('/home/me/a.zelk');
  });
});
