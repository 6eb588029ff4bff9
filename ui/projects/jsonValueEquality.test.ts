import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { compareJsonValues } from './jsonValueEquality';

const sameText = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** A copy that keeps what JSON leaves out (undefined, -0, NaN), so the pair is often equal. */
function copyOf(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(copyOf);
  if (typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([key, each]) => [key, copyOf(each)]));
  }
  return value;
}

const value = fc.oneof(
  fc.anything({ withNullPrototype: true, withBoxedValues: true, withDate: true, withSparseArray: true }),
  fc.jsonValue(),
);

describe('compareJsonValues', () => {
  it('never contradicts the texts of JSON.stringify', () => {
    fc.assert(
      fc.property(value, value, fc.boolean(), (a, b, copy) => {
        const other = copy ? copyOf(a) : b;
        const verdict = compareJsonValues(a, other);
        if (verdict !== 'unsure') expect(verdict === 'same').toBe(sameText(a, other));
      }),
      { numRuns: 2_000 },
    );
  });

  it.each<[string, unknown, unknown, 'same' | 'different' | 'unsure']>([
    ['-0 and 0', { x: -0 }, { x: 0 }, 'same'],
    ['NaN, Infinity and null', [NaN, Infinity], [null, null], 'same'],
    ['a member left undefined and a missing one', { a: 1, b: undefined }, { a: 1 }, 'same'],
    ['undefined and a function in an array, and nulls', [undefined, () => 1], [null, null], 'same'],
    ['the same members in another order', { a: 1, b: 2 }, { b: 2, a: 1 }, 'different'],
    ['a number and its text', { a: 1 }, { a: '1' }, 'different'],
    ['one record changed among many', [{ id: 'a' }, { id: 'b' }], [{ id: 'a' }, { id: 'c' }], 'different'],
    ['a toJSON that may leave its member out', { a: { toJSON: () => undefined } }, {}, 'unsure'],
    ['dates', { at: new Date(0) }, { at: new Date(0) }, 'unsure'],
    ['a difference after an unsure element', [new Date(0), 1], [new Date(0), 2], 'different'],
  ])('tells %s', (_, a, b, verdict) => {
    expect(compareJsonValues(a, b)).toBe(verdict);
    if (verdict !== 'unsure') expect(verdict === 'same').toBe(sameText(a, b));
  });
});
