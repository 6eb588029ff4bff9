// Sizes and placement rules of the chrome around the canvas, as plain functions over the interface
// preferences. No React here.
import { computeFloatingPanelBox, placeFloatingPanel, type WindowSize } from '../media-views/floatingPanel';
import type { PlainRect } from '../media-views/interfaceUtils';
import { UI_GOLDEN_RATIO, type UiPreferences, type UiSizes } from './uiPreferences';

/** Fixed font sizes (px) of the side panels. */
export const uiFontSizes = {
  leftSidebar: { headerText: 16, itemText: 14, metaText: 13 },
  settings: { headerText: 17, rowLabel: 13, inputText: 14, modelTitle: 15, modelMeta: 12 },
  copilot: { actionIcon: 18, title: 16, message: 14, body: 13, input: 13, chipText: 12 },
} as const;

/** `UI_ZOOM_BASE`: the chrome zoom is this base × 0.618². */
export const chromeZoomBase = (sizes: Pick<UiSizes, 'chromeZoom'>) =>
  sizes.chromeZoom / (UI_GOLDEN_RATIO * UI_GOLDEN_RATIO);

/** The rail's CSS zoom (base × 0.618). */
export const railZoom = (sizes: Pick<UiSizes, 'chromeZoom'>) => chromeZoomBase(sizes) * UI_GOLDEN_RATIO;

/**
 * The chrome's zoom drawn as a scale: WebKitGTK reports the boxes of elements under CSS `zoom` in
 * unzoomed units, which would misplace the popups anchored at the rail and defeat hit tests of
 * the automation driver; a transform is measured and hit the same way everywhere.
 */
export function zoomedStyle(zoom: number, origin: string, translate = '') {
  return { transform: `${translate} scale(${zoom})`.trim(), transformOrigin: origin };
}

/** The header content's left padding, in its own (zoomed) pixels: centres the logo over the rail. */
export function headerLeftPadding(toolbarButtonSize: number, logoSize: number, chromeZoom: number): number {
  const base = chromeZoom / (UI_GOLDEN_RATIO * UI_GOLDEN_RATIO);
  const railWidth = (toolbarButtonSize + 16) * base * UI_GOLDEN_RATIO;
  return Math.round((16 + Math.max(0, (railWidth - logoSize * chromeZoom) / 2)) / chromeZoom);
}

/** The header's project name measures 13 px on screen whatever the chrome zoom. */
export function projectNameSizes(chromeZoom: number) {
  return {
    maxWidth: Math.round(320 / chromeZoom),
    width: Math.round(300 / chromeZoom),
    lineHeight: Math.round(24 / chromeZoom),
    fontSize: Math.round(13 / chromeZoom),
  };
}

export type RailPopup = 'library' | 'template' | 'history' | 'zelkMenu';

/** A rail button's anchor point: its right edge and its top. */
export const anchorPointOf = (rect: PlainRect | null | undefined) =>
  rect ? { x: rect.x + rect.width, y: rect.y } : null;

const railPopupGap = (toolbarButtonSize: number) => Math.max(18, Math.round(toolbarButtonSize * 0.22));
const ACCOUNT_MENU_HEIGHT = { collapsed: 340, expanded: 488 } as const;

/** The bottom every rail popup keeps: where the account menu ends below its button. */
export function railPopupBottomLimit(
  preferences: UiPreferences,
  sizes: UiSizes,
  accountButton: PlainRect | null | undefined,
  view?: WindowSize,
): number {
  const box = computeFloatingPanelBox(
    anchorPointOf(accountButton),
    sizes.railPopupWidth,
    ACCOUNT_MENU_HEIGHT.collapsed,
    1,
    railPopupGap(preferences.toolbar_btn_size),
    84 + 96,
    undefined,
    view,
  );
  return box.top + box.shellHeight;
}

const REQUESTED: Record<RailPopup, { extra?: number; minimum: number }> = {
  library: { extra: 140, minimum: 56 },
  template: { extra: 180, minimum: 56 },
  history: { extra: 180, minimum: 56 },
  zelkMenu: { minimum: 84 },
};

export function placeRailPopup(
  popup: RailPopup,
  anchor: PlainRect | null | undefined,
  context: {
    preferences: UiPreferences;
    sizes: UiSizes;
    accountButton: PlainRect | null | undefined;
    isSaveStatusExpanded?: boolean;
    /** The height the account menu's entries take, once measured: it asks for all of it. */
    menuContentHeight?: number | null;
    view?: WindowSize;
  },
) {
  const { preferences, sizes, view } = context;
  const entry = REQUESTED[popup];
  const height =
    popup === 'zelkMenu'
      ? (context.menuContentHeight ?? ACCOUNT_MENU_HEIGHT[context.isSaveStatusExpanded ? 'expanded' : 'collapsed'])
      : preferences.popup_max_height + (entry.extra ?? 0);
  return placeFloatingPanel(
    {
      anchor: anchorPointOf(anchor),
      width: sizes.railPopupWidth,
      height,
      gap: railPopupGap(preferences.toolbar_btn_size),
      minimumContentHeight: entry.minimum + 96,
      bottomLimit: railPopupBottomLimit(preferences, sizes, context.accountButton, view),
      borderRadius: Math.max(20, Math.round(preferences.popup_border_radius + 8)),
    },
    view,
  );
}

export function placeAddNodePanel(
  anchor: PlainRect | null | undefined,
  context: {
    preferences: UiPreferences;
    sizes: UiSizes;
    accountButton: PlainRect | null | undefined;
    view?: WindowSize;
  },
) {
  const { preferences, sizes, view } = context;
  return placeFloatingPanel(
    {
      anchor: anchorPointOf(anchor),
      width: sizes.addNodePanel.width,
      height: sizes.addNodePanel.height,
      gap: Math.max(14, Math.round(preferences.toolbar_btn_size * 0.16)),
      minimumContentHeight: sizes.addNodePanel.minContentHeight + 88,
      bottomLimit: railPopupBottomLimit(preferences, sizes, context.accountButton, view),
      borderRadius: Math.max(20, Math.round(preferences.popup_border_radius + 6)),
    },
    view,
  );
}

/** Scrolling of the rail popups: momentum on touch, vertical panning only, overscroll kept inside. */
export const RAIL_POPUP_SCROLL_STYLE = {
  WebkitOverflowScrolling: 'touch',
  overscrollBehaviorY: 'contain',
  touchAction: 'pan-y',
} as const;
