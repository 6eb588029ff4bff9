// A text field that commits once when it is left. The draft lives in the field's own component, so a key
// redraws only the field, and the commit reads the element's own value: a blur that comes before the
// last key's redraw (or the parent's) still carries every character typed.
import { useCallback, useLayoutEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';

export interface DraftTextOptions {
  /** Called once per editing: the text held by the field, or null when Escape cancelled it. */
  finish(value: string | null): void;
  /** Starts open with this text (for a field mounted only while it is edited). */
  initial?: string;
  /** A field taken away while open (its card deselected) commits what it holds instead of dropping it. */
  commitOnUnmount?: boolean;
}

export interface DraftTextInputProps {
  value: string;
  ref(element: HTMLInputElement | null): void;
  onChange(event: ChangeEvent<HTMLInputElement>): void;
  onKeyDown(event: KeyboardEvent<HTMLInputElement>): void;
  onBlur(event: { currentTarget: HTMLInputElement }): void;
}

export interface DraftText {
  /** The text being edited, or null when the field is closed. */
  draft: string | null;
  begin(text: string): void;
  inputProps: DraftTextInputProps;
}

export function useDraftText({ finish, initial, commitOnUnmount = false }: DraftTextOptions): DraftText {
  const [draft, setDraft] = useState<string | null>(initial ?? null);
  const open = useRef(initial !== undefined);
  const element = useRef<HTMLInputElement | null>(null);
  const latest = useRef({ finish, commitOnUnmount });
  useLayoutEffect(() => {
    latest.current = { finish, commitOnUnmount };
  });

  const end = useCallback((value: string | null) => {
    if (!open.current) return;
    open.current = false;
    setDraft(null);
    latest.current.finish(value);
  }, []);
  const begin = useCallback((text: string) => {
    open.current = true;
    setDraft(text);
  }, []);

  // the element outlives its removal, so its value is still there when the field goes away
  const ref = useCallback(
    (node: HTMLInputElement | null) => {
      if (node) element.current = node;
      else if (open.current && latest.current.commitOnUnmount && element.current) end(element.current.value);
    },
    [end],
  );

  return {
    draft,
    begin,
    inputProps: {
      value: draft ?? '',
      ref,
      onChange: (event) => setDraft(event.currentTarget.value),
      onKeyDown: (event) => {
        if (event.nativeEvent.isComposing) return;
        if (event.key === 'Enter') end(event.currentTarget.value);
        else if (event.key === 'Escape') {
          event.stopPropagation();
          end(null);
        }
      },
      onBlur: (event) => end(event.currentTarget.value),
    },
  };
}
