// The bar's expanded flag and its floating position. Nothing here follows the prompt text: the
// editor holds it, and work on every key would hold up typing.
import { useCallback, useRef, useState } from 'react';

export interface BarPosition {
  x: number;
  y: number;
}

export interface PromptTextAreaOptions {
  compactHeight: number;
  expandedHeight: number;
}

export function usePromptTextArea({ compactHeight, expandedHeight }: PromptTextAreaOptions) {
  const [barPos, setBarPosState] = useState<BarPosition | null>(null);
  const barPosRef = useRef<BarPosition | null>(null);
  const lockBarPositionRef = useRef(false);
  const [isPromptExpanded, setIsPromptExpanded] = useState(false);

  const setBarPos = useCallback((next: BarPosition | null) => {
    barPosRef.current = next;
    setBarPosState(next);
  }, []);

  /** A floating bar keeps its place while the node under it changes size. */
  const lockFloatingBar = useCallback(() => {
    if (barPosRef.current) lockBarPositionRef.current = true;
  }, []);

  return {
    barPos,
    lockFloatingBar,
    setBarPos,
    lockBarPositionRef,
    isPromptExpanded,
    setIsPromptExpanded,
    promptTextAreaHeight: isPromptExpanded ? expandedHeight : compactHeight,
  };
}
