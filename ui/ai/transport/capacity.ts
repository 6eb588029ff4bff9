// Repeats a cloud submit while the service says it is at capacity, within a window from the first try.
import { DELAYS, now, sleep } from '../../foundation/clock';
import { isCapacityBusyError } from './errors';

/** The service's `retryAfterMs` (1500 ms when absent or 0), kept between 250 ms and 5000 ms. */
export function capacityRetryDelay(error: { retryAfterMs?: number }): number {
  const asked = error.retryAfterMs || DELAYS.capacityRetryDefault;
  return Math.min(DELAYS.capacityRetryMax, Math.max(DELAYS.capacityRetryMin, asked));
}

export async function withCapacityRetry<T>(call: () => Promise<T>, windowMs: number): Promise<T> {
  const start = now();
  for (;;) {
    try {
      return await call();
    } catch (error) {
      if (!isCapacityBusyError(error) || now() - start >= windowMs) throw error;
      await sleep(capacityRetryDelay(error as { retryAfterMs?: number }));
    }
  }
}
