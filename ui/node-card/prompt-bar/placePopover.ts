// Where a popover of the prompt bar opens: beside its button, inside the window, on the side with
// room, and every size and layer of those popovers.
export type PopoverAlignment = 'left' | 'center' | 'right';
export type PopoverDirection = 'up' | 'down';

export interface PopoverPlacement {
  position: 'fixed';
  left: number;
  top?: number;
  bottom?: number;
  width: number;
  maxHeight: number;
  transformOrigin: string;
}

export interface PlacedPopover {
  placement: PopoverPlacement;
  direction: PopoverDirection;
}

/** An element's box in window coordinates, as `getBoundingClientRect` gives it. */
export interface AnchorBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

/** Gap between a popover and its button. */
export const POPOVER_ANCHOR_GAP = 8;
/** A popover keeps this far from every window edge. */
export const POPOVER_WINDOW_MARGIN = 16;
/** Room beside the button counts the gap and the margin. */
const ROOM_INSET = 24;
const MIN_WIDTH = 160;
const MIN_HEIGHT = 80;

const toHalfPixel = (value: number) => Math.round(value * 2) / 2;

export function placePopover(
  anchor: AnchorBox,
  width: number,
  height: number,
  alignment: PopoverAlignment = 'left',
  forced: PopoverDirection | undefined,
  view: WindowSize,
): PlacedPopover {
  const margin = POPOVER_WINDOW_MARGIN;
  const w = Math.min(width, Math.max(MIN_WIDTH, view.width - 2 * margin));
  const h = Math.min(height, Math.max(MIN_HEIGHT, view.height - 2 * margin));
  const anchorBottom = anchor.top + anchor.height;
  const roomBelow = Math.max(0, view.height - anchorBottom - ROOM_INSET);
  const roomAbove = Math.max(0, anchor.top - ROOM_INSET);
  const wanted =
    alignment === 'center'
      ? anchor.left + anchor.width / 2 - w / 2
      : alignment === 'right'
        ? anchor.left + anchor.width - w
        : anchor.left;
  // The left margin wins in a window narrower than the popover.
  const left = toHalfPixel(Math.max(margin, Math.min(wanted, view.width - w - margin)));
  const up = forced === 'up' || (forced === undefined && h > roomBelow && roomAbove > roomBelow);
  const room = up ? roomAbove : roomBelow;
  const maxHeight = Math.round(Math.max(MIN_HEIGHT, Math.min(h, room === 0 ? h : room)));
  const placement: PopoverPlacement = up
    ? {
        position: 'fixed',
        left,
        bottom: toHalfPixel(Math.max(margin, view.height - anchor.top + POPOVER_ANCHOR_GAP)),
        width: w,
        maxHeight,
        transformOrigin: 'bottom center',
      }
    : {
        position: 'fixed',
        left,
        top: toHalfPixel(Math.max(margin, anchorBottom + POPOVER_ANCHOR_GAP)),
        width: w,
        maxHeight,
        transformOrigin: 'top center',
      };
  return { placement, direction: up ? 'up' : 'down' };
}

export function samePlacement(a: PopoverPlacement | undefined, b: PopoverPlacement): boolean {
  return (
    !!a &&
    a.left === b.left &&
    a.top === b.top &&
    a.bottom === b.bottom &&
    a.width === b.width &&
    a.maxHeight === b.maxHeight &&
    a.transformOrigin === b.transformOrigin
  );
}

export interface PopoverSize {
  width: number;
  height: number;
  alignment: PopoverAlignment;
}

export const POPOVER_SIZES = {
  videoSettings: { width: 320, height: 360, alignment: 'left' },
  presets: { width: 340, height: 244, alignment: 'right' },
  colors: { width: 180, height: 184, alignment: 'center' },
  audio: { width: 196, height: 260, alignment: 'center' },
  audioTransform: { width: 196, height: 180, alignment: 'center' },
} as const satisfies Record<string, PopoverSize>;

/** The image size popover grows with the number of ratios it lists. */
export function imageSizePopoverSize(ratioCount: number): PopoverSize {
  const width = ratioCount <= 4 ? 252 : ratioCount <= 8 ? 300 : 340;
  return { width, height: 300, alignment: 'left' };
}

export interface ModelListMetrics {
  longestNameLength: number;
  count: number;
  buttonFontSize: number;
  buttonIconSize: number;
  buttonPadding: number;
}

const MODEL_LIST_MAX_HEIGHT = 244;

/** Wide enough for the longest name, tall enough for every entry up to a scrolling maximum. */
export function modelDropdownSize(metrics: ModelListMetrics): PopoverSize {
  const charWidth = Math.max(7, metrics.buttonFontSize * 0.62);
  const width = Math.round(
    Math.min(260, Math.max(190, metrics.longestNameLength * charWidth + metrics.buttonIconSize + 52)),
  );
  const itemHeight = Math.max(42, metrics.buttonFontSize + Math.max(8, metrics.buttonPadding) * 2 + 2);
  return {
    width,
    height: Math.min(MODEL_LIST_MAX_HEIGHT, metrics.count * itemHeight + 16),
    alignment: 'center',
  };
}
