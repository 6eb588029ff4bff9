// The interface appearance preferences: 27 numbers in plain local storage keys, read once when the
// workspace mounts, written back on every change, partly reset when a newer defaults version ships,
// and the pixel sizes the chrome, the stage and the cards derive from them. No React here.
import { defaultNodeSizes } from '../canvas/nodeSize';
import { loadAppPreferences, saveAppPreferences, type AppPreferences } from '../foundation/preferences';
import { pageStorage, safeGetItem, safeSetItem } from '../foundation/storage';
import { BASE_NAMESPACE, FIXED_KEYS } from '../foundation/storageKeys';

export const UI_DEFAULTS_VERSION = '2026-04-26-ui-settings-v6';

/** Which stored values are accepted: above 0, or (opacity and corner radii) 0 and above. */
type Acceptance = 'positive' | 'nonNegative';

interface PreferenceRule {
  defaultValue: number;
  accepts: Acceptance;
  /** Reset to the default when a newer defaults version ships. */
  resetByVersion: boolean;
  /** Stored values are clamped into the range of the control that sets them. */
  range?: readonly [number, number];
}

const rule = (
  defaultValue: number,
  range?: readonly [number, number],
  options: { accepts?: Acceptance; resetByVersion?: boolean } = {},
): PreferenceRule => ({
  defaultValue,
  range,
  accepts: options.accepts ?? 'positive',
  resetByVersion: options.resetByVersion ?? true,
});

const nonNegative = { accepts: 'nonNegative' } as const;

export const UI_PREFERENCE_RULES = {
  dot_opacity: rule(0.1, [0, 0.5], nonNegative),
  dot_spacing: rule(25, [12, 48]),
  dot_size: rule(1.5, [0.5, 4]),
  logo_size: rule(100, [32, 160]),
  toolbar_btn_size: rule(56, [28, 56]),
  bottom_toolbar_scale: rule(1.5, [0.5, 2]),
  copilot_btn_size: rule(70, [36, 80]),
  empty_state_zoom: rule(0.75, [0.3, 1]),
  project_name_scale: rule(0.8, [0.5, 2]),
  // the widths' sliders are factors of a base width (0.85–1.4 × 300, 0.7–1.35 × 420)
  left_sidebar_width: rule(300, [255, 420]),
  // the assistant sidebar is also dragged by its resize strip, which allows 280–800
  right_sidebar_width: rule(400, [280, 800]),
  settings_sidebar_width: rule(320, [294, 567]),
  minimap_scale: rule(1, [0.5, 2], { resetByVersion: false }),
  add_node_panel_scale: rule(0.8, [0.5, 2]),
  preset_panel_scale: rule(1),
  asset_panel_scale: rule(1),
  shortcut_modal_scale: rule(0.6, [0.5, 2]),
  popup_border_radius: rule(16, undefined, nonNegative),
  popup_icon_size: rule(18, undefined, { resetByVersion: false }),
  popup_padding: rule(8, undefined, { resetByVersion: false }),
  popup_max_height: rule(320, undefined, { resetByVersion: false }),
  node_scale: rule(1, [0.5, 2]),
  node_border_radius: rule(16, [0, 40], nonNegative),
  prompt_bar_scale: rule(1, [0.5, 2]),
  prompt_bar_border_radius: rule(16, [0, 40], nonNegative),
  magnetic_ball_size: rule(21, [8, 40]),
  hit_radius: rule(63, [20, 120]),
} as const satisfies Record<string, PreferenceRule>;

export type UiPreferenceName = keyof typeof UI_PREFERENCE_RULES;
export type UiPreferences = Record<UiPreferenceName, number>;

export const UI_PREFERENCE_NAMES = Object.keys(UI_PREFERENCE_RULES) as UiPreferenceName[];

/** Kept in `AppPreferences` (shared with the language and theme record), not in their own keys only. */
const APP_PREFERENCE_NAMES = [
  'left_sidebar_width',
  'right_sidebar_width',
  'settings_sidebar_width',
  'minimap_scale',
] as const satisfies readonly UiPreferenceName[];

/** An older build stored the settings sidebar at this width; it reads as the current default. */
const RETIRED_SETTINGS_WIDTH = 357;

