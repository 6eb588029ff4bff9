// Escape closes the dialog on top: every open dismissible dialog registers here, and one key press
// closes only the one opened last. What was opened behind a blocking dialog waits until it is gone.
import { useEffect, useRef } from 'react';
import { blockingDialogDepth } from './blockingDialog';

type Dismiss = () => void;
interface Entry {
  dismiss: { current: Dismiss };
  /** The blocking dialogs that were up when it opened. */
  depth: number;
}

const open: Entry[] = [];
let listening = false;

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.isComposing || event.defaultPrevented) return;
  const top = open.at(-1);
  if (!top || top.depth < blockingDialogDepth()) return;
  event.preventDefault();
  event.stopPropagation();
  top.dismiss.current();
}

function register(dismiss: { current: Dismiss }): () => void {
  const entry = { dismiss, depth: blockingDialogDepth() };
  open.push(entry);
  if (!listening && typeof window !== 'undefined') {
    window.addEventListener('keydown', onKeyDown);
    listening = true;
  }
  return () => {
    const index = open.indexOf(entry);
    if (index >= 0) open.splice(index, 1);
    if (open.length === 0 && listening) {
      window.removeEventListener('keydown', onKeyDown);
      listening = false;
    }
  };
}

/** While `enabled`, Escape calls `onDismiss` unless a dialog opened later is still open. */
export function useDismissOnEscape(onDismiss: Dismiss | undefined, enabled = true): void {
  const latest = useRef<Dismiss>(() => undefined);
  useEffect(() => {
    latest.current = onDismiss ?? (() => undefined);
  });
  const active = enabled && !!onDismiss;
  useEffect(() => (active ? register(latest) : undefined), [active]);
}
