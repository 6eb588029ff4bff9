// The root's history adder: a result becomes the newest history item of the open project.
import type { HistoryItem } from '../../projects/snapshot';

export const HISTORY_LIMIT = 100;

/** Stamps the millisecond time as id (made unique with "-n") and timestamp, prepends, keeps 100. */
export function addHistoryItem(items: readonly HistoryItem[], entry: HistoryItem, at: number): HistoryItem[] {
  const taken = new Set(items.map((item) => item.id));
  const base = String(at);
  let id = base;
  for (let suffix = 1; taken.has(id); suffix += 1) id = `${base}-${suffix}`;
  return [{ ...entry, id, timestamp: at }, ...items].slice(0, HISTORY_LIMIT);
}
