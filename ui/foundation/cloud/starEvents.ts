// Credit movements announced to the account shell as window events.
import { dispatchWindowEvent, WINDOW_EVENTS } from '../events';

/** The detail of `zelk:star-charge` and `zelk:star-refund`. */
export interface StarChargeDetail {
  requestId?: string;
  /** a whole number greater than 0 */
  points: number;
  balanceAfter?: number;
}

export interface StarMovement {
  requestId?: string;
  points: unknown;
  balanceAfter?: unknown;
}

/** The detail to fire, or null when the points round to nothing. */
export function toStarChargeDetail(movement: StarMovement): StarChargeDetail | null {
  const points = Math.max(0, Math.round(Number(movement.points)));
  if (!Number.isFinite(points) || points === 0) return null;
  const detail: StarChargeDetail = { points };
  if (movement.requestId !== undefined) detail.requestId = movement.requestId;
  const balanceAfter = movement.balanceAfter;
  if (typeof balanceAfter === 'number' && Number.isFinite(balanceAfter)) detail.balanceAfter = balanceAfter;
  return detail;
}

export function emitStarCharge(movement: StarMovement): void {
  const detail = toStarChargeDetail(movement);
  if (detail) dispatchWindowEvent(WINDOW_EVENTS.starCharge, detail);
}

export function emitStarRefund(movement: StarMovement): void {
  const detail = toStarChargeDetail(movement);
  if (detail) dispatchWindowEvent(WINDOW_EVENTS.starRefund, detail);
}
