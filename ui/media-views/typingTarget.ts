// Whether a key belongs to text the user is typing, so shortcuts leave it alone.

const TYPING_SELECTOR = 'input, textarea, [contenteditable="true"], [data-prompt-bar]';

function isTypingElement(value: unknown): boolean {
  if (typeof Element === 'undefined' || !(value instanceof Element)) return false;
  if (value instanceof HTMLElement && value.isContentEditable) return true;
  // a text card's body and a note before its click are read-only text areas that take the focus:
  // with no caret in them, keys belong to the canvas
  if ((value instanceof HTMLTextAreaElement || value instanceof HTMLInputElement) && (value.readOnly || value.disabled))
    return false;
  return value.closest(TYPING_SELECTOR) !== null;
}

/** The event's target, or else the focused element, is or lies inside a typing element. */
export function isTypingTarget(target: EventTarget | null | undefined): boolean {
  if (isTypingElement(target)) return true;
  return typeof document !== 'undefined' && isTypingElement(document.activeElement);
}
