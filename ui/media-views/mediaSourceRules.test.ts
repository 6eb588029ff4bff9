import { describe, expect, it } from 'vitest';
import { APP_LOCAL_DATA, installFakeStorageShell } from '../projects/fakeStorageShell';
import { initFileStorage, resetStorageLocationForTests } from '../projects/storageLocation';
import { resolveMediaAddress, videoCrossOrigin } from './mediaSourceRules';

describe('resolveMediaAddress on the desktop', () => {
  it('resolves project media and local paths, and refuses an escaping path', async () => {
    resetStorageLocationForTests();
    const fake = installFakeStorageShell();
    try {
      await initFileStorage();
      expect(resolveMediaAddress('1', 'assets/images/a.png')).toBe(
        `asset://localhost/${encodeURIComponent(`${APP_LOCAL_DATA}/workspace/1/assets/images/a.png`)}`,
      );
      expect(resolveMediaAddress('1', '/home/u/a b.png')).toBe('asset://localhost/%2Fhome%2Fu%2Fa%20b.png');
      expect(resolveMediaAddress('1', 'assets/../../etc/passwd')).toBeNull();
      expect(resolveMediaAddress('1', 'browser-media://1-a.png')).toBeNull();
    } finally {
      fake.uninstall();
    }
  });
});

describe('videoCrossOrigin', () => {
  it.each([
    ['asset://localhost/%2Fa.mp4', null, 2, 'anonymous'],
    ['https://x/a.mp4', null, 0, 'anonymous'],
    ['HTTPS://x/a.mp4', null, 0, 'anonymous'],
    // a server without CORS refuses the anonymous load: the retry goes without it
    ['https://x/a.mp4#zelkRetry=1', null, 1, undefined],
    ['https://x/a.mp4', 'preview failed', 0, undefined],
    ['blob:zelk://localhost/1', null, 0, undefined],
    [null, null, 0, undefined],
  ])('%s (stable error %s, attempt %i) → %s', (address, error, attempt, expected) => {
    expect(videoCrossOrigin(address, error, attempt)).toBe(expected);
  });
});
