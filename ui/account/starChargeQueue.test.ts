import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { createStarChargeQueue, loweredBalance, starChargePoints, type StarChargeItem } from './starChargeQueue';

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  clock = createManualClock(1_000);
  setClock(clock);
});
afterEach(() => setClock(null));

function recordedQueue() {
  const shown: Array<string | null> = [];
  const log = { shown, drained: 0, active: null as StarChargeItem | null };
  const queue = createStarChargeQueue({
    onShow: (item) => {
      log.active = item;
      shown.push(item && `${item.kind === 'refund' ? '+' : '-'}${item.points}`);
    },
    onDrained: () => void log.drained++,
  });
  return { queue, log };
}

describe('star charge queue', () => {
  it('shows items one at a time for 1500 ms each, in arrival order, then drains once', () => {
    const { queue, log } = recordedQueue();
    queue.push('charge', { requestId: 'a', points: 3 });
    queue.push('charge', { requestId: 'b', points: 5 });
    queue.push('refund', { requestId: 'c', points: 7 });
    expect(log.shown).toEqual(['-3']);
    clock.advance(1_499);
    expect(log.shown).toEqual(['-3']);
    clock.advance(1);
    expect(log.shown).toEqual(['-3', null, '-5']);
    clock.advance(1_500);
    expect(log.shown.at(-1)).toBe('+7');
    expect(log.drained).toBe(0);
    clock.advance(1_500);
    expect(log.shown.at(-1)).toBeNull();
    expect(log.drained).toBe(1);
    clock.advance(10_000);
    expect(log.drained).toBe(1);
  });

  it('gives a refund of a charged request its own sequence number', () => {
    const { queue, log } = recordedQueue();
    const charge = queue.push('charge', { requestId: 'req-1', points: 100 });
    const refund = queue.push('refund', { requestId: 'req-1', points: 100 });
    clock.advance(1_500);
    expect(log.active).toEqual(refund);
    expect(refund!.id).toBe(charge!.id);
    expect(refund!.sequence).not.toBe(charge!.sequence);
  });

  it('generates an id for an event without a request id', () => {
    const { queue } = recordedQueue();
    expect(queue.push('charge', { points: 1 })!.id).toMatch(/^1000-[0-9a-z]{5}$/);
  });

  it.each([
    [2.4, 2],
    [2.5, 3],
    [0.4, 0],
    ['abc', 0],
    [-5, 0],
    [undefined, 0],
    ['12', 12],
  ])('takes points %j as %d', (points, expected) => {
    expect(starChargePoints({ points })).toBe(expected);
    const { queue, log } = recordedQueue();
    queue.push('charge', { points });
    expect(log.shown).toEqual(expected ? [`-${expected}`] : []);
  });

  it('stops its timer when disposed', () => {
    const { queue, log } = recordedQueue();
    queue.push('charge', { points: 1 });
    queue.dispose();
    clock.advance(5_000);
    expect(log.shown).toEqual(['-1']);
    expect(log.drained).toBe(0);
  });

  it.each([
    [100, 80, 80],
    [100, 120, 100],
    [100, -4, 0],
  ])('a report of %d → %d shows %d', (current, after, expected) => {
    expect(loweredBalance(current, after)).toBe(expected);
  });
});
