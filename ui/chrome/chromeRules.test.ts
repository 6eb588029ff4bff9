import { describe, expect, it } from 'vitest';
import {
  chromeZoomBase,
  headerLeftPadding,
  placeAddNodePanel,
  placeRailPopup,
  railPopupBottomLimit,
} from './chromeLayout';
import { helpDialogWidths, SHORTCUT_COLUMNS, versionHeading } from './help/helpContent';
import { INTERFACE_SLIDER_SECTIONS, sliderFill, sliderPatch, sliderValue } from './interfaceSliders';
import { lockLogoAxis, logoGestureOutcome, logoOffset } from './logoGesture';
import { pressClosesFloatingPopups } from './outsidePress';
import { defaultUiPreferences, deriveUiSizes, uiZoomBase, UI_PREFERENCE_NAMES } from './uiPreferences';

describe('logo gesture', () => {
  it.each([
    ['a tap', 2, 3, 'immersive'],
    ['under 10 px either way', 9, -9, 'immersive'],
    ['right 31 px', 31, 0, 'projects'],
    ['left 31 px', -31, 5, 'projects'],
    ['down 31 px', 0, 31, 'settings'],
    ['upward', 0, -80, null],
    ['between 10 and 30 px', 20, 0, null],
    ['down, but further sideways', 40, 35, 'projects'],
    ['exactly 30 px down', 0, 30, null],
  ] as const)('%s → %s', (_name, dx, dy, outcome) => {
    expect(logoGestureOutcome(dx, dy)).toBe(outcome);
  });

  it('locks to one axis past 8 px and follows it up to ±60 px', () => {
    expect(lockLogoAxis(null, 8, 8)).toBeNull();
    expect(lockLogoAxis(null, 9, 3)).toBe('x');
    expect(lockLogoAxis(null, 3, -12)).toBe('y');
    // a lock holds for the rest of the drag
    expect(lockLogoAxis('y', 100, 0)).toBe('y');
    expect(logoOffset('x', 90, 40)).toEqual({ x: 60, y: 0 });
    expect(logoOffset('y', 30, -75)).toEqual({ x: 0, y: -60 });
    expect(logoOffset(null, 5, 5)).toEqual({ x: 0, y: 0 });
  });
});

describe('interface sliders', () => {
  const defaults = defaultUiPreferences();
  const find = (preference: string) =>
    INTERFACE_SLIDER_SECTIONS.flatMap((section) => section.sliders).find((entry) => entry.preference === preference)!;

  it('lists 21 sliders, none for the six popup and panel values', () => {
    const sliders = INTERFACE_SLIDER_SECTIONS.flatMap((section) => section.sliders.map((entry) => entry.preference));
    expect(sliders).toHaveLength(21);
    expect(new Set(sliders).size).toBe(21);
    const without = UI_PREFERENCE_NAMES.filter((name) => !sliders.includes(name));
    expect(without.sort()).toEqual(
      [
        'asset_panel_scale',
        'popup_border_radius',
        'popup_icon_size',
        'popup_max_height',
        'popup_padding',
        'preset_panel_scale',
      ].sort(),
    );
  });

  it.each([
    ['left_sidebar_width', 1.4, 420],
    ['settings_sidebar_width', 0.7, 294],
    ['right_sidebar_width', 1.25, 500],
    ['node_scale', 1.3, 1.3],
  ])('%s at %s stores %s', (preference, value, stored) => {
    expect(sliderPatch(find(preference), value)).toEqual({ [preference]: stored });
  });

  it.each([
    ['settings_sidebar_width', '0.76x'],
    ['left_sidebar_width', '1.00x'],
    ['dot_opacity', '10%'],
    ['dot_size', '1.5px'],
    ['project_name_scale', '0.8x'],
    ['empty_state_zoom', '75%'],
    ['hit_radius', '63px'],
  ])('the default of %s shows %s', (preference, shown) => {
    const entry = find(preference);
    expect(entry.show(sliderValue(entry, defaults))).toBe(shown);
  });

  it.each([
    [0.1, 0, 0.5, 20],
    [-1, 0, 0.5, 0],
    [9, 0, 0.5, 100],
    [1, 1, 1, 0],
  ])('fill of %s in %s..%s is %s %', (value, min, max, fill) => {
    expect(sliderFill(value, min, max)).toBeCloseTo(fill, 6);
  });
});

