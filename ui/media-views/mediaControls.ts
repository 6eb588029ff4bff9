// Pieces shared by the audio and video players.
import type { SyntheticEvent } from 'react';

const stop = (event: SyntheticEvent) => event.stopPropagation();

/** Handlers that keep mouse, pointer, click, double-click and wheel events away from the canvas. */
export const STOP_CANVAS_EVENTS = {
  onMouseDown: stop,
  onMouseUp: stop,
  onPointerDown: stop,
  onPointerUp: stop,
  onClick: stop,
  onDoubleClick: stop,
  onWheel: stop,
} as const;

/** The seek target of a pointer over a horizontal bar: its fraction of the bar times the duration. */
export function seekTimeAtPointer(event: { clientX: number; currentTarget: Element }, duration: number): number {
  const box = event.currentTarget.getBoundingClientRect();
  if (!(box.width > 0) || !(duration > 0)) return 0;
  const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  return fraction * duration;
}

export const clampTime = (seconds: number, duration: number): number =>
  Math.min(Math.max(0, Number.isFinite(seconds) ? seconds : 0), Math.max(0, duration));

export const percentOf = (value: number, total: number): string =>
  `${total > 0 ? Math.min(100, Math.max(0, (value / total) * 100)) : 0}%`;

/**
 * The same, but the press goes on to the card: the big play button covers the middle of a card, and
 * the card still needs that press for its selection and its double click (the workbench). A card
 * consumes a press on a button, so pressing play neither selects nor drags it.
 */
export const STOP_CANVAS_EVENTS_BUT_PRESS = {
  onMouseUp: stop,
  onPointerUp: stop,
  onClick: stop,
  onDoubleClick: stop,
  onWheel: stop,
} as const;
