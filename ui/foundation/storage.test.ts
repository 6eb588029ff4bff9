import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WINDOW_EVENTS } from './events';
import {
  getStorageNamespace,
  migrateLegacyStorage,
  readScopedStorage,
  resetLegacyMigrationForTests,
  scopedStorageKey,
  setCloudAccountId,
} from './storage';

const base = (key: string) => `zelk_ai_studio_${key}`;
const account = (id: string, key: string) => `zelk_ai_studio_account_${id}_${key}`;

function captureScopeEvents() {
  const seen: unknown[] = [];
  const handler = (event: Event) => seen.push((event as CustomEvent).detail);
  window.addEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, handler);
  return { seen, stop: () => window.removeEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, handler) };
}

beforeEach(() => {
  localStorage.clear();
  resetLegacyMigrationForTests();
});
afterEach(() => vi.restoreAllMocks());

describe('namespace', () => {
  it('follows the stored account id at every access', () => {
    expect(getStorageNamespace()).toBe('zelk_ai_studio');
    expect(scopedStorageKey('ui_preferences')).toBe('zelk_ai_studio_ui_preferences');
    localStorage.setItem('zelk_ai_studio_cloud_account_id', ' u42 ');
    expect(getStorageNamespace()).toBe('zelk_ai_studio_account_u42');
    localStorage.setItem(account('u42', 'lang'), 'en');
    expect(readScopedStorage('lang')).toBe('en');
    localStorage.removeItem('zelk_ai_studio_cloud_account_id');
    expect(readScopedStorage('lang')).toBeNull();
  });

  it('reads null instead of throwing when storage refuses', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('SecurityError');
    });
    expect(readScopedStorage('lang')).toBeNull();
    expect(getStorageNamespace()).toBe('zelk_ai_studio');
  });
});

describe('first-account claim', () => {
  const seedBaseWorkspace = () => {
    localStorage.setItem(base('projects'), '[{"id":"p1"}]');
    localStorage.setItem(base('current_project'), 'p1');
    localStorage.setItem(base('project_data'), '{"p1":{}}');
    localStorage.setItem(base('history_items'), '[]');
  };

  it('copies the base workspace before announcing the new scope, leaving base keys alone', () => {
    seedBaseWorkspace();
    const events = captureScopeEvents();
    let copiedWhenAnnounced = false;
    const check = () => (copiedWhenAnnounced = localStorage.getItem(account('a', 'project_data')) === '{"p1":{}}');
    window.addEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, check);
    setCloudAccountId('a');
    window.removeEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, check);
    events.stop();

    expect(events.seen).toEqual([{ accountId: 'a' }]);
    expect(copiedWhenAnnounced).toBe(true);
    for (const key of ['projects', 'current_project', 'project_data', 'history_items']) {
      expect(localStorage.getItem(account('a', key))).toBe(localStorage.getItem(base(key)));
    }
    expect(localStorage.getItem('zelk_ai_studio_workspace_claimed_by_account')).toBe('a');
    expect(localStorage.getItem(base('projects'))).toBe('[{"id":"p1"}]');
  });

  it('gives a second account an empty workspace and keeps the first claim', () => {
    seedBaseWorkspace();
    setCloudAccountId('a');
    setCloudAccountId('b');
    expect(localStorage.getItem(account('b', 'projects'))).toBeNull();
    expect(localStorage.getItem('zelk_ai_studio_workspace_claimed_by_account')).toBe('a');
    expect(getStorageNamespace()).toBe('zelk_ai_studio_account_b');
  });

  it('copies again for the same account only the keys that are absent', () => {
    seedBaseWorkspace();
    setCloudAccountId('a');
    localStorage.removeItem(account('a', 'project_data'));
    localStorage.setItem(account('a', 'projects'), 'own');
    localStorage.removeItem('zelk_ai_studio_cloud_account_id');
    setCloudAccountId('a');
    expect(localStorage.getItem(account('a', 'project_data'))).toBe('{"p1":{}}');
    expect(localStorage.getItem(account('a', 'projects'))).toBe('own');
  });

  it.each([
    ['no base project data', () => localStorage.setItem(base('projects'), '[]')],
    ['empty base project data', () => localStorage.setItem(base('project_data'), '')],
    [
      'account already has project data',
      () => {
        seedBaseWorkspace();
        localStorage.setItem(account('a', 'project_data'), '{"mine":{}}');
      },
    ],
  ])('copies nothing with %s', (_name, arrange) => {
    arrange();
    setCloudAccountId('a');
    expect(localStorage.getItem(account('a', 'projects'))).toBeNull();
    expect(localStorage.getItem('zelk_ai_studio_workspace_claimed_by_account')).toBeNull();
  });

  it('fires nothing for the id already stored or an empty id', () => {
    setCloudAccountId('a');
    const events = captureScopeEvents();
    setCloudAccountId('a');
    setCloudAccountId('  ');
    events.stop();
    expect(events.seen).toEqual([]);
  });

  it('still stores the id when the claim fails on a full storage', () => {
    seedBaseWorkspace();
    const realSet = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith('zelk_ai_studio_account_')) throw new DOMException('full', 'QuotaExceededError');
      realSet.call(this, key, value);
    });
    setCloudAccountId('a');
    expect(getStorageNamespace()).toBe('zelk_ai_studio_account_a');
  });
});

describe('legacy copy', () => {
  it('copies legacy keys onto absent targets and sets the marker', () => {
    localStorage.setItem('vartel_projects', 'legacy-projects');
    localStorage.setItem('vartel_lang', 'en');
    localStorage.setItem(base('lang'), 'zh');
    migrateLegacyStorage();
    expect(localStorage.getItem(base('projects'))).toBe('legacy-projects');
    expect(localStorage.getItem(base('lang'))).toBe('zh');
    expect(localStorage.getItem('zelk_ai_studio_legacy_migrated_v1')).toBe('1');
    expect(localStorage.getItem('vartel_projects')).toBe('legacy-projects');
  });

  it('does not run again once the marker is "1", even for targets removed since', () => {
    localStorage.setItem('vartel_projects', 'legacy-projects');
    localStorage.setItem('zelk_ai_studio_legacy_migrated_v1', '1');
    migrateLegacyStorage();
    expect(localStorage.getItem(base('projects'))).toBeNull();
  });

  it('runs at most once per page load, also when reached through readScopedStorage', () => {
    readScopedStorage('projects');
    localStorage.removeItem('zelk_ai_studio_legacy_migrated_v1');
    localStorage.setItem('vartel_projects', 'late');
    expect(readScopedStorage('projects')).toBeNull();
  });

  it('swallows storage failures', () => {
    localStorage.setItem('vartel_projects', 'x');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => migrateLegacyStorage()).not.toThrow();
  });
});
