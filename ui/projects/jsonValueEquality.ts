// Whether two values have the same JSON.stringify text, told from the values themselves: a walk that
// stops at the first difference costs next to nothing, where comparing two large texts first copies
// each of them flat. Whatever the walk cannot be sure of (toJSON, class instances, very deep
// nesting) it leaves to the texts.

/** Deeper than this the walk gives up; JSON.stringify itself refuses cycles. */
const MOST_DEPTH = 64;

type Verdict = 'same' | 'different' | 'unsure';

/** The value as JSON.stringify writes it, for the kinds it writes without a call of its own. */
function plainKind(value: unknown): 'omitted' | 'null' | 'primitive' | 'array' | 'object' | 'unsure' {
  switch (typeof value) {
    case 'undefined':
    case 'function':
    case 'symbol':
      return 'omitted';
    case 'number':
      return Number.isFinite(value) ? 'primitive' : 'null';
    case 'string':
    case 'boolean':
      return 'primitive';
    case 'object': {
      if (value === null) return 'null';
      if (typeof (value as { toJSON?: unknown }).toJSON === 'function') return 'unsure';
      if (Array.isArray(value)) return 'array';
      const prototype: unknown = Object.getPrototypeOf(value);
      return prototype === Object.prototype || prototype === null ? 'object' : 'unsure';
    }
    default:
      return 'unsure';
  }
}

/** Own keys written by JSON.stringify, in its order; null when a toJSON could still leave one out. */
function writtenKeys(value: Record<string, unknown>): string[] | null {
  const keys: string[] = [];
  for (const key of Object.keys(value)) {
    const kind = plainKind(value[key]);
    if (kind === 'unsure') return null;
    if (kind !== 'omitted') keys.push(key);
  }
  return keys;
}

function compare(a: unknown, b: unknown, depth: number, inArray: boolean): Verdict {
  if (a === b) return 'same';
  if (depth > MOST_DEPTH) return 'unsure';
  let kindA = plainKind(a);
  let kindB = plainKind(b);
  if (kindA === 'unsure' || kindB === 'unsure') return 'unsure';
  // an array writes what an object leaves out as null
  if (inArray && kindA === 'omitted') kindA = 'null';
  if (inArray && kindB === 'omitted') kindB = 'null';
  if (kindA !== kindB) return 'different';
  switch (kindA) {
    case 'omitted':
    case 'null':
      return 'same';
    case 'primitive':
      // 0 and -0 are both written 0 and are ===; every other pair of distinct primitives differs
      return 'different';
    case 'array': {
      const [first, second] = [a as unknown[], b as unknown[]];
      if (first.length !== second.length) return 'different';
      let verdict: Verdict = 'same';
      for (let index = 0; index < first.length; index += 1) {
        const each = compare(first[index], second[index], depth + 1, true);
        if (each === 'different') return each;
        if (each === 'unsure') verdict = each;
      }
      return verdict;
    }
    default: {
      const [first, second] = [a as Record<string, unknown>, b as Record<string, unknown>];
      const keys = writtenKeys(first);
      const others = writtenKeys(second);
      if (!keys || !others) return 'unsure';
      if (keys.length !== others.length || keys.some((key, index) => others[index] !== key)) return 'different';
      let verdict: Verdict = 'same';
      for (const key of keys) {
        const each = compare(first[key], second[key], depth + 1, false);
        if (each === 'different') return each;
        if (each === 'unsure') verdict = each;
      }
      return verdict;
    }
  }
}

/** 'same' or 'different' when the values alone tell whether their JSON texts are equal, else 'unsure'. */
export const compareJsonValues = (a: unknown, b: unknown): Verdict => compare(a, b, 0, false);
