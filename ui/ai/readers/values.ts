// Small value tests shared by the response readers; none of them throws.

export type JsonObject = Record<string, unknown>;

/** An object that is not an array. */
export const isRecord = (value: unknown): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export const field = (value: unknown, key: string): unknown => (isRecord(value) ? value[key] : undefined);

/** A finite number, or a numeric string's number; anything else is undefined. */
export function toFiniteNumber(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string' || !value.trim()) return undefined;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : undefined;
}

/** The trimmed text when the value is a string that is not blank. */
export const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;

/** A string that looks like embedded JSON ("{…" or "[…"), parsed; undefined when it is not or fails. */
export function parseEmbeddedJson(text: string): unknown {
  if (!text.startsWith('{') && !text.startsWith('[')) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * Memoises a depth-limited search per (object, depth). The result is a pure function of both, so this
 * changes no answer, while a cyclic or heavily shared answer costs each object at most once per depth.
 */
export function memoizeByDepth<R>(search: (value: unknown, depth: number) => R): (value: unknown, depth: number) => R {
  const memo = new Map<object, Map<number, R>>();
  return (value, depth) => {
    if (typeof value !== 'object' || value === null) return search(value, depth);
    let byDepth = memo.get(value);
    if (!byDepth) memo.set(value, (byDepth = new Map()));
    if (byDepth.has(depth)) return byDepth.get(depth)!;
    const result = search(value, depth);
    byDepth.set(depth, result);
    return result;
  };
}
