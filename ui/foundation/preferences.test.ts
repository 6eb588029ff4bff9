import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  defaultAppPreferences,
  loadAppPreferences,
  resetPreferencesKeyForTests,
  saveAppPreferences,
} from './preferences';
import { resetLegacyMigrationForTests } from './storage';

const key = (name: string) => `zelk_ai_studio_${name}`;

beforeEach(() => {
  localStorage.clear();
  resetLegacyMigrationForTests();
  resetPreferencesKeyForTests();
});
afterEach(() => vi.restoreAllMocks());

describe('loadAppPreferences', () => {
  it.each([
    ['nothing stored', {}, defaultAppPreferences()],
    [
      'mirrors only',
      { lang: 'en', left_sidebar_width: '280', canvas_theme: 'light', minimap_scale: 'abc', right_sidebar_width: '0' },
      {
        ...defaultAppPreferences(),
        language: 'en',
        theme: 'light',
        panelSizes: { leftSidebar: 280, rightSidebar: 400, settingsSidebar: 420 },
      },
    ],
    [
      'a record lacking two widths',
      { ui_preferences: '{"panelSizes":{"leftSidebar":250}}' },
      { ...defaultAppPreferences(), panelSizes: { leftSidebar: 250, rightSidebar: 400, settingsSidebar: 420 } },
    ],
    [
      'a record that is not JSON, with mirrors present',
      { ui_preferences: '{oops', lang: 'en' },
      defaultAppPreferences(),
    ],
    ['a record that is JSON but no object', { ui_preferences: '[1,2]', lang: 'en' }, defaultAppPreferences()],
    [
      'an empty record falls back to the mirrors',
      { ui_preferences: '', lang: 'en' },
      { ...defaultAppPreferences(), language: 'en' },
    ],
  ])('%s', (_name, stored, expected) => {
    for (const [name, value] of Object.entries(stored)) localStorage.setItem(key(name), value);
    expect(loadAppPreferences()).toEqual(expected);
  });
});

describe('saveAppPreferences', () => {
  it('rewrites the whole record and all six mirrors', () => {
    saveAppPreferences({ panelSizes: { leftSidebar: 320 } });
    saveAppPreferences({ theme: 'light' });
    expect(JSON.parse(localStorage.getItem(key('ui_preferences'))!)).toEqual({
      ...defaultAppPreferences(),
      theme: 'light',
      panelSizes: { leftSidebar: 320, rightSidebar: 400, settingsSidebar: 420 },
    });
    expect(
      [
        'canvas_theme',
        'lang',
        'minimap_scale',
        'left_sidebar_width',
        'right_sidebar_width',
        'settings_sidebar_width',
      ].map((name) => localStorage.getItem(key(name))),
    ).toEqual(['light', 'zh', '1', '320', '400', '420']);
  });

  it('keeps the record under the start-up namespace while mirrors follow the account', () => {
    loadAppPreferences();
    localStorage.setItem('zelk_ai_studio_cloud_account_id', 'a');
    saveAppPreferences({ language: 'en' });
    expect(localStorage.getItem(key('ui_preferences'))).toContain('"language":"en"');
    expect(localStorage.getItem('zelk_ai_studio_account_a_lang')).toBe('en');
    expect(localStorage.getItem('zelk_ai_studio_account_a_ui_preferences')).toBeNull();
  });

  it('lets a storage failure reach the caller', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => saveAppPreferences({ theme: 'light' })).toThrow('full');
  });
});
