// Default node sizes for media and the fitting of a media size into a node size.

/** World units at node scale 1; the node-size preference scales them where the canvas creates nodes. */
export const DEFAULT_NODE_WIDTH = 320;
export const DEFAULT_NODE_HEIGHT = 180;
export const DEFAULT_AUDIO_NODE_HEIGHT = 144;

/** Short side a fitted media size aims for. */
export const MEDIA_TARGET_SHORT_SIDE = 180;
/** Longest side of a node made from imported media. */
export const IMPORTED_MEDIA_LONGEST_SIDE = 600;

export interface MediaSize {
  width: number;
  height: number;
}

function greatestCommonDivisor(a: number, b: number): number {
  while (b !== 0) [a, b] = [b, a % b];
  return a;
}

/** Rounded, at least 1; anything that is not a finite number counts as 1. */
function wholeSide(value: number): number {
  return Number.isFinite(value) ? Math.max(1, Math.round(value)) : 1;
}

/**
 * Fits a media size to a short side of `target`, keeping its proportions. Regular ratios (small
 * terms) give a whole multiple of the ratio terms, so 16:9 stays exactly 16:9; irregular ones
 * follow the exact ratio. A long side over `longest` always scales down to fit, even for a
 * regular ratio whose single term is already larger than the cap (e.g. 100:1001 under 600).
 */
export function fitMediaDisplaySize(
  width: number,
  height: number,
  target: number = MEDIA_TARGET_SHORT_SIDE,
  longest: number = Number.POSITIVE_INFINITY,
): MediaSize {
  const w = wholeSide(width);
  const h = wholeSide(height);
  const goal = Number.isFinite(target) && target >= 1 ? target : MEDIA_TARGET_SHORT_SIDE;
  const cap = longest > 0 ? longest : Number.POSITIVE_INFINITY;
  const divisor = greatestCommonDivisor(w, h);
  const a = w / divisor;
  const b = h / divisor;
  const shortTerm = Math.min(a, b);
  const longTerm = Math.max(a, b);

  if (shortTerm > goal || longTerm > cap) {
    let fittedWidth = w >= h ? goal * (w / h) : goal;
    let fittedHeight = w >= h ? goal : goal * (h / w);
    const longSide = Math.max(fittedWidth, fittedHeight);
    if (longSide > cap) {
      const shrink = cap / longSide;
      fittedWidth *= shrink;
      fittedHeight *= shrink;
    }
    return { width: Math.max(1, Math.round(fittedWidth)), height: Math.max(1, Math.round(fittedHeight)) };
  }

  let multiple = Math.max(1, Math.round(goal / shortTerm));
  if (Number.isFinite(cap)) multiple = Math.min(multiple, Math.max(1, Math.floor(cap / longTerm)));
  return { width: a * multiple, height: b * multiple };
}
