// The fullscreen layer of the media workbench, put on the page body: presses, clicks and the wheel
// stay inside it, and it carries the mark that turns the canvas shortcuts off.
import { useEffect, type KeyboardEvent, type ReactNode, type RefObject, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';

/** A platform pinch; only some engines have it (this host has none: a pinch is Ctrl+wheel). */
export interface PinchGesture {
  phase: 'start' | 'change';
  scale: number;
  clientX?: number;
  clientY?: number;
}

export interface MediaWorkbenchPortalProps {
  isOpen: boolean;
  overlayRef: RefObject<HTMLDivElement | null>;
  onKeyDownCapture: (event: KeyboardEvent<HTMLDivElement>) => void;
  onWheel: (event: WheelEvent) => void;
  onPinch?: (gesture: PinchGesture) => void;
  children: ReactNode;
}

const stop = (event: SyntheticEvent) => event.stopPropagation();

export function MediaWorkbenchPortal({
  isOpen,
  overlayRef,
  onKeyDownCapture,
  onWheel,
  onPinch,
  children,
}: MediaWorkbenchPortalProps) {
  // React's wheel listener is passive; the page must never scroll or zoom under the workbench
  useEffect(() => {
    const overlay = overlayRef.current;
    if (!isOpen || !overlay) return;
    const wheel = (event: WheelEvent) => {
      event.preventDefault();
      event.stopPropagation();
      onWheel(event);
    };
    overlay.addEventListener('wheel', wheel, { passive: false });
    overlay.focus();
    const unlisten: (() => void)[] = [() => overlay.removeEventListener('wheel', wheel)];
    if (onPinch && typeof window !== 'undefined' && 'GestureEvent' in window) {
      for (const [name, phase] of [
        ['gesturestart', 'start'],
        ['gesturechange', 'change'],
      ] as const) {
        const listener = (event: Event) => {
          event.preventDefault();
          const gesture = event as Event & { scale?: number; clientX?: number; clientY?: number };
          onPinch({ phase, scale: gesture.scale ?? 1, clientX: gesture.clientX, clientY: gesture.clientY });
        };
        overlay.addEventListener(name, listener);
        unlisten.push(() => overlay.removeEventListener(name, listener));
      }
    }
    return () => unlisten.forEach((remove) => remove());
  }, [isOpen, overlayRef, onWheel, onPinch]);

  if (!isOpen) return null;
  return createPortal(
    <div
      ref={overlayRef}
      tabIndex={-1}
      {...{ [DATA_ATTRIBUTES.mediaWorkbenchRoot]: 'true' }}
      className="fixed inset-0 overflow-hidden outline-none"
      style={{ zIndex: Z_INDEX.mediaWorkbench, background: 'rgba(0, 0, 0, 0.5)', backdropFilter: 'blur(12px)' }}
      onKeyDownCapture={onKeyDownCapture}
      onClick={stop}
      onDoubleClickCapture={stop}
      onMouseDown={stop}
      onPointerDown={stop}
    >
      {children}
    </div>,
    document.body,
  );
}
