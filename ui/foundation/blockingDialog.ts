// Dialogs that block the rest of the page while they are up: everything outside the one on top is
// made inert (no focus, no pointer, out of the accessibility tree), Tab and Shift+Tab cycle through
// the dialog's own controls, and focus goes back where it was once the dialog closes. Key handlers
// of the layers behind ask `isBlockingDialogOpen` before they act on a key.
import { useEffect, type RefObject } from 'react';
import { DATA_ATTRIBUTES } from './testIds';

const stack: HTMLElement[] = [];
/** How many open dialogs hold each element inert; only elements this module made inert are counted. */
const inertHolds = new Map<Element, number>();

/**
 * Live regions stay readable above a dialog: a refused password is announced by the toast. A
 * dialog's own dimmed layer beside it stays live too: a click on it closes the dialog.
 */
const STAYS_LIVE = `[aria-live], [role="status"], [role="alert"], [${DATA_ATTRIBUTES.dialogBackdrop}]`;

const TABBABLE =
  'a[href], area[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), iframe, audio[controls], video[controls], [contenteditable="true"], [tabindex]';

/**
 * Where the last focus move came from: a dialog's field takes the focus as the dialog is drawn,
 * before the dialog is held, and the focus then goes back to what had it before that move.
 */
let lastFocusMove: { to: EventTarget | null; from: EventTarget | null } = { to: null, from: null };
if (typeof document !== 'undefined') {
  document.addEventListener(
    'focusin',
    (event) => void (lastFocusMove = { to: event.target, from: event.relatedTarget }),
    true,
  );
}

export function isBlockingDialogOpen(): boolean {
  return stack.length > 0;
}

/** How many blocking dialogs are up; a layer opened at a lower depth lies behind the one on top. */
export function blockingDialogDepth(): number {
  return stack.length;
}

/** Whether a key or focus aimed at `element` belongs to a layer behind the dialog on top. */
export function isBehindBlockingDialog(element: Element | null): boolean {
  const top = stack.at(-1);
  return !!top && !(element && top.contains(element));
}

function isShown(element: HTMLElement): boolean {
  // jsdom lays nothing out, so only hidden styles and attributes count there
  if (element.closest('[hidden], [inert]') !== null) return false;
  const style = element.ownerDocument.defaultView?.getComputedStyle(element);
  return !style || (style.display !== 'none' && style.visibility !== 'hidden');
}

/** The dialog's controls in Tab order (positive tab indexes first, as the browser orders them). */
export function tabbablesIn(root: HTMLElement): HTMLElement[] {
  const found = [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && isShown(element),
  );
  const positive = found.filter((element) => element.tabIndex > 0).sort((a, b) => a.tabIndex - b.tabIndex);
  return [...positive, ...found.filter((element) => element.tabIndex === 0)];
}

function holdInert(element: Element): void {
  const held = inertHolds.get(element);
  if (held !== undefined) {
    inertHolds.set(element, held + 1);
    return;
  }
  // inert already set by someone else stays theirs
  if (element.hasAttribute('inert')) return;
  element.setAttribute('inert', '');
  inertHolds.set(element, 1);
}

function releaseInert(element: Element): void {
  const held = inertHolds.get(element);
  if (held === undefined) return;
  if (held > 1) {
    inertHolds.set(element, held - 1);
    return;
  }
  inertHolds.delete(element);
  element.removeAttribute('inert');
}

/** Every element beside the path from the dialog up to the body. */
function outsideOf(root: HTMLElement): Element[] {
  const outside: Element[] = [];
  for (let node: Element = root; node.parentElement && node !== node.ownerDocument.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling !== node && !sibling.matches(STAYS_LIVE) && !['SCRIPT', 'STYLE'].includes(sibling.tagName)) {
        outside.push(sibling);
      }
    }
  }
  return outside;
}

function onKeyDown(event: KeyboardEvent) {
  const top = stack.at(-1);
  if (!top || event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
  const controls = tabbablesIn(top);
  const active = top.ownerDocument.activeElement;
  const index = active instanceof HTMLElement ? controls.indexOf(active) : -1;
  const last = controls.length - 1;
  // inside the dialog the browser moves on by itself; only the ends and a focus outside are ours
  const wraps = event.shiftKey ? index <= 0 : index === -1 || index === last;
  if (!wraps) return;
  event.preventDefault();
  const next = controls.length === 0 ? top : controls[event.shiftKey ? last : 0];
  next.focus();
}

function focusInside(root: HTMLElement): void {
  const active = root.ownerDocument.activeElement;
  if (active && root.contains(active)) return;
  const first = root.querySelector<HTMLElement>('[data-autofocus]') ?? tabbablesIn(root)[0];
  if (first) first.focus();
  else {
    if (!root.hasAttribute('tabindex')) root.tabIndex = -1;
    root.focus();
  }
}

/**
 * Makes `root` the blocking dialog on top until the returned release is called: the rest of the page
 * turns inert, focus moves into the dialog (unless it is there already) and Tab stays inside it.
 */
export function holdBlockingDialog(root: HTMLElement): () => void {
  const document = root.ownerDocument;
  const active = document.activeElement;
  const before = active && root.contains(active) && lastFocusMove.to === active ? lastFocusMove.from : active;
  const outside = outsideOf(root);
  outside.forEach(holdInert);
  stack.push(root);
  if (stack.length === 1) document.addEventListener('keydown', onKeyDown, true);
  focusInside(root);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const wasOnTop = stack.at(-1) === root;
    stack.splice(stack.indexOf(root), 1);
    if (stack.length === 0) document.removeEventListener('keydown', onKeyDown, true);
    outside.forEach(releaseInert);
    const now = document.activeElement;
    const focusLeftWithDialog = !now || now === document.body || root.contains(now) || !now.isConnected;
    if (!wasOnTop || !focusLeftWithDialog) return;
    if (before instanceof HTMLElement && before.isConnected && before.closest('[inert]') === null) before.focus();
    else {
      const under = stack.at(-1);
      if (under) focusInside(under);
    }
  };
}

/** Holds the element behind `ref` as a blocking dialog while the component is mounted and `enabled`. */
export function useBlockingDialog(ref: RefObject<HTMLElement | null>, enabled = true): void {
  useEffect(() => {
    const root = ref.current;
    return enabled && root ? holdBlockingDialog(root) : undefined;
  }, [ref, enabled]);
}
