import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { FIXED_KEYS } from '../foundation/storageKeys';
import {
  UI_DEFAULTS_VERSION,
  UI_PREFERENCE_NAMES,
  deriveUiSizes,
  defaultUiPreferences,
  loadUiPreferences,
  readUiPreferences,
  uiPreferenceKey,
  writeUiPreferences,
} from './uiPreferences';

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
});
afterEach(() => localStorage.clear());

const storeAppPreferences = (record: unknown) =>
  localStorage.setItem('zelk_ai_studio_ui_preferences', JSON.stringify(record));

describe('reading the stored interface preferences', () => {
  it.each([
    ['dot_opacity', '0', 0],
    ['dot_opacity', '-0.2', 0.1],
    ['node_scale', '0', 1],
    ['node_scale', 'abc', 1],
    ['node_scale', '1.3', 1.3],
    ['node_border_radius', '0', 0],
    ['dot_spacing', '0.001', 12],
    ['dot_size', '99', 4],
    ['hit_radius', 'Infinity', 63],
    ['popup_max_height', '9000', 9000],
  ] as const)('%s stored as %j reads as %d', (name, text, expected) => {
    localStorage.setItem(uiPreferenceKey(name), text);
    expect(readUiPreferences()[name]).toBe(expected);
  });

  it.each([
    [{ panelSizes: { settingsSidebar: 357 } }, 'settings_sidebar_width', 320],
    [{ panelSizes: { settingsSidebar: -4 } }, 'settings_sidebar_width', 320],
    [{ panelSizes: { leftSidebar: 330, rightSidebar: 700 } }, 'left_sidebar_width', 330],
    [{ panelSizes: { rightSidebar: 700 } }, 'right_sidebar_width', 700],
    [{ panelSizes: { rightSidebar: 5000 } }, 'right_sidebar_width', 800],
    [{ minimapScale: 0 }, 'minimap_scale', 1],
    [{ minimapScale: 1.7 }, 'minimap_scale', 1.7],
  ] as const)('the app preferences record %j gives %s = %d', (record, name, expected) => {
    storeAppPreferences(record);
    expect(readUiPreferences()[name]).toBe(expected);
  });
});

describe('the defaults version', () => {
  it('resets the versioned values once, keeps the minimap scale and the popup sizes, and stores the version', () => {
    localStorage.setItem(uiPreferenceKey('node_scale'), '1.8');
    localStorage.setItem(uiPreferenceKey('popup_padding'), '12');
    storeAppPreferences({ minimapScale: 1.6 });
    const first = loadUiPreferences();
    expect(first).toMatchObject({ node_scale: 1, popup_padding: 12, minimap_scale: 1.6 });
    expect(localStorage.getItem(FIXED_KEYS.uiDefaultsVersion)).toBe(UI_DEFAULTS_VERSION);

    localStorage.setItem(uiPreferenceKey('node_scale'), '1.8');
    expect(loadUiPreferences().node_scale).toBe(1.8);
  });
});

describe('writing and deriving', () => {
  it('writes every value as its shortest decimal text', () => {
    writeUiPreferences({ ...defaultUiPreferences(), dot_opacity: 0.25 });
    expect(UI_PREFERENCE_NAMES).toHaveLength(27);
    for (const name of UI_PREFERENCE_NAMES) expect(localStorage.getItem(uiPreferenceKey(name))).not.toBeNull();
    expect(localStorage.getItem('zelk_ai_studio_dot_opacity')).toBe('0.25');
  });

  it('derives the card, minimap and panel sizes', () => {
    const sizes = deriveUiSizes({ ...defaultUiPreferences(), node_scale: 1.5, minimap_scale: 1.5 }, 2);
    expect(sizes.sizeConfig).toMatchObject({ nodeWidth: 480, nodeHeight: 270, audioHeight: 216, fontSize: 23 });
    expect(sizes.minimap).toEqual({ width: 270, height: 180 });
    // 16 + (ceil(11 × 1.45) + 12) + 6 × (max(30, ceil(13 × 1.35)) + 20)
    expect(sizes.addNodePanel).toMatchObject({ width: 160, height: 16 + 28 + 6 * 50 });
    expect(sizes.presetManagerWidth).toBe(560);
    expect(sizes.chromeZoom).toBeCloseTo(0.618 ** 2);
    expect(deriveUiSizes(defaultUiPreferences()).chromeZoom).toBeCloseTo(0.75 * 0.618 ** 2);
  });
});