export const uiPreferenceKey = (name: UiPreferenceName) => `${BASE_NAMESPACE}_${name}`;

export function defaultUiPreferences(): UiPreferences {
  const values = {} as UiPreferences;
  for (const name of UI_PREFERENCE_NAMES) values[name] = UI_PREFERENCE_RULES[name].defaultValue;
  return values;
}

function isAccepted(value: number, accepts: Acceptance): boolean {
  return Number.isFinite(value) && (accepts === 'nonNegative' ? value >= 0 : value > 0);
}

/** A stored value as the interface uses it: the default when unusable, else clamped into its range. */
export function acceptUiPreference(name: UiPreferenceName, value: unknown): number {
  const { defaultValue, accepts, range } = UI_PREFERENCE_RULES[name] as PreferenceRule;
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  if (!isAccepted(number, accepts)) return defaultValue;
  return range ? Math.min(range[1], Math.max(range[0], number)) : number;
}

function fromAppPreferences(app: AppPreferences): Pick<UiPreferences, (typeof APP_PREFERENCE_NAMES)[number]> {
  const sizes = app.panelSizes ?? {};
  const settings = Number(sizes.settingsSidebar);
  return {
    left_sidebar_width: acceptUiPreference('left_sidebar_width', sizes.leftSidebar),
    right_sidebar_width: acceptUiPreference('right_sidebar_width', sizes.rightSidebar),
    settings_sidebar_width: acceptUiPreference(
      'settings_sidebar_width',
      settings === RETIRED_SETTINGS_WIDTH ? UI_PREFERENCE_RULES.settings_sidebar_width.defaultValue : settings,
    ),
    minimap_scale: acceptUiPreference('minimap_scale', app.minimapScale),
  };
}

/** Reads the stored values; never throws. */
export function readUiPreferences(): UiPreferences {
  const values = defaultUiPreferences();
  for (const name of UI_PREFERENCE_NAMES) {
    if ((APP_PREFERENCE_NAMES as readonly string[]).includes(name)) continue;
    values[name] = acceptUiPreference(name, safeGetItem(uiPreferenceKey(name)));
  }
  try {
    return { ...values, ...fromAppPreferences(loadAppPreferences()) };
  } catch {
    return values;
  }
}

/** The values after a newer defaults version: most go back to their defaults, a few are kept. */
export function applyDefaultsVersionReset(values: UiPreferences): UiPreferences {
  const next = { ...values };
  for (const name of UI_PREFERENCE_NAMES) {
    if (UI_PREFERENCE_RULES[name].resetByVersion) next[name] = UI_PREFERENCE_RULES[name].defaultValue;
  }
  return next;
}

/** The values of this mount: read, then reset once when the stored defaults version is older. */
export function loadUiPreferences(): UiPreferences {
  const values = readUiPreferences();
  if (safeGetItem(FIXED_KEYS.uiDefaultsVersion) === UI_DEFAULTS_VERSION) return values;
  safeSetItem(FIXED_KEYS.uiDefaultsVersion, UI_DEFAULTS_VERSION);
  return applyDefaultsVersionReset(values);
}

/** Writes all 27 keys; storage failures are ignored (the values stay in effect for the run). */
export function writeUiPreferences(values: UiPreferences): void {
  if (!pageStorage()) return;
  for (const name of UI_PREFERENCE_NAMES) safeSetItem(uiPreferenceKey(name), String(values[name]));
}

export function appPreferencesChanged(previous: UiPreferences | null, next: UiPreferences): boolean {
  return !previous || APP_PREFERENCE_NAMES.some((name) => previous[name] !== next[name]);
}

export function writeUiAppPreferences(values: UiPreferences): void {
  try {
    saveAppPreferences({
      minimapScale: values.minimap_scale,
      panelSizes: {
        leftSidebar: values.left_sidebar_width,
        rightSidebar: values.right_sidebar_width,
        settingsSidebar: values.settings_sidebar_width,
      },
    });
  } catch {
    // storage refused: the values stay in effect until the page reloads
  }
}

