// The magnetic ball of a connection handle: where it may sit, how it charges and how it bursts.
// Offsets are screen pixels from the handle's point on the card's edge. No React here.
import type { EdgeHandle } from '../../canvas/model';

export const BALL_POSITION_SPRING = { damping: 28, stiffness: 900, mass: 0.18 } as const;
export const BALL_SCALE_SPRING = { damping: 22, stiffness: 900, mass: 0.18 } as const;

export const BALL_SCALE = { hidden: 0.1, shown: 0.7, burst: 1.5 } as const;
/** Scale gained per second of charge, counted for at most this many seconds. */
const CHARGE_PER_SECOND = 0.5;
const MAX_CHARGE_SECONDS = 2;
const PARTICLE_COUNT = 6;
/** Where on its way a particle turns back towards the handle, as a share of its time. */
export const PARTICLE_TURN_AT = 0.62;
/** The hit area is never narrower than this, whatever the preference says. */
const MIN_HIT_WIDTH = 88;

export interface Offset {
  x: number;
  y: number;
}

/** The hit area: reaching outward from the edge, twice as high as wide. */
export function handleHitArea(hitRadius: number): { width: number; height: number } {
  const width = Math.max(Number.isFinite(hitRadius) ? hitRadius : 0, MIN_HIT_WIDTH);
  return { width, height: width * 2 };
}

/** The pointer attracts the ball on the outer side of the edge, within the radius of its point. */
export function attractsBall(side: EdgeHandle, dx: number, dy: number, radius: number): boolean {
  const outer = side === 'left' ? dx <= 0 : dx >= 0;
  return outer && Math.hypot(dx, dy) <= radius;
}

/** The ball's offset: inside the outer half-disc of the radius. */
export function clampBallOffset(side: EdgeHandle, dx: number, dy: number, radius: number): Offset {
  const r = Math.max(0, radius);
  const x = side === 'left' ? Math.min(0, Math.max(-r, dx)) : Math.max(0, Math.min(r, dx));
  const y = Math.max(-r, Math.min(r, dy));
  const length = Math.hypot(x, y);
  if (length <= r || length === 0) return { x, y };
  return { x: (x / length) * r, y: (y / length) * r };
}

/** The ball grows while it shows and bursts once it reaches the burst scale. */
export function chargedScale(secondsShown: number): number {
  const seconds = Math.min(MAX_CHARGE_SECONDS, Math.max(0, secondsShown));
  return Math.min(BALL_SCALE.burst, BALL_SCALE.shown + seconds * CHARGE_PER_SECOND);
}

export interface BurstParticle {
  /** Where it flies out to, relative to the ball. */
  dx: number;
  dy: number;
  size: number;
  /** Seconds. */
  duration: number;
}

/** Six particles, each value from a fresh random number in [0, 1). */
export function burstParticles(random: () => number = Math.random): BurstParticle[] {
  return Array.from({ length: PARTICLE_COUNT }, () => {
    const angle = random() * Math.PI * 2;
    const distance = 14 + random() ** 0.35 * 40;
    const size = 2 + random() ** 0.22 * 14;
    const duration = 0.4 + random() * 0.2;
    return { dx: Math.cos(angle) * distance, dy: Math.sin(angle) * distance, size, duration };
  });
}

/** Milliseconds until the slowest particle has landed, plus the pause before the ball returns. */
export function burstLength(particles: readonly BurstParticle[], pauseMs: number): number {
  return Math.max(0, ...particles.map((particle) => particle.duration)) * 1000 + pauseMs;
}

export const ballColor = (isLight: boolean) => (isLight ? '#1a1a1a' : '#ffffff');
