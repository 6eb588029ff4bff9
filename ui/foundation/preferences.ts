// The stored interface preferences record and its six single-value mirrors.
import { migrateLegacyStorage, pageStorage, readScopedStorage, safeGetItem, scopedStorageKey } from './storage';
import { SCOPED_KEYS } from './storageKeys';

export type Theme = 'dark' | 'light';
export type Language = 'zh' | 'en';

export interface PanelSizes {
  leftSidebar: number;
  rightSidebar: number;
  settingsSidebar: number;
}

export interface AppPreferences {
  theme: Theme;
  language: Language;
  /** carried in the record; nothing reads or changes it */
  textScale: number;
  /** carried in the record; nothing reads or changes it */
  iconScale: number;
  panelSizes: PanelSizes;
  minimapScale: number;
}

export type AppPreferencesPatch = Partial<Omit<AppPreferences, 'panelSizes'>> & { panelSizes?: Partial<PanelSizes> };

export function defaultAppPreferences(): AppPreferences {
  return {
    theme: 'dark',
    language: 'zh',
    textScale: 1,
    iconScale: 1,
    panelSizes: { leftSidebar: 300, rightSidebar: 400, settingsSidebar: 420 },
    minimapScale: 1,
  };
}

let recordKey: string | null = null;

/** The record's key keeps the namespace of the moment the interface started. */
function preferencesKey(): string {
  if (recordKey === null) {
    migrateLegacyStorage();
    recordKey = scopedStorageKey(SCOPED_KEYS.uiPreferences);
  }
  return recordKey;
}

export function resetPreferencesKeyForTests(): void {
  recordKey = null;
}

const mirrorText = (key: string) => readScopedStorage(key) ?? '';

/** A mirrored number: absent, empty, zero or not a number gives the default. */
function mirrorNumber(key: string, fallback: number): number {
  const text = mirrorText(key).trim();
  const value = text ? Number(text) : NaN;
  return Number.isFinite(value) && value !== 0 ? value : fallback;
}

function fromMirrors(): AppPreferences {
  const defaults = defaultAppPreferences();
  return {
    ...defaults,
    theme: (mirrorText(SCOPED_KEYS.canvasTheme) as Theme) || defaults.theme,
    language: (mirrorText(SCOPED_KEYS.lang) as Language) || defaults.language,
    minimapScale: mirrorNumber(SCOPED_KEYS.minimapScale, defaults.minimapScale),
    panelSizes: {
      leftSidebar: mirrorNumber(SCOPED_KEYS.leftSidebarWidth, defaults.panelSizes.leftSidebar),
      rightSidebar: mirrorNumber(SCOPED_KEYS.rightSidebarWidth, defaults.panelSizes.rightSidebar),
      settingsSidebar: mirrorNumber(SCOPED_KEYS.settingsSidebarWidth, defaults.panelSizes.settingsSidebar),
    },
  };
}

function overlay(base: AppPreferences, patch: unknown): AppPreferences {
  if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) return base;
  const { panelSizes, ...fields } = patch as AppPreferencesPatch;
  const sizes = typeof panelSizes === 'object' && panelSizes !== null && !Array.isArray(panelSizes) ? panelSizes : {};
  return { ...base, ...fields, panelSizes: { ...base.panelSizes, ...sizes } };
}

/** Never fails: a record that does not parse gives the defaults (the mirrors are not consulted). */
export function loadAppPreferences(): AppPreferences {
  const raw = safeGetItem(preferencesKey());
  if (!raw) return fromMirrors();
  try {
    return overlay(defaultAppPreferences(), JSON.parse(raw));
  } catch {
    return defaultAppPreferences();
  }
}

/** Merges and writes the record and the mirrors. A storage failure reaches the caller. */
export function saveAppPreferences(patch: AppPreferencesPatch): void {
  const next = overlay(loadAppPreferences(), patch);
  const storage = pageStorage();
  if (!storage) return;
  storage.setItem(preferencesKey(), JSON.stringify(next));
  const mirrors: Array<[string, string]> = [
    [SCOPED_KEYS.canvasTheme, String(next.theme)],
    [SCOPED_KEYS.lang, String(next.language)],
    [SCOPED_KEYS.minimapScale, String(next.minimapScale)],
    [SCOPED_KEYS.leftSidebarWidth, String(next.panelSizes.leftSidebar)],
    [SCOPED_KEYS.rightSidebarWidth, String(next.panelSizes.rightSidebar)],
    [SCOPED_KEYS.settingsSidebarWidth, String(next.panelSizes.settingsSidebar)],
  ];
  for (const [key, value] of mirrors) storage.setItem(scopedStorageKey(key), value);
}
