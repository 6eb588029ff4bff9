// The project's generation history as plain data: one prepend every writer goes through, and the
// selections and groupings the views show. No React here.
import { HISTORY_ITEM_LIMIT, type HistoryItem, type HistoryItemType } from '../../projects/snapshot';

export const HISTORY_ITEM_TYPES: readonly HistoryItemType[] = ['text', 'image', 'video', 'audio'];

/** What a writer hands the root's adder: the root stamps id and time. */
export type HistoryEntry = Omit<HistoryItem, 'id' | 'timestamp'>;

function freeId(wanted: string, taken: ReadonlySet<string>): string {
  if (!taken.has(wanted)) return wanted;
  for (let suffix = 1; ; suffix += 1) {
    const candidate = `${wanted}-${suffix}`;
    if (!taken.has(candidate)) return candidate;
  }
}

/**
 * The list with `items` in front (in their order), keeping the first 100. A writer's id is kept
 * while it is free; a taken one gets "-" and the smallest integer that frees it. Ids already in
 * the list are never rewritten: reveals and agent references hold on to them.
 */
export function prependHistoryItems(list: readonly HistoryItem[], items: readonly HistoryItem[]): HistoryItem[] {
  const taken = new Set(list.map((item) => item.id));
  const fresh = items.map((item) => {
    const id = freeId(String(item.id), taken);
    taken.add(id);
    return id === item.id ? item : { ...item, id };
  });
  return [...fresh, ...list].slice(0, HISTORY_ITEM_LIMIT);
}

/** The root's adder: the millisecond time as id and timestamp. */
export function addHistoryEntry(list: readonly HistoryItem[], entry: HistoryEntry, at: number): HistoryItem[] {
  return prependHistoryItems(list, [{ ...entry, id: String(at), timestamp: at }]);
}

/**
 * Stored items are kept as they are; the views show only those with a string type and content
 * and a time that names a day.
 */
export function isShowableHistoryItem(item: unknown): item is HistoryItem {
  if (!item || typeof item !== 'object') return false;
  const { type, content, timestamp } = item as Record<string, unknown>;
  return (
    typeof type === 'string' &&
    typeof content === 'string' &&
    typeof timestamp === 'number' &&
    !Number.isNaN(new Date(timestamp).getTime())
  );
}

export function historyOfType(items: readonly HistoryItem[], type: string): HistoryItem[] {
  return items.filter((item) => isShowableHistoryItem(item) && item.type === type);
}

export function countItemsOfType(items: readonly HistoryItem[], type: string): number {
  return historyOfType(items, type).length;
}

export interface HistoryDayGroup {
  /** year-month-day of the UTC date */
  day: string;
  items: HistoryItem[];
}

/** Groups by UTC day, latest day first; inside a day the list order stays. */
export function groupHistoryByDate(items: readonly HistoryItem[]): HistoryDayGroup[] {
  const byDay = new Map<string, HistoryItem[]>();
  for (const item of items) {
    if (!isShowableHistoryItem(item)) continue;
    const day = new Date(item.timestamp).toISOString().slice(0, 10);
    const group = byDay.get(day);
    if (group) group.push(item);
    else byDay.set(day, [item]);
  }
  return [...byDay.entries()]
    .sort(([a], [b]) => (a < b ? 1 : a > b ? -1 : 0))
    .map(([day, dayItems]) => ({ day, items: dayItems }));
}
