// The interface-settings panel's sliders, in panel order: what each one edits, its range and how
// its value is shown. Width sliders move a factor of a base width. No React here.
import type { DictionaryKey } from '../foundation/dictionaries';
import type { UiPreferenceName, UiPreferences } from './uiPreferences';

type Shown = (value: number) => string;

const percent: Shown = (value) => `${Math.round(value * 100)}%`;
const pixels: Shown = (value) => `${Math.round(value)}px`;
const oneDecimalPixels: Shown = (value) => `${value.toFixed(1)}px`;
const oneDecimal: Shown = (value) => value.toFixed(1);
const oneDecimalTimes: Shown = (value) => `${value.toFixed(1)}x`;
const twoDecimalsTimes: Shown = (value) => `${value.toFixed(2)}x`;

export interface InterfaceSlider {
  /** A dictionary key, or a literal label where the dictionary has none. */
  label: DictionaryKey | { literal: string };
  preference: UiPreferenceName;
  min: number;
  max: number;
  step: number;
  /** The slider moves `value ÷ base`; it stores round(base × factor). */
  factorOf?: number;
  show: Shown;
  /**
   * The chrome draws some values through its own zoom: the shown value is the size on screen for
   * the chrome's zoom base (the stored value and the slider stay as they are).
   */
  drawn?: (value: number, zoomBase: number) => number;
}

export interface InterfaceSliderSection {
  heading: DictionaryKey;
  sliders: readonly InterfaceSlider[];
}

const slider = (
  label: InterfaceSlider['label'],
  preference: UiPreferenceName,
  min: number,
  max: number,
  step: number,
  show: Shown,
  factorOf?: number,
  drawn?: InterfaceSlider['drawn'],
): InterfaceSlider => ({ label, preference, min, max, step, show, factorOf, drawn });

const GOLDEN = 0.618;
// the rail's zoom is base × 0.618, the header's (the logo's) base × 0.618², the bottom-left
// group's base × 0.618 × scale and the assistant button's base × (0.618 + 0.382 ÷ 2) × size ÷ 56
const railDrawn = (value: number, base: number) => value * base * GOLDEN;
const logoDrawn = (value: number, base: number) => value * base * GOLDEN * GOLDEN;
const agentDrawn = (value: number, base: number) => value * base * (GOLDEN + 0.382 * 0.5);

export const INTERFACE_SLIDER_SECTIONS: readonly InterfaceSliderSection[] = [
  {
    heading: 'canvasBg',
    sliders: [
      slider('dotOpacityLabel', 'dot_opacity', 0, 0.5, 0.01, percent),
      slider('dotSpacingLabel', 'dot_spacing', 12, 48, 1, pixels),
      slider('dotSizeLabel', 'dot_size', 0.5, 4, 0.1, oneDecimalPixels),
    ],
  },
  {
    heading: 'interfaceUI',
    sliders: [
      slider('logoSizeLabel', 'logo_size', 32, 160, 4, pixels, undefined, logoDrawn),
      slider('toolbarBtnSizeLabel', 'toolbar_btn_size', 28, 56, 2, pixels, undefined, railDrawn),
      slider('bottomToolbarScaleLabel', 'bottom_toolbar_scale', 0.5, 2, 0.1, oneDecimal, undefined, railDrawn),
      slider('copilotBtnSizeLabel', 'copilot_btn_size', 36, 80, 4, pixels, undefined, agentDrawn),
      slider('emptyStateScaleLabel', 'empty_state_zoom', 0.3, 1, 0.05, percent),
    ],
  },
  {
    heading: 'sidebarPanels',
    sliders: [
      slider('projectNameScaleLabel', 'project_name_scale', 0.5, 2, 0.1, oneDecimalTimes),
      slider('projectSidebarWidthLabel', 'left_sidebar_width', 0.85, 1.4, 0.05, twoDecimalsTimes, 300),
      slider('copilotSidebarWidthLabel', 'right_sidebar_width', 0.8, 1.4, 0.05, twoDecimalsTimes, 400),
      // the factor is taken of 420 while the default width is 320, so the default shows 0.76x
      slider('settingsPanelWidthLabel', 'settings_sidebar_width', 0.7, 1.35, 0.05, twoDecimalsTimes, 420),
      slider('minimapScaleLabel', 'minimap_scale', 0.5, 2, 0.1, oneDecimal),
      slider('addNodePanelScaleLabel', 'add_node_panel_scale', 0.5, 2, 0.1, oneDecimal),
      slider('shortcutModalScaleLabel', 'shortcut_modal_scale', 0.5, 2, 0.1, oneDecimal),
    ],
  },
  {
    heading: 'nodePromptBallCategory',
    sliders: [
      slider('nodeScaleLabel', 'node_scale', 0.5, 2, 0.1, oneDecimal),
      slider('nodeBorderRadiusLabel', 'node_border_radius', 0, 40, 2, pixels),
      slider('promptBarScaleLabel', 'prompt_bar_scale', 0.5, 2, 0.1, oneDecimal),
      slider({ literal: '编辑栏 · 圆角' }, 'prompt_bar_border_radius', 0, 40, 2, pixels),
      slider('magneticBallSizeLabel', 'magnetic_ball_size', 8, 40, 1, pixels),
      slider('hitRadiusLabel', 'hit_radius', 20, 120, 1, pixels),
    ],
  },
];

/** The slider's own value for the stored preference. */
export function sliderValue(entry: InterfaceSlider, preferences: UiPreferences): number {
  const stored = preferences[entry.preference];
  return entry.factorOf ? stored / entry.factorOf : stored;
}

/** The text beside a slider: its value, or what the chrome draws of it. */
export function sliderDisplayValue(entry: InterfaceSlider, value: number, zoomBase: number): string {
  return entry.show(entry.drawn ? entry.drawn(value, zoomBase) : value);
}

/** The preference patch for a slider moved to `value`. */
export function sliderPatch(entry: InterfaceSlider, value: number): Partial<UiPreferences> {
  return { [entry.preference]: entry.factorOf ? Math.round(entry.factorOf * value) : value };
}

/** The filled share of a slider's track, in percent. */
export function sliderFill(value: number, min: number, max: number): number {
  if (!(max > min)) return 0;
  return Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100));
}
