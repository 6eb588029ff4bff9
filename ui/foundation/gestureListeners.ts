// The plumbing every drag shares: listeners installed at the press and removed together, one set
// of events that ends every drag, and moves coalesced to one per animation frame with the last one
// kept for the release.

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

/** How a drag ends: its button let go (the drag commits) or anything else that interrupts it. */
export type GestureEnd = 'release' | 'cancel';

/**
 * The events that end every drag, and how. They are heard on the window in the capture phase, so
 * an element under the pointer that stops an event (a player's button, a panel) cannot keep a
 * drag alive with no button held. A press of another button during a drag cancels it too.
 */
export const GESTURE_END_EVENTS: ReadonlyArray<readonly [type: string, end: GestureEnd]> = [
  ['pointerup', 'release'],
  ['mouseup', 'release'],
  ['pointercancel', 'cancel'],
  ['lostpointercapture', 'cancel'],
  ['contextmenu', 'cancel'],
  ['mousedown', 'cancel'],
  ['dragstart', 'cancel'],
  ['touchend', 'cancel'],
  ['keydown', 'cancel'],
  ['visibilitychange', 'cancel'],
  ['blur', 'cancel'],
];

const END_BY_TYPE = new Map<string, GestureEnd>(GESTURE_END_EVENTS);

/** How this event ends a running drag of `button`, or null when it does not. */
export function gestureEndOf(event: Event, button = 0): GestureEnd | null {
  const end = END_BY_TYPE.get(event.type);
  if (!end) return null;
  // a press of the drag's own button means a release went missing: the press's own handler takes over
  if (event.type === 'mousedown') return (event as MouseEvent).button !== button ? end : null;
  if (event.type === 'keydown') return (event as KeyboardEvent).key === 'Escape' ? end : null;
  if (event.type === 'visibilitychange') return document.visibilityState === 'hidden' ? end : null;
  // an element's blur reaches the window's capture listener too: only the window losing focus counts
  if (event.type === 'blur') return event.target instanceof Node ? null : end;
  return end;
}

/** Hears every event of the end set until the returned stop; `except` leaves some types out. */
export function listenToGestureEnds(handler: (event: Event) => void, except: readonly string[] = []): () => void {
  return listenAll(
    GESTURE_END_EVENTS.filter(([type]) => !except.includes(type)).map(
      ([type]) => [type === 'visibilitychange' ? document : window, type, handler, true] as const,
    ),
  );
}

export interface DragListeners {
  /** Every pointer move over the page while the drag runs. */
  move(event: MouseEvent): void;
  /** Called once, with the event that ended the drag; the listeners are gone by then. */
  end(how: GestureEnd, event: Event): void;
  /** The button that drags (default the primary one); a press of any other ends the drag. */
  button?: number;
}

/** Listens until the drag ends; the returned stop removes everything without calling `end`. */
export function listenUntilGestureEnds({ move, end, button = 0 }: DragListeners): () => void {
  const stopMoves = listenAll([[window, 'mousemove', (event) => move(event as MouseEvent), true]]);
  const stopEnds = listenToGestureEnds((event) => {
    const how = gestureEndOf(event, button);
    if (how === null) return;
    stop();
    end(how, event);
  });
  const stop = () => {
    stopMoves();
    stopEnds();
  };
  return stop;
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
