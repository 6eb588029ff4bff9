// Keys typed before a press that the page has not handled yet. The desktop window's web view hands
// the page one key at a time but a click at once, so on a busy machine a click on Generate can
// arrive while keys typed before it still wait. The window counts the key presses it hands to the
// web view; a submit waits until the page has handled as many as the window had counted.
//
// The two counts differ by keys only one side sees: typed by automation, which the window does not
// count, or before the page loaded. That difference is measured whenever typing pauses; a key still
// on its way then only makes it look smaller, so the largest measure is kept, and a wait that ends
// with no key coming sets it anew.
import { invoke, isDesktopShell } from '../shell';
import { clock, now } from './clock';

export const KEY_PRESSES_SEEN_COMMAND = 'key_presses_seen';
/** Between looks at the count while keys still come in. */
const POLL_MS = 16;
/** With no key handled for this long the rest never comes (the window kept them): the wait ends. */
const STALL_MS = 3_000;
/** After the last key the difference of the counts is measured again. */
const MEASURE_AFTER_MS = 250;

let handled = 0;
/** Keys the page handled minus presses the window counted, with no key on its way. */
let difference: number | null = null;
let installedOn: Window | null = null;
let measureTimer: unknown = null;

async function windowKeyPresses(): Promise<number | null> {
  if (!isDesktopShell()) return null;
  try {
    const seen = Number(await invoke<number>(KEY_PRESSES_SEEN_COMMAND));
    return Number.isFinite(seen) ? seen : null;
  } catch {
    return null;
  }
}

/** The window's count; measures the difference when no key was handled while it was asked. */
async function askWindow(): Promise<{ seen: number; quiet: boolean } | null> {
  const before = handled;
  const seen = await windowKeyPresses();
  if (seen === null) return null;
  const quiet = handled === before;
  if (quiet) difference = Math.max(difference ?? -Infinity, handled - seen);
  return { seen, quiet };
}

function measureLater(): void {
  if (measureTimer !== null) clock().clearTimeout(measureTimer);
  measureTimer = clock().setTimeout(() => {
    measureTimer = null;
    void askWindow().then((answer) => {
      if (answer && !answer.quiet) measureLater();
    });
  }, MEASURE_AFTER_MS);
}

const countKey = () => {
  handled += 1;
  if (installedOn && isDesktopShell()) measureLater();
};

/** Starts counting the key presses the page handles; once, before anything else listens. */
export function countHandledKeys(target: Window = window): void {
  if (installedOn === target) return;
  installedOn?.removeEventListener('keydown', countKey, true);
  installedOn = target;
  target.addEventListener('keydown', countKey, true);
  if (isDesktopShell()) measureLater();
}

const pause = (ms: number) => new Promise<void>((resolve) => clock().setTimeout(resolve, ms));

/** Resolves once the page has handled every key pressed before this call (at once outside the window). */
export async function keysTypedSoFarHandled(): Promise<void> {
  const answer = await askWindow();
  if (!answer || difference === null) return;
  const target = answer.seen + difference;
  let last = handled;
  let lastProgress = now();
  while (handled < target) {
    if (handled !== last) {
      last = handled;
      lastProgress = now();
    } else if (now() - lastProgress >= STALL_MS) {
      // the window kept some keys (an input method took them): nothing is on its way now
      difference = handled - answer.seen;
      return;
    }
    await pause(POLL_MS);
  }
}

export function resetHandledKeysForTests(): void {
  installedOn?.removeEventListener('keydown', countKey, true);
  if (measureTimer !== null) clock().clearTimeout(measureTimer);
  installedOn = null;
  measureTimer = null;
  handled = 0;
  difference = null;
}
