// State with a mirror: the ref always holds the latest value, so timers, window listeners and the
// stable callbacks handed to the cards never read a stale copy.
import { useCallback, useLayoutEffect, useRef, useState, type SetStateAction } from 'react';

export interface MirroredState<T> {
  value: T;
  set: (next: SetStateAction<T>) => void;
  ref: { readonly current: T };
}

export function useMirroredState<T>(initial: T | (() => T)): MirroredState<T> {
  const [value, setValue] = useState(initial);
  const ref = useRef(value);
  const set = useCallback((next: SetStateAction<T>) => {
    const resolved = typeof next === 'function' ? (next as (previous: T) => T)(ref.current) : next;
    if (Object.is(resolved, ref.current)) return;
    ref.current = resolved;
    setValue(resolved);
  }, []);
  return { value, set, ref };
}

/** A ref that follows the latest rendered value (for callbacks that must stay the same function). */
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef(value);
  useLayoutEffect(() => {
    ref.current = value;
  });
  return ref;
}

/** Runs on the next animation frame where there is one, else on the next turn. */
export function onNextFrame(run: () => void, setTimer: (run: () => void) => unknown): () => void {
  if (typeof requestAnimationFrame === 'function') {
    const handle = requestAnimationFrame(run);
    return () => cancelAnimationFrame(handle);
  }
  let cancelled = false;
  setTimer(() => {
    if (!cancelled) run();
  });
  return () => {
    cancelled = true;
  };
}
