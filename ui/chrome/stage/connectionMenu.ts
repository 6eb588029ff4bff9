// Where the connection menu opens: near the released connection, kept inside the window.
import type { StagePoint } from '../../canvas/geometry';
import { addNodePanelHeight, type AddNodePanelSizes } from '../uiPreferences';

export const CONNECTION_MENU_MIN_LEFT = 72;
export const CONNECTION_MENU_MIN_TOP = 16;
export const CONNECTION_MENU_EDGE_GAP = 16;
/** The menu opens this far above the released point. */
export const CONNECTION_MENU_RAISE = 80;
export const CONNECTION_MENU_MIN_MAX_HEIGHT = 120;

export interface ConnectionMenuPlacement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
}

export function connectionMenuPlacement(options: {
  menu: { x: number; y: number };
  pan: StagePoint;
  zoom: number;
  window: { width: number; height: number };
  panel: AddNodePanelSizes;
  entries: number;
  popupPadding: number;
}): ConnectionMenuPlacement {
  const { menu, pan, zoom, window, panel, entries, popupPadding } = options;
  const height = addNodePanelHeight(panel.titleFontSize, panel.itemFontSize, panel.iconBoxSize, entries);
  const left = Math.min(
    Math.max(pan.x + menu.x * zoom, CONNECTION_MENU_MIN_LEFT),
    Math.max(CONNECTION_MENU_MIN_LEFT, window.width - panel.width - CONNECTION_MENU_EDGE_GAP),
  );
  const top = Math.min(
    Math.max(pan.y + menu.y * zoom - CONNECTION_MENU_RAISE, CONNECTION_MENU_MIN_TOP),
    Math.max(CONNECTION_MENU_MIN_TOP, window.height - height - CONNECTION_MENU_EDGE_GAP),
  );
  return {
    left,
    top,
    width: panel.width,
    maxHeight: Math.max(CONNECTION_MENU_MIN_MAX_HEIGHT, height + 2 * popupPadding),
  };
}
