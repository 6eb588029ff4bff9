// A popover of the prompt bar, drawn on the page body at its fixed placement (the bar itself may
// sit inside the zoomed world layer, where fixed positions do not hold).
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Z_INDEX } from '../../foundation/zIndex';
import type { PopoverPlacement } from './placePopover';
import { DROPDOWN_ATTRIBUTE } from './useEditorDropdowns';

export interface BarPopoverProps {
  placement: PopoverPlacement;
  isLight: boolean;
  testId?: string;
  label?: string;
  children: ReactNode;
}

export function BarPopover({ placement, isLight, testId, label, children }: BarPopoverProps) {
  return createPortal(
    <div
      {...{ [DROPDOWN_ATTRIBUTE]: 'true' }}
      // Part of the bar: keys typed in it never reach the canvas shortcuts.
      data-prompt-bar="true"
      data-testid={testId}
      role="dialog"
      aria-label={label}
      className="overflow-y-auto rounded-xl border p-2 shadow-2xl"
      style={{
        ...placement,
        zIndex: Z_INDEX.promptBarPopover,
        background: isLight ? '#ffffff' : '#1f1f1f',
        color: isLight ? '#1a1a1a' : '#eee',
        borderColor: isLight ? 'rgba(0,0,0,0.1)' : 'rgba(255,255,255,0.12)',
      }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
      onWheel={(event) => event.stopPropagation()}
    >
      {children}
    </div>,
    document.body,
  );
}

/** Spread on a popover's button, so pressing it toggles instead of closing and reopening. */
export const DROPDOWN_TRIGGER = { [DROPDOWN_ATTRIBUTE]: 'trigger' } as const;
