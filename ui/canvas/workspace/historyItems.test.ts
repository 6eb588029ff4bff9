import { describe, expect, it } from 'vitest';
import { addHistoryItem, HISTORY_LIMIT } from './historyItems';

describe('the history adder', () => {
  it('puts the newest first with a unique id per millisecond and keeps 100', () => {
    const full = Array.from({ length: HISTORY_LIMIT }, (_, index) => ({ id: `old-${index}`, type: 'image' }));
    const once = addHistoryItem(full, { type: 'image', content: 'a.png' }, 5);
    const twice = addHistoryItem(once, { type: 'image', content: 'b.png' }, 5);
    expect(twice.slice(0, 2)).toEqual([
      { type: 'image', content: 'b.png', id: '5-1', timestamp: 5 },
      { type: 'image', content: 'a.png', id: '5', timestamp: 5 },
    ]);
    expect(twice).toHaveLength(HISTORY_LIMIT);
    expect(twice.at(-1)!.id).toBe(`old-${HISTORY_LIMIT - 3}`);
  });
});
