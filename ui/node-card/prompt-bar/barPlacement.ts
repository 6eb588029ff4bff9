// Where the prompt bar under its node goes when the window edge or the chrome over the canvas would
// cut or cover it: it flips above the node, else moves beside what is in the way, always inside the
// window. Screen pixels throughout. No React here.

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
/** Room kept between the bar and the chrome it must not slide under. */
const OBSTACLE_GAP = 8;

export interface BarPlacementInput {
  /** The bar as drawn now, with `current` applied. */
  bar: ScreenBox;
  current: BarShift;
  /** The node the bar belongs to. */
  node: ScreenBox;
  view: { width: number; height: number };
  /** Chrome drawn over the canvas (rail, header, account bar, canvas controls): the bar keeps clear of it. */
  obstacles?: readonly ScreenBox[];
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

/** Whether the bar comes nearer to the chrome than the gap it keeps. */
const crowds = (bar: ScreenBox, chrome: ScreenBox) =>
  bar.left < chrome.left + chrome.width + OBSTACLE_GAP &&
  chrome.left - OBSTACLE_GAP < bar.left + bar.width &&
  bar.top < chrome.top + chrome.height + OBSTACLE_GAP &&
  chrome.top - OBSTACLE_GAP < bar.top + bar.height;

/**
 * The shift that puts the bar under its node, else above it, else next to the chrome in the way,
 * always inside the window; positions nearer to where the bar would be come first. When nothing
 * is clear of the chrome the bar is only kept inside the window.
 */
export function promptBarShift({ bar, current, node, view, obstacles = [] }: BarPlacementInput): BarShift {
  const margin = BAR_WINDOW_MARGIN;
  const { width, height } = bar;
  const natural = { left: bar.left - current.dx, top: bar.top - current.dy };
  const clampLeft = (left: number) => clamp(left, margin, view.width - margin - width);
  const clampTop = (top: number) => clamp(top, margin, view.height - margin - height);
  const gap = natural.top - (node.top + node.height);
  const above = node.top - gap - height;
  const byNearness = (values: number[], from: number) =>
    [...new Set(values)].sort((a, b) => Math.abs(a - from) - Math.abs(b - from));
  const lefts = byNearness(
    [
      clampLeft(natural.left),
      ...obstacles.flatMap((box) => [
        clampLeft(box.left + box.width + OBSTACLE_GAP),
        clampLeft(box.left - OBSTACLE_GAP - width),
      ]),
    ],
    natural.left,
  );
  const tops = [
    natural.top,
    above,
    ...byNearness(
      [
        clampTop(natural.top),
        ...obstacles.flatMap((box) => [
          clampTop(box.top - OBSTACLE_GAP - height),
          clampTop(box.top + box.height + OBSTACLE_GAP),
        ]),
      ],
      natural.top,
    ),
  ];
  const inside = (box: ScreenBox) =>
    box.left >= margin - 0.5 &&
    box.top >= margin - 0.5 &&
    box.left + box.width <= view.width - margin + 0.5 &&
    box.top + box.height <= view.height - margin + 0.5;
  for (const top of tops) {
    for (const left of lefts) {
      const box = { left, top, width, height };
      if (inside(box) && !obstacles.some((obstacle) => crowds(box, obstacle))) {
        return { dx: Math.round(left - natural.left), dy: Math.round(top - natural.top) };
      }
    }
  }
  return {
    dx: Math.round(clampLeft(natural.left) - natural.left),
    dy: Math.round(clampTop(natural.top) - natural.top),
  };
}

export const sameShift = (a: BarShift, b: BarShift) => a.dx === b.dx && a.dy === b.dy;
