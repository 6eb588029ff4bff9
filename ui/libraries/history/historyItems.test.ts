import { describe, expect, it } from 'vitest';
import { HISTORY_ITEM_LIMIT, type HistoryItem } from '../../projects/snapshot';
import {
  addHistoryEntry,
  countItemsOfType,
  groupHistoryByDate,
  historyOfType,
  prependHistoryItems,
} from './historyItems';

const item = (id: string, fields: Partial<HistoryItem> = {}): HistoryItem => ({
  id,
  type: 'image',
  content: `${id}.png`,
  nodeName: id,
  timestamp: 5,
  ...fields,
});
const entry = { type: 'image', content: 'a.png', nodeName: 'a' } as const;
const ids = (list: readonly HistoryItem[]) => list.map((each) => each.id);

describe('one prepend for every history writer', () => {
  it.each([
    [
      'two adder results in one millisecond',
      (list: HistoryItem[]) => addHistoryEntry(list, entry, 5),
      ['5'],
      ['5-1', '5'],
    ],
    [
      "an agent text item in the adder's millisecond",
      (list: HistoryItem[]) => prependHistoryItems(list, [item('5', { type: 'text' })]),
      ['5'],
      ['5-1', '5'],
    ],
    [
      'agent images "ms-0", "ms-1" after the adder\'s "ms-1"',
      (list: HistoryItem[]) => prependHistoryItems(list, [item('5-0'), item('5-1')]),
      ['5-1', '5'],
      ['5-0', '5-1-1', '5-1', '5'],
    ],
    [
      'a batch whose own ids collide',
      (list: HistoryItem[]) => prependHistoryItems(list, [item('x'), item('x'), item('x-1')]),
      [],
      ['x', 'x-1', 'x-1-1'],
    ],
  ])('%s get distinct ids', (_, write, before, after) => {
    expect(ids(write(before.map((id) => item(id))))).toEqual(after);
  });

  it('stamps the adder entry with the time and never rewrites stored ids', () => {
    // a stored list may already hold duplicates: they stay as they are
    const stored = [item('7'), item('7')];
    const next = addHistoryEntry(stored, entry, 7);
    expect(next[0]).toEqual({ ...entry, id: '7-1', timestamp: 7 });
    expect(next.slice(1)).toEqual(stored);
  });

  it('keeps 100: the 101st item pushes the oldest out', () => {
    const full = Array.from({ length: HISTORY_ITEM_LIMIT }, (_, index) => item(`old-${index}`));
    const next = addHistoryEntry(full, entry, 9);
    expect(next).toHaveLength(HISTORY_ITEM_LIMIT);
    expect(next[0]!.id).toBe('9');
    expect(next.at(-1)!.id).toBe(`old-${HISTORY_ITEM_LIMIT - 2}`);
  });
});

describe('history views', () => {
  const at = (iso: string) => Date.parse(iso);
  const malformed = [
    { id: 'no-type', content: 'x', timestamp: 1 },
    { id: 'no-content', type: 'image', timestamp: 1 },
    { id: 'bad-time', type: 'image', content: 'x', timestamp: Number.NaN },
  ] as unknown as HistoryItem[];

  it('groups by UTC day, latest day first, list order inside a day, skipping malformed items', () => {
    const list = [
      item('b', { timestamp: at('2026-03-02T00:01:00Z') }),
      item('a2', { timestamp: at('2026-03-01T23:59:00Z') }),
      ...malformed,
      item('a1', { timestamp: at('2026-03-01T08:00:00Z') }),
      item('later', { timestamp: at('2026-03-05T10:00:00Z') }),
    ];
    expect(groupHistoryByDate(list).map(({ day, items }) => [day, ids(items)])).toEqual([
      ['2026-03-05', ['later']],
      ['2026-03-02', ['b']],
      ['2026-03-01', ['a2', 'a1']],
    ]);
  });

  it('selects and counts one type, skipping malformed items', () => {
    const list = [item('t', { type: 'text' }), ...malformed, item('i1'), item('v', { type: 'video' }), item('i2')];
    expect(ids(historyOfType(list, 'image'))).toEqual(['i1', 'i2']);
    expect([countItemsOfType(list, 'text'), countItemsOfType(list, 'audio')]).toEqual([1, 0]);
  });
});
