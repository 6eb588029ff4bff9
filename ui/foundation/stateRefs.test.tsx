import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from './clock';
import { useMirroredState } from './stateRefs';

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  clock = createManualClock(0);
  setClock(clock);
});
afterEach(() => setClock(null));

const QUIET = 100;

describe('a mirrored state set quietly', () => {
  it('holds the value at once and draws it once no quiet change came for the delay', () => {
    const { result } = renderHook(() => useMirroredState('a'));
    act(() => result.current.setQuietly('ab', QUIET));
    expect(result.current.ref.current).toBe('ab');
    act(() => clock.advance(QUIET - 1));
    act(() => result.current.setQuietly((text) => `${text}c`, QUIET));
    act(() => clock.advance(QUIET - 1));
    expect([result.current.ref.current, result.current.value]).toEqual(['abc', 'a']);
    act(() => clock.advance(1));
    expect(result.current.value).toBe('abc');
  });

  it.each([
    ['a plain set built on the held value', (text: string) => `${text}!`, 'ab!'],
    ['a plain set replacing it (a project switch)', () => 'other', 'other'],
  ])('is drawn at once by %s, and the quiet draw brings back nothing older', (_, next, drawn) => {
    const { result } = renderHook(() => useMirroredState('a'));
    act(() => result.current.setQuietly('ab', QUIET));
    act(() => result.current.set(next));
    expect([result.current.ref.current, result.current.value]).toEqual([drawn, drawn]);
    act(() => clock.advance(QUIET));
    expect([result.current.ref.current, result.current.value]).toEqual([drawn, drawn]);
  });
});
