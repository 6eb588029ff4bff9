// The bar's hidden mirror of the plain prompt text, the expanded flag and the floating position.
// The mirror keeps the text in a plain text area (overflow and scroll are measured there) while the
// editor holds chips.
import { useCallback, useLayoutEffect, useRef, useState } from 'react';

export interface BarPosition {
  x: number;
  y: number;
}

export interface PromptTextAreaOptions {
  nodeId: string;
  promptText: string;
  compactHeight: number;
  expandedHeight: number;
}

/** Text taller than the box by more than this counts as overflowing (sub-pixel rounding). */
const OVERFLOW_TOLERANCE = 2;

export function usePromptTextArea({ nodeId, promptText, compactHeight, expandedHeight }: PromptTextAreaOptions) {
  const [barPos, setBarPosState] = useState<BarPosition | null>(null);
  const barPosRef = useRef<BarPosition | null>(null);
  const lockBarPositionRef = useRef(false);
  const draggingBarHiddenRef = useRef(false);
  const promptRef = useRef<HTMLTextAreaElement | null>(null);
  const promptTouchYRef = useRef<number | null>(null);
  const [isPromptExpanded, setIsPromptExpanded] = useState(false);
  const [isPromptOverflowing, setIsPromptOverflowing] = useState(false);

  const setBarPos = useCallback((next: BarPosition | null) => {
    barPosRef.current = next;
    setBarPosState(next);
  }, []);

  const syncPromptMirrorScroll = useCallback(() => {
    const area = promptRef.current;
    const mirror = area?.nextElementSibling;
    if (area && mirror instanceof HTMLPreElement) mirror.scrollTop = area.scrollTop;
  }, []);

  const syncPromptOverflowMode = useCallback(() => {
    const area = promptRef.current;
    if (!area) return;
    const overflowing = area.scrollHeight > compactHeight + OVERFLOW_TOLERANCE;
    setIsPromptOverflowing(overflowing);
    if (!overflowing) area.scrollTop = 0;
    syncPromptMirrorScroll();
  }, [compactHeight, syncPromptMirrorScroll]);

  useLayoutEffect(() => {
    const area = promptRef.current;
    if (area && area.value !== promptText) {
      area.value = promptText;
      area.dispatchEvent(new Event('input', { bubbles: true }));
    }
    const frame = requestAnimationFrame(syncPromptOverflowMode);
    return () => cancelAnimationFrame(frame);
  }, [nodeId, promptText, syncPromptOverflowMode]);

  /** Scrolls the mirror by `delta` within its range; false when there is nothing to scroll. */
  const scrollPromptTextAreaBy = useCallback(
    (delta: number): boolean => {
      const area = promptRef.current;
      if (!area) return false;
      const range = area.scrollHeight - area.clientHeight;
      if (range <= 1) return false;
      const before = area.scrollTop;
      area.scrollTop = Math.min(range, Math.max(0, before + delta));
      syncPromptMirrorScroll();
      return area.scrollTop !== before;
    },
    [syncPromptMirrorScroll],
  );

  /** The editor's plain text, written straight into the mirror. */
  const writeMirror = useCallback((text: string) => {
    if (promptRef.current) promptRef.current.value = text;
  }, []);

  /** A floating bar keeps its place while the node under it changes size. */
  const lockFloatingBar = useCallback(() => {
    if (barPosRef.current) lockBarPositionRef.current = true;
  }, []);

  return {
    barPos,
    writeMirror,
    lockFloatingBar,
    setBarPos,
    barPosRef,
    lockBarPositionRef,
    draggingBarHiddenRef,
    promptRef,
    promptTouchYRef,
    isPromptExpanded,
    setIsPromptExpanded,
    isPromptOverflowing,
    promptTextAreaHeight: isPromptExpanded ? expandedHeight : compactHeight,
    syncPromptMirrorScroll,
    syncPromptOverflowMode,
    scrollPromptTextAreaBy,
  };
}

export type PromptTextArea = ReturnType<typeof usePromptTextArea>;
