// The queue of charge and refund labels shown above the balance: one at a time, in arrival order,
// each for `DELAYS.starChargeDisplay`, then one silent balance refresh after the last of a burst.
import { clock, DELAYS } from '../foundation/clock';
import { timestampId } from '../foundation/ids';

export type StarChargeKind = 'charge' | 'refund';

export interface StarChargeItem {
  /** the event's requestId, else a generated one */
  id: string;
  /** position in arrival order; a refund of a charged request shares its id, so labels are keyed by this */
  sequence: number;
  /** a whole number greater than 0 */
  points: number;
  kind: StarChargeKind;
}

/** The event's points as a whole number, or 0 when nothing should be shown (missing, non-numeric, below 0.5). */
export function starChargePoints(detail: unknown): number {
  const raw = typeof detail === 'object' && detail !== null ? (detail as { points?: unknown }).points : undefined;
  const points = Math.max(0, Math.round(Number(raw)));
  return Number.isFinite(points) ? points : 0;
}

export function starChargeRequestId(detail: unknown): string {
  const raw = typeof detail === 'object' && detail !== null ? (detail as { requestId?: unknown }).requestId : undefined;
  return typeof raw === 'string' && raw ? raw : timestampId('', 5, '-');
}

/** The reported balance after a charge, when it is a finite number. */
export function starChargeBalanceAfter(detail: unknown): number | undefined {
  const raw =
    typeof detail === 'object' && detail !== null ? (detail as { balanceAfter?: unknown }).balanceAfter : undefined;
  return typeof raw === 'number' && Number.isFinite(raw) ? raw : undefined;
}

/** A report never raises the shown balance: the true value comes with the refresh. */
export function loweredBalance(current: number, balanceAfter: number): number {
  return Math.min(current, Math.max(0, balanceAfter));
}

export interface StarChargeQueueOptions {
  /** the item now shown, or null */
  onShow(item: StarChargeItem | null): void;
  /** the queue ran empty after showing its items */
  onDrained(): void;
}

export interface StarChargeQueue {
  /** Appends an item and plays it when nothing is shown; answers the item, or null for points that round to 0. */
  push(kind: StarChargeKind, detail: unknown): StarChargeItem | null;
  /** Stops the display timer (unmount). */
  dispose(): void;
}

export function createStarChargeQueue(options: StarChargeQueueOptions): StarChargeQueue {
  const items: StarChargeItem[] = [];
  let active: StarChargeItem | null = null;
  let timer: unknown = null;
  let sequence = 0;

  const playNext = () => {
    if (active || timer !== null) return;
    const next = items.shift();
    if (!next) {
      options.onDrained();
      return;
    }
    active = next;
    options.onShow(next);
    timer = clock().setTimeout(() => {
      timer = null;
      active = null;
      options.onShow(null);
      playNext();
    }, DELAYS.starChargeDisplay);
  };

  return {
    push(kind, detail) {
      const points = starChargePoints(detail);
      if (points === 0) return null;
      sequence += 1;
      const item: StarChargeItem = { id: starChargeRequestId(detail), sequence, points, kind };
      items.push(item);
      playNext();
      return item;
    },
    dispose() {
      if (timer !== null) clock().clearTimeout(timer);
      timer = null;
      active = null;
    },
  };
}
