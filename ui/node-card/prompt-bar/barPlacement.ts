// Where the prompt bar under its node goes when the window edge or the bottom-left controls would
// cut it: it flips above the node, else moves inside the window; sideways it moves inside too.
// Screen pixels throughout. No React here.

export interface ScreenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface BarShift {
  dx: number;
  dy: number;
}

export const NO_SHIFT: BarShift = { dx: 0, dy: 0 };

/** The bar keeps this far from every window edge. */
export const BAR_WINDOW_MARGIN = 16;
/** Room kept between the bar and the controls it must not slide under. */
const OBSTACLE_GAP = 8;

export interface BarPlacementInput {
  /** The bar as drawn now, with `current` applied. */
  bar: ScreenBox;
  current: BarShift;
  /** The node the bar belongs to. */
  node: ScreenBox;
  view: { width: number; height: number };
  /** Chrome fixed at the window's bottom (the canvas controls): the bar stays above it where they overlap. */
  bottomObstacles?: readonly ScreenBox[];
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

export function promptBarShift({ bar, current, node, view, bottomObstacles = [] }: BarPlacementInput): BarShift {
  const margin = BAR_WINDOW_MARGIN;
  const natural = { ...bar, left: bar.left - current.dx, top: bar.top - current.dy };
  const left = clamp(natural.left, margin, view.width - margin - bar.width);
  const right = left + bar.width;
  // the lowest the bar may reach: the window's margin, or the top of controls it would cover
  const floor = bottomObstacles.reduce(
    (lowest, box) =>
      box.left < right && box.left + box.width > left ? Math.min(lowest, box.top - OBSTACLE_GAP) : lowest,
    view.height - margin,
  );
  const fits = (top: number) => top >= margin && top + bar.height <= floor;
  const gap = natural.top - (node.top + node.height);
  const above = node.top - gap - bar.height;
  const top = fits(natural.top) ? natural.top : fits(above) ? above : clamp(natural.top, margin, floor - bar.height);
  return { dx: Math.round(left - natural.left), dy: Math.round(top - natural.top) };
}

export const sameShift = (a: BarShift, b: BarShift) => a.dx === b.dx && a.dy === b.dy;
