// Escape closes the dialog on top: every open dismissible dialog registers here, and one key press
// closes only the one opened last.
import { useEffect, useRef } from 'react';

type Dismiss = () => void;

const open: Array<{ current: Dismiss }> = [];
let listening = false;

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.isComposing || event.defaultPrevented) return;
  const top = open.at(-1);
  if (!top) return;
  event.preventDefault();
  event.stopPropagation();
  top.current();
}

function register(entry: { current: Dismiss }): () => void {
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
