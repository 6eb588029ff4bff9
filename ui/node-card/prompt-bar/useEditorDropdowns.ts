// One open popover per card: opening one closes the others, each keeps the side it first opened
// to while it stays open, follows its button through scrolls and resizes (once per frame at most),
// and a press outside every popover closes it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import { watchMovesAbove } from './watchMoves';
import {
  placePopover,
  samePlacement,
  type PopoverDirection,
  type PopoverPlacement,
  type PopoverSize,
} from './placePopover';

export type DropdownName = 'model' | 'preset' | 'color' | 'size' | 'audio';
export type AudioDropdownKind = 'voice' | 'transform' | 'style' | 'negativeStyle';

/** Marks popovers and their buttons: presses inside them never close a popover. */
export const DROPDOWN_ATTRIBUTE = 'data-dropdown';

export interface OpenDropdown {
  name: DropdownName;
  audioKind?: AudioDropdownKind;
  placement: PopoverPlacement;
}

interface Anchor {
  element: HTMLElement;
  size: PopoverSize;
}

const windowSize = () => ({ width: window.innerWidth, height: window.innerHeight });

export function useEditorDropdowns(isSelected: boolean) {
  const [open, setOpen] = useState<OpenDropdown | null>(null);
  const openRef = useRef<OpenDropdown | null>(null);
  const anchor = useRef<Anchor | null>(null);
  const directions = useRef(new Map<DropdownName, PopoverDirection>());

  const commit = useCallback((next: OpenDropdown | null) => {
    openRef.current = next;
    setOpen(next);
  }, []);

  const closeEditorDropdowns = useCallback(
    (except?: DropdownName) => {
      const current = openRef.current;
      if (!current || current.name === except) return;
      directions.current.delete(current.name);
      anchor.current = null;
      commit(null);
    },
    [commit],
  );

  const openDropdown = useCallback(
    (name: DropdownName, element: HTMLElement, size: PopoverSize, audioKind?: AudioDropdownKind) => {
      closeEditorDropdowns(name);
      const placed = placePopover(
        element.getBoundingClientRect(),
        size.width,
        size.height,
        size.alignment,
        undefined,
        windowSize(),
      );
      directions.current.set(name, placed.direction);
      anchor.current = { element, size };
      commit({ name, audioKind, placement: placed.placement });
    },
    [closeEditorDropdowns, commit],
  );

  const toggleDropdown = useCallback(
    (name: DropdownName, element: HTMLElement, size: PopoverSize, audioKind?: AudioDropdownKind) => {
      const current = openRef.current;
      if (current?.name === name && current.audioKind === audioKind) closeEditorDropdowns();
      else openDropdown(name, element, size, audioKind);
    },
    [closeEditorDropdowns, openDropdown],
  );

  const isOpen = open !== null;
  // another list opened from another button is watched from its own place
  const openKey = open ? `${open.name}:${open.audioKind ?? ''}` : null;
  useDismissOnEscape(() => closeEditorDropdowns(), isSelected && isOpen);
  useEffect(() => {
    if (!isSelected || !isOpen) return;
    let frame = 0;
    const place = () => {
      frame = 0;
      const current = openRef.current;
      const target = anchor.current;
      if (!current || !target?.element.isConnected) return;
      const { placement } = placePopover(
        target.element.getBoundingClientRect(),
        target.size.width,
        target.size.height,
        target.size.alignment,
        directions.current.get(current.name),
        windowSize(),
      );
      if (!samePlacement(current.placement, placement)) commit({ ...current, placement });
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(place);
    };
    const onPress = (event: MouseEvent) => {
      const target = event.target;
      if (target instanceof Element && target.closest(`[${DROPDOWN_ATTRIBUTE}]`)) return;
      closeEditorDropdowns();
    };
    window.addEventListener('resize', schedule);
    // the list follows its button when the view or the bar moves it
    const target = anchor.current?.element;
    const stopWatching = target ? watchMovesAbove(target, schedule) : () => undefined;
    // capture sees presses that the bar keeps to itself
    document.addEventListener('mousedown', onPress, true);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      window.removeEventListener('resize', schedule);
      stopWatching();
      document.removeEventListener('mousedown', onPress, true);
    };
  }, [isSelected, isOpen, openKey, closeEditorDropdowns, commit]);

  // A card that is no longer selected shows no bar, so nothing of it stays open.
  useEffect(() => {
    if (!isSelected) closeEditorDropdowns();
  }, [isSelected, closeEditorDropdowns]);

  return { open, openDropdown, toggleDropdown, closeEditorDropdowns };
}

export type EditorDropdowns = ReturnType<typeof useEditorDropdowns>;
