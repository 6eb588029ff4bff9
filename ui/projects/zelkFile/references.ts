// `zelk-asset://` references: the ids a snapshot names, and rebuilding a JSON value string by string.
import { ZELK_ASSET_PREFIX } from './limits';

const ASSET_ID = /^[A-Za-z0-9._-]{1,128}$/;

export function isValidProjectAssetId(value: unknown): value is string {
  return typeof value === 'string' && ASSET_ID.test(value);
}

export const zelkAssetReference = (id: string) => `${ZELK_ASSET_PREFIX}${id}`;

/** Calls `visit` for every string that is an array element or an object value, at any depth. */
export function forEachSnapshotString(value: unknown, visit: (text: string) => void): void {
  const stack: unknown[] = [value];
  while (stack.length > 0) {
    const current = stack.pop();
    if (typeof current === 'string') visit(current);
    else if (Array.isArray(current)) for (let i = current.length - 1; i >= 0; i -= 1) stack.push(current[i]);
    else if (current !== null && typeof current === 'object') {
      const values = Object.values(current);
      for (let i = values.length - 1; i >= 0; i -= 1) stack.push(values[i]);
    }
  }
}

/** Whether arrays and objects nest deeper than `limit` levels, `value` itself the first; walked without recursion. */
export function nestsDeeperThan(value: unknown, limit: number): boolean {
  const stack: Array<[unknown, number]> = [[value, 1]];
  while (stack.length > 0) {
    const [current, depth] = stack.pop()!;
    if (current === null || typeof current !== 'object') continue;
    if (depth > limit) return true;
    for (const member of Object.values(current)) stack.push([member, depth + 1]);
  }
  return false;
}

/** The ids named by `zelk-asset://` strings (the empty id included); each id once. */
export function collectProjectAssetIds(value: unknown): Set<string> {
  const ids = new Set<string>();
  forEachSnapshotString(value, (text) => {
    if (text.startsWith(ZELK_ASSET_PREFIX)) ids.add(text.slice(ZELK_ASSET_PREFIX.length));
  });
  return ids;
}

/** A copy of a JSON value with each string replaced; keys and their order stay, other values pass. */
export function mapSnapshotStrings(value: unknown, replace: (text: string) => string): unknown {
  if (typeof value === 'string') return replace(value);
  if (Array.isArray(value)) return value.map((item) => mapSnapshotStrings(item, replace));
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      // a plain assignment would turn an own "__proto__" member into the prototype
      Object.defineProperty(out, key, {
        value: mapSnapshotStrings(item, replace),
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
    return out;
  }
  return value;
}

/** Counts the distinct snapshot ids that no listed asset carries. */
export function countMissingAssetIds(snapshot: unknown, listed: ReadonlySet<string>): number {
  let missing = 0;
  for (const id of collectProjectAssetIds(snapshot)) if (!listed.has(id)) missing += 1;
  return missing;
}
