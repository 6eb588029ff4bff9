// The logo's drag gesture: an 8 px dead zone locks it to one axis, the logo follows up to ±60 px,
// and the release decides between projects (sideways), settings (down) and immersive mode (a tap).
// No React here.

const AXIS_LOCK_DISTANCE = 8;
const FOLLOW_LIMIT = 60;
const ACTION_DISTANCE = 30;
const TAP_DISTANCE = 10;

export type LogoAxis = 'x' | 'y';
export type LogoGestureOutcome = 'projects' | 'settings' | 'immersive' | null;

/** The axis once either movement passed the dead zone (the larger one), else none yet. */
export function lockLogoAxis(current: LogoAxis | null, dx: number, dy: number): LogoAxis | null {
  if (current) return current;
  if (Math.abs(dx) <= AXIS_LOCK_DISTANCE && Math.abs(dy) <= AXIS_LOCK_DISTANCE) return null;
  return Math.abs(dx) >= Math.abs(dy) ? 'x' : 'y';
}

const clampFollow = (value: number) => Math.max(-FOLLOW_LIMIT, Math.min(FOLLOW_LIMIT, value));

/** How far the logo is drawn from its place while dragged. */
export function logoOffset(axis: LogoAxis | null, dx: number, dy: number) {
  if (axis === 'x') return { x: clampFollow(dx), y: 0 };
  if (axis === 'y') return { x: 0, y: clampFollow(dy) };
  return { x: 0, y: 0 };
}

/** What the release does for the pointer's whole travel (screen y grows downwards). */
export function logoGestureOutcome(dx: number, dy: number): LogoGestureOutcome {
  const horizontal = Math.abs(dx);
  const vertical = Math.abs(dy);
  if (horizontal > ACTION_DISTANCE && horizontal > vertical) return 'projects';
  if (dy > ACTION_DISTANCE && dy > horizontal) return 'settings';
  if (horizontal < TAP_DISTANCE && vertical < TAP_DISTANCE) return 'immersive';
  return null;
}