describe('help dialogs', () => {
  it.each([
    [0.5, 620, 420],
    [0.6, 620, 456],
    [0.8, 620, 608],
    [0.9, 684, 684],
    [1.0, 760, 760],
    [1.1, 836, 760],
    [1.2, 860, 760],
    [2, 860, 760],
  ])('scale %s: shortcut %s px, changelog %s px', (scale, shortcut, changelog) => {
    expect(helpDialogWidths(Math.round(760 * scale))).toEqual({ shortcut, changelog });
  });

  it('stands in 456 for a missing width and names the running version', () => {
    expect(helpDialogWidths(undefined)).toEqual({ shortcut: 620, changelog: 456 });
    expect(versionHeading('{version} 更新内容', 'v2.9.2')).toBe('v2.9.2 更新内容');
  });

  it('shows Ctrl where the command key is meant', () => {
    const rows = SHORTCUT_COLUMNS.flat().flatMap((section) => section.rows);
    const undo = rows.find((row) => row.label === 'undo')!;
    expect(undo.keys).toEqual([{ cap: 'Ctrl' }, { cap: 'Z' }]);
    expect(rows.flatMap((row) => row.keys).some((key) => 'cap' in key && key.cap === '⌘')).toBe(false);
  });
});

describe('chrome placement', () => {
  const preferences = defaultUiPreferences();
  const sizes = deriveUiSizes(preferences, 1);
  const view = { width: 1280, height: 720 };
  const accountButton = { x: 16, y: 600, width: 21, height: 21 };

  it.each([
    // device pixel ratio → zoom base: from ratio 1 up the chrome is drawn as at ratio 2
    [undefined, 0.75],
    [0.5, 0.5 * 0.618],
    [1, 1],
    [1.25, 1],
    [2, 1],
    [3, 1],
  ])('at device pixel ratio %s the zoom base is %s', (ratio, base) => {
    expect(uiZoomBase(ratio)).toBeCloseTo(base, 9);
    expect(chromeZoomBase(deriveUiSizes(preferences, ratio))).toBeCloseTo(base, 9);
  });

  it('derives the zoom base and centres the logo over the rail', () => {
    expect(chromeZoomBase(sizes)).toBeCloseTo(1, 9);
    // the rail (56 + 16) × 0.618 is wider than the logo 100 × 0.618²: the difference is split
    const chromeZoom = sizes.chromeZoom;
    const expected = Math.round((16 + (72 * 0.618 - 100 * chromeZoom) / 2) / chromeZoom);
    expect(headerLeftPadding(56, 100, chromeZoom)).toBe(expected);
    expect(headerLeftPadding(28, 160, chromeZoom)).toBe(Math.round(16 / chromeZoom));
  });

  it('keeps every rail popup above where the account menu ends', () => {
    const limit = railPopupBottomLimit(preferences, sizes, accountButton, view);
    // the account menu moved up from its button so that its 340 end at the window bottom (720 − 16)
    expect(limit).toBe(704);
    const history = placeRailPopup(
      'history',
      { x: 16, y: 300, width: 21, height: 21 },
      {
        preferences,
        sizes,
        accountButton,
        view,
      },
    );
    expect(history.box.top + history.box.shellHeight).toBeLessThanOrEqual(limit);
    expect(history.box.left).toBe(16 + 21 + Math.max(18, Math.round(56 * 0.22)));
    expect(history.shellStyle.borderRadius).toBe(24);
    const menu = placeRailPopup('zelkMenu', accountButton, {
      preferences,
      sizes,
      accountButton,
      isSaveStatusExpanded: true,
      view,
    });
    // too tall for the room below its button: moved up until the whole menu shows
    expect(menu.box.top).toBe(704 - 488);
    expect(menu.box.shellHeight).toBe(488);
    expect(menu.box.contentHeight).toBe(488);
  });

  it('places the add-node panel with its own gap and minimum', () => {
    const panel = placeAddNodePanel(
      { x: 16, y: 100, width: 21, height: 21 },
      { preferences, sizes, accountButton, view },
    );
    expect(panel.box.left).toBe(37 + 14);
    expect(panel.box.shellWidth).toBe(sizes.addNodePanel.width);
    expect(panel.box.shellHeight).toBe(sizes.addNodePanel.height);
    expect(panel.shellStyle.borderRadius).toBe(22);
  });
});

describe('outside press', () => {
  const build = () => {
    document.body.innerHTML = `
      <div data-canvas-stage><div id="canvas"></div><div data-prompt-bar><button id="prompt"></button></div></div>
      <div id="popup"><button id="inside"></button></div>
      <button id="rail"></button>
      <div id="elsewhere"></div>`;
    const byId = (id: string) => document.getElementById(id)!;
    return { byId, keepers: [byId('popup'), byId('rail'), null] };
  };

  it.each([
    ['a press on the stage', 'canvas', false, false, true],
    ['a press inside a popup', 'inside', false, false, false],
    ['a press on a rail button', 'rail', false, false, false],
    ['a press outside the stage', 'elsewhere', false, false, false],
    ['the prompt bar without a preset anchor', 'prompt', false, false, true],
    ['the prompt bar with a preset anchor', 'prompt', true, false, false],
    ['any press under a blocking dialog', 'canvas', false, true, false],
  ])('%s closes the popups: %s', (_name, id, hasPresetAnchor, hasBlockingModal, closes) => {
    const { byId, keepers } = build();
    expect(pressClosesFloatingPopups(byId(id), { keepers, hasPresetAnchor, hasBlockingModal })).toBe(closes);
  });
});
