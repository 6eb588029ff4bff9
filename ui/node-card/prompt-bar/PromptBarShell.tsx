// The prompt bar's frame: inline under its node at screen size, or floating on the page body.
import type { MouseEvent, ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { INVERSE_ZOOM } from '../inverseZoom';
import type { CanvasTheme } from '../nodeCardProps';
import './promptBar.css';
import type { BarPosition } from './usePromptTextArea';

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
  if (!isVisible || (!inline && !position)) return null;
  const isLight = canvasTheme === 'light';
  const bar = (
    <div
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
              transform: `translateX(-50%) scale(${INVERSE_ZOOM})`,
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
