// The plumbing every drag shares: listeners installed at the press and removed together, and
// moves coalesced to one per animation frame with the last one kept for the release.

type Binding = readonly [target: EventTarget, type: string, handler: (event: Event) => void, capture?: boolean];

/** Adds every listener now; the returned stop removes them all (calling it twice is harmless). */
export function listenAll(bindings: readonly Binding[]): () => void {
  for (const [target, type, handler, capture] of bindings) target.addEventListener(type, handler, capture);
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    for (const [target, type, handler, capture] of bindings) target.removeEventListener(type, handler, capture);
  };
}

export interface FrameThrottle<T> {
  schedule(value: T): void;
  /** Runs a pending value now (the release must not lose the last move). */
  flush(): void;
  cancel(): void;
}

export function frameThrottle<T>(run: (value: T) => void): FrameThrottle<T> {
  let pending: { value: T } | null = null;
  let handle: number | null = null;
  const fire = () => {
    handle = null;
    const next = pending;
    pending = null;
    if (next) run(next.value);
  };
  return {
    schedule(value) {
      pending = { value };
      if (handle === null) handle = requestAnimationFrame(fire);
    },
    flush() {
      if (handle !== null) cancelAnimationFrame(handle);
      fire();
    },
    cancel() {
      if (handle !== null) cancelAnimationFrame(handle);
      handle = null;
      pending = null;
    },
  };
}
