// Dragging a player's seek bar: the bar keeps the pointer while pressed, and every move seeks.
import { useRef, type PointerEvent } from 'react';
import { seekTimeAtPointer } from './mediaControls';

export type SeekBarPhase = 'down' | 'move' | 'up';

export function useSeekBarPointer(seek: (seconds: number) => void, duration: number, onRelease?: () => void) {
  const pressed = useRef(false);
  return (event: PointerEvent<HTMLInputElement>, phase: SeekBarPhase) => {
    if (phase === 'down') {
      pressed.current = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
    }
    if (!pressed.current) return;
    seek(seekTimeAtPointer(event, duration));
    if (phase === 'up') {
      pressed.current = false;
      event.currentTarget.releasePointerCapture?.(event.pointerId);
      onRelease?.();
    }
  };
}
