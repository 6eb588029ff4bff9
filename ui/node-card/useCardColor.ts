// The card colour: card-local, never written to the node, back to the theme's default whenever the
// theme changes.
import { useState } from 'react';
import { defaultCardColor } from './cardModel';
import type { CanvasTheme } from './nodeCardProps';

export function useCardColor(theme: CanvasTheme): [string, (color: string) => void] {
  const [state, setState] = useState(() => ({ theme, color: defaultCardColor(theme) }));
  if (state.theme !== theme) {
    const reset = { theme, color: defaultCardColor(theme) };
    setState(reset);
    return [reset.color, (color) => setState({ theme, color })];
  }
  return [state.color, (color) => setState({ theme, color })];
}