export const UI_GOLDEN_RATIO = 0.618;
/**
 * `UI_ZOOM_BASE`: min(device pixel ratio × 0.618, 1), except that from ratio 1 up the base is 1.
 * The plain formula shrinks the chrome at ratio 1 to 0.62 of its size at ratio 2, which puts its
 * texts at 6–8 px on an ordinary screen; ratio 1 is drawn as ratio 2 is. 0.75 without a window.
 */
export function uiZoomBase(devicePixelRatio?: number): number {
  if (typeof devicePixelRatio !== 'number' || !Number.isFinite(devicePixelRatio) || devicePixelRatio <= 0) return 0.75;
  return devicePixelRatio >= 1 ? 1 : Math.min(devicePixelRatio * UI_GOLDEN_RATIO, 1);
}

/** The chrome's own zoom: `UI_ZOOM_BASE` × 0.618². */
export function chromeZoom(devicePixelRatio?: number): number {
  return uiZoomBase(devicePixelRatio) * UI_GOLDEN_RATIO * UI_GOLDEN_RATIO;
}

/** The node card's sizes (`sizeConfig`). */
export interface SizeConfig {
  nodeWidth: number;
  nodeHeight: number;
  audioHeight: number;
  fontSize: number;
  promptBarWidth: number;
  promptFontSize: number;
  promptBtnIconSize: number;
  promptBtnPadding: number;
  promptBtnFontSize: number;
  promptDropdownItemPadding: number;
  promptBorderRadius: number;
  nodeBorderRadius: number;
  hitRadius: number;
  magneticBallSize: number;
}

export interface AddNodePanelSizes {
  width: number;
  titleFontSize: number;
  itemFontSize: number;
  iconBoxSize: number;
  iconSize: number;
  minContentHeight: number;
  /** The panels list six entries. */
  height: number;
}

export interface UiSizes {
  sizeConfig: SizeConfig;
  minimap: { width: number; height: number };
  addNodePanel: AddNodePanelSizes;
  presetManagerWidth: number;
  railPopupWidth: number;
  helpDialogWidth: number;
  chromeZoom: number;
}

const ADD_NODE_PANEL_ENTRIES = 6;

export function addNodePanelHeight(titleFont: number, itemFont: number, iconBox: number, entries: number): number {
  const row = Math.max(iconBox, Math.ceil(itemFont * 1.35)) + 20;
  return 16 + (Math.ceil(titleFont * 1.45) + 12) + Math.max(1, entries) * row;
}

export function deriveUiSizes(values: UiPreferences, devicePixelRatio?: number): UiSizes {
  const round = Math.round;
  const node = defaultNodeSizes(values.node_scale);
  const prompt = values.prompt_bar_scale;
  const panel = values.add_node_panel_scale;
  const minimapWidth = round(180 * values.minimap_scale);
  const titleFontSize = round(14 * panel);
  const itemFontSize = round(16 * panel);
  const iconBoxSize = round(38 * panel);
  return {
    sizeConfig: {
      nodeWidth: node.width,
      nodeHeight: node.height,
      audioHeight: node.audioHeight,
      fontSize: round(15 * values.node_scale),
      promptBarWidth: round(560 * prompt),
      promptFontSize: round(13 * prompt),
      promptBtnIconSize: round(15 * prompt),
      promptBtnPadding: round(6 * prompt),
      promptBtnFontSize: round(12 * prompt),
      promptDropdownItemPadding: round(12 * prompt),
      promptBorderRadius: values.prompt_bar_border_radius,
      nodeBorderRadius: values.node_border_radius,
      hitRadius: values.hit_radius,
      magneticBallSize: values.magnetic_ball_size,
    },
    minimap: { width: minimapWidth, height: round((minimapWidth * 2) / 3) },
    addNodePanel: {
      width: round(200 * panel),
      titleFontSize,
      itemFontSize,
      iconBoxSize,
      iconSize: round(18 * panel),
      minContentHeight: round(48 * panel),
      height: addNodePanelHeight(titleFontSize, itemFontSize, iconBoxSize, ADD_NODE_PANEL_ENTRIES),
    },
    presetManagerWidth: Math.max(560, round(280 * values.preset_panel_scale) + 260),
    railPopupWidth: round(280 * values.asset_panel_scale),
    helpDialogWidth: round(760 * values.shortcut_modal_scale),
    chromeZoom: chromeZoom(devicePixelRatio),
  };
}
