// Placement of panels that float beside their anchor: pushed inside the window (moved up when the
// room below is short), cut only by a window shorter than themselves. No React here.
import type { CSSProperties } from 'react';

/** Window margin kept on every side. */
const EDGE_MARGIN = 16;
/** Where a panel without an anchor goes (both coordinates). */
const UNANCHORED_POSITION = 96;
/** Content never gets less than this (unscaled) height. */
const MINIMUM_CONTENT_HEIGHT = 96;

export interface FloatingPanelBox {
  left: number;
  top: number;
  shellWidth: number;
  shellHeight: number;
  contentHeight: number;
}

export interface WindowSize {
  width: number;
  height: number;
}

const currentWindow = (): WindowSize =>
  typeof window === 'undefined'
    ? { width: 1280, height: 800 }
    : { width: window.innerWidth, height: window.innerHeight };

export function computeFloatingPanelBox(
  anchor: { x: number; y: number } | null | undefined,
  width: number,
  height: number,
  scale: number,
  gap: number,
  minimumContentHeight: number,
  bottomLimit?: number,
  view: WindowSize = currentWindow(),
): FloatingPanelBox {
  const shellWidth = Math.round(width * scale);
  const left = anchor
    ? Math.max(EDGE_MARGIN, Math.min(anchor.x + gap, view.width - shellWidth - EDGE_MARGIN))
    : UNANCHORED_POSITION;
  const wantedTop = anchor ? Math.max(EDGE_MARGIN, anchor.y) : UNANCHORED_POSITION;
  const floor = Math.max(EDGE_MARGIN, Math.min(bottomLimit ?? view.height - EDGE_MARGIN, view.height - EDGE_MARGIN));
  const wanted = Math.max(Math.round(height * scale), Math.round(minimumContentHeight * scale));
  // a panel that does not fit below its anchor moves up until it does, and never above the top
  // margin; only a window shorter than the panel cuts it, and then the panel scrolls as a whole
  const top = Math.max(EDGE_MARGIN, Math.min(wantedTop, floor - wanted));
  const shellHeight = Math.max(0, Math.min(wanted, floor - top));
  const contentHeight = Math.max(MINIMUM_CONTENT_HEIGHT, Math.floor(shellHeight / scale));
  return { left, top, shellWidth, shellHeight, contentHeight };
}

export interface FloatingPanelInput {
  anchor?: { x: number; y: number } | null;
  width: number;
  height: number;
  scale?: number;
  gap?: number;
  minimumContentHeight?: number;
  bottomLimit?: number;
  borderRadius?: number;
}

export interface FloatingPanelPlacement {
  box: FloatingPanelBox;
  shellStyle: CSSProperties;
  contentStyle: CSSProperties;
}

export function placeFloatingPanel(input: FloatingPanelInput, view?: WindowSize): FloatingPanelPlacement {
  const box = computeFloatingPanelBox(
    input.anchor,
    input.width,
    input.height,
    input.scale ?? 1,
    input.gap ?? 0,
    input.minimumContentHeight ?? 0,
    input.bottomLimit,
    view,
  );
  return {
    box,
    shellStyle: {
      position: 'fixed',
      left: box.left,
      top: box.top,
      width: box.shellWidth,
      height: box.shellHeight,
      maxHeight: box.shellHeight,
      borderRadius: input.borderRadius,
    },
    contentStyle: { width: input.width, height: box.contentHeight },
  };
}
