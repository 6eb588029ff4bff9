// State with a mirror: the ref always holds the latest value, so timers, window listeners and the
// stable callbacks handed to the cards never read a stale copy.
import { startTransition, useCallback, useEffect, useLayoutEffect, useRef, useState, type SetStateAction } from 'react';
import { clock } from './clock';

export interface MirroredState<T> {
  value: T;
  set: (next: SetStateAction<T>) => void;
  /**
   * Sets the mirror at once and the drawn value once no such change came for `delay` ms (as a
   * transition); a plain `set` meanwhile draws everything at once.
   */
  setQuietly: (next: SetStateAction<T>, delay: number) => void;
  ref: { readonly current: T };
}

export function useMirroredState<T>(initial: T | (() => T)): MirroredState<T> {
  const [value, setValue] = useState(initial);
  const ref = useRef(value);
  const quietTimer = useRef<unknown>(null);
  const cancelQuietDraw = useCallback(() => {
    if (quietTimer.current === null) return;
    clock().clearTimeout(quietTimer.current);
    quietTimer.current = null;
  }, []);
  /** Takes the next value into the mirror; false when it is the value held already. */
  const hold = useCallback(
    (next: SetStateAction<T>) => {
      const resolved = typeof next === 'function' ? (next as (previous: T) => T)(ref.current) : next;
      if (Object.is(resolved, ref.current)) return false;
      cancelQuietDraw();
      ref.current = resolved;
      return true;
    },
    [cancelQuietDraw],
  );
  const set = useCallback(
    (next: SetStateAction<T>) => {
      if (hold(next)) setValue(ref.current);
    },
    [hold],
  );
  const setQuietly = useCallback(
    (next: SetStateAction<T>, delay: number) => {
      if (!hold(next)) return;
      quietTimer.current = clock().setTimeout(() => {
        quietTimer.current = null;
        startTransition(() => setValue(ref.current));
      }, delay);
    },
    [hold],
  );
  useEffect(() => cancelQuietDraw, [cancelQuietDraw]);
  return { value, set, setQuietly, ref };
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
