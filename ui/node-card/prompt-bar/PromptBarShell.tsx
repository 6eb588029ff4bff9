// The prompt bar's frame: inline under its node at screen size, or floating on the page body.
import { useCallback, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { DATA_ATTRIBUTES, TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { INVERSE_ZOOM } from '../inverseZoom';
import type { CanvasTheme } from '../nodeCardProps';
import './promptBar.css';
import { NO_SHIFT, promptBarShift, sameShift, type BarShift, type ScreenBox } from './barPlacement';
import type { BarPosition } from './usePromptTextArea';
import { watchMovesAbove } from './watchMoves';

export interface PromptBarShellProps {
  isVisible: boolean;
  position: BarPosition | null;
  inline?: boolean;
  /** Distance below the node's centre in world units; a screen-sized gap is added to it. */
  offsetTop?: number;
  canvasTheme: CanvasTheme;
  width: number;
  borderRadius: number;
  fontSize: number;
  onMouseDown: (event: MouseEvent<HTMLDivElement>) => void;
  children: ReactNode;
}

/** A floating bar's top stays this far inside the window. */
const FLOATING_MARGIN = 16;
const FLOATING_BOTTOM_ROOM = 96;
/** Gap between the node and an inline bar, in screen pixels. */
const INLINE_GAP = 6;

export function floatingBarTop(top: number, windowHeight: number): number {
  return Math.min(Math.max(FLOATING_MARGIN, windowHeight - FLOATING_BOTTOM_ROOM), Math.max(FLOATING_MARGIN, top));
}

const boxOf = (element: Element): ScreenBox => {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
};

/** The card with its header (name and action bar) above it: a bar flipped above the card goes above both. */
function withHeader(node: Element): ScreenBox {
  const card = boxOf(node);
  const headerElement = node.querySelector(`[${DATA_ATTRIBUTES.cardHeader}]`);
  const header = headerElement && boxOf(headerElement);
  const top = header && header.height > 0 ? Math.min(card.top, header.top) : card.top;
  return { ...card, top, height: card.top + card.height - top };
}

const testId = (id: string) => `[data-testid="${id}"]`;

/** The chrome drawn over the canvas: the rail, the header's row, the account bar, the canvas controls. */
function chromeOverCanvas(): Element[] {
  const pieces = [
    document.querySelector(testId('toolbar-rail')),
    document.querySelector(testId(TEST_IDS.accountBar)),
    document.querySelector(testId(TEST_IDS.agentToggleButton)),
    document.querySelector('header')?.firstElementChild,
    // the minimap and the canvas toolbar share one group
    document.querySelector(testId(TEST_IDS.canvasToolbar))?.parentElement,
  ];
  return pieces.filter((piece): piece is Element => !!piece && piece.getBoundingClientRect().width > 0);
}

/**
 * Keeps an inline bar inside the window and clear of the chrome: measured after every render, when
 * anything above it moves it (the view pans or zooms, the card moves, a container scrolls), when
 * its entry animation ends and when its size changes. It stays where it is while a press on it is
 * held, so the release lands on what was pressed.
 */
function useInlineBarShift(enabled: boolean) {
  const barRef = useRef<HTMLDivElement>(null);
  const [shift, setShift] = useState<BarShift>(NO_SHIFT);
  const shiftRef = useRef<BarShift>(NO_SHIFT);
  const pressRef = useRef<{ held: boolean; missed: boolean }>({ held: false, missed: false });
  const place = useCallback(() => {
    const bar = barRef.current;
    const node = bar?.offsetParent;
    if (!bar || !node) return;
    if (pressRef.current.held) {
      pressRef.current.missed = true;
      return;
    }
    const obstacles = chromeOverCanvas().map(boxOf);
    const next = promptBarShift({
      bar: boxOf(bar),
      current: shiftRef.current,
      node: withHeader(node),
      view: { width: window.innerWidth, height: window.innerHeight },
      obstacles,
    });
    if (sameShift(next, shiftRef.current)) return;
    shiftRef.current = next;
    setShift(next);
  }, []);
  useLayoutEffect(() => {
    if (enabled) place();
  });
  useLayoutEffect(() => {
    const bar = barRef.current;
    if (!enabled || !bar) return;
    let frame = 0;
    // a pan moves the world layer once per frame: one measurement per frame is enough
    const replace = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        place();
      });
    };
    const observers: Array<{ disconnect(): void }> = [];
    if (typeof IntersectionObserver !== 'undefined') {
      const seen = new IntersectionObserver(replace, { threshold: [0, 0.25, 0.5, 0.75, 0.99, 1] });
      seen.observe(bar);
      observers.push(seen);
    }
    if (typeof ResizeObserver !== 'undefined') {
      const sized = new ResizeObserver(replace);
      sized.observe(bar);
      observers.push(sized);
    }
    observers.push({ disconnect: watchMovesAbove(bar, replace) });
    const press = pressRef.current;
    const hold = () => {
      press.held = true;
    };
    const release = () => {
      if (!press.held) return;
      press.held = false;
      // on the next frame, after the click of this press has gone to what was pressed
      if (press.missed) {
        press.missed = false;
        replace();
      }
    };
    bar.addEventListener('pointerdown', hold, true);
    bar.addEventListener('animationend', replace);
    window.addEventListener('pointerup', release, true);
    window.addEventListener('pointercancel', release, true);
    window.addEventListener('blur', release);
    window.addEventListener('resize', replace);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      observers.forEach((observer) => observer.disconnect());
      bar.removeEventListener('pointerdown', hold, true);
      bar.removeEventListener('animationend', replace);
      window.removeEventListener('pointerup', release, true);
      window.removeEventListener('pointercancel', release, true);
      window.removeEventListener('blur', release);
      window.removeEventListener('resize', replace);
      press.held = false;
      press.missed = false;
    };
  }, [enabled, place]);
  return { barRef, shift };
}

