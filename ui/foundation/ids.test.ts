import { afterEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from './clock';
import { randomBase36, setRandomSource, timestampId } from './ids';

describe('ids', () => {
  afterEach(() => {
    setRandomSource(null);
    setClock(null);
  });

  it.each([
    ['a short fraction', () => 0.5],
    ['zero', () => 0],
    ['one', () => 1],
    ['NaN', () => Number.NaN],
  ])('randomBase36 keeps its length with %s', (_name, source) => {
    setRandomSource(source);
    for (const length of [4, 7, 9, 12]) {
      const id = randomBase36(length);
      expect(id).toHaveLength(length);
      expect(id).toMatch(/^[0-9a-z]+$/);
    }
  });

  it('timestampId joins prefix, clock time and suffix', () => {
    setClock(createManualClock(1765800000000));
    expect(timestampId('asset_', 4)).toMatch(/^asset_1765800000000_[0-9a-z]{4}$/);
  });

  it('manual clock fires timers in order while advancing', () => {
    const manual = createManualClock(0);
    const fired: string[] = [];
    manual.setTimeout(() => fired.push('b'), 20);
    manual.setTimeout(() => fired.push('a'), 10);
    const every = manual.setInterval(() => fired.push('tick'), 15);
    manual.advance(31);
    manual.clearInterval(every);
    manual.advance(100);
    expect(fired).toEqual(['a', 'tick', 'b', 'tick']);
  });
});