export function PromptBarShell({
  isVisible,
  position,
  inline = false,
  offsetTop = 0,
  canvasTheme,
  width,
  borderRadius,
  fontSize,
  onMouseDown,
  children,
}: PromptBarShellProps) {
  const shown = isVisible && (inline || !!position);
  const { barRef, shift } = useInlineBarShift(shown && inline);
  if (!shown) return null;
  const isLight = canvasTheme === 'light';
  const bar = (
    <div
      ref={barRef}
      data-testid={TEST_IDS.canvasNodePromptBar}
      data-prompt-bar="true"
      className="zelk-prompt-bar-enter flex flex-col gap-1.5 border shadow-2xl"
      style={{
        width,
        maxWidth: 'calc(100vw - 32px)',
        maxHeight: 'calc(100vh - 32px)',
        borderRadius,
        fontSize,
        padding: '6px 8px',
        background: isLight ? '#ffffff' : '#1a1a1a',
        color: isLight ? '#1a1a1a' : '#eee',
        borderColor: isLight ? 'rgba(0,0,0,0.08)' : 'rgba(255,255,255,0.1)',
        ...(inline
          ? {
              position: 'absolute',
              left: '50%',
              top: `calc(50% + ${offsetTop}px + ${INLINE_GAP}px * ${INVERSE_ZOOM})`,
              // the shift is in screen pixels: the card's world units times the inverse zoom
              transform: `translateX(-50%) translate(calc(${shift.dx}px * ${INVERSE_ZOOM}), calc(${shift.dy}px * ${INVERSE_ZOOM})) scale(${INVERSE_ZOOM})`,
              transformOrigin: 'top center',
              zIndex: Z_INDEX.inlinePromptBar,
            }
          : {
              position: 'fixed',
              left: position!.x,
              top: floatingBarTop(position!.y, window.innerHeight),
              transform: 'translateX(-50%)',
              zIndex: Z_INDEX.floatingPromptBar,
            }),
      }}
      onMouseDown={onMouseDown}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
    >
      {children}
    </div>
  );
  return inline ? bar : createPortal(bar, document.body);
}
