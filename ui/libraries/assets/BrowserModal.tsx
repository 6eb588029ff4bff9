// The full-window frame every library browser opens in: a dimmed, blurred backdrop that closes it
// and an inset panel whose presses stay inside.
import { useBlockingDialog } from '../../foundation/blockingDialog';
import { useRef, type ReactNode } from 'react';
import { Z_INDEX } from '../../foundation/zIndex';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';

/** The library browsers; at most one is open. */
export type LibraryBrowserView = 'roles' | 'assets' | 'templates' | 'history';

export const BROWSER_MODAL_TEST_ID = 'browser-modal';
export const BROWSER_MODAL_BACKDROP_TEST_ID = 'browser-modal-backdrop';

export interface BrowserModalProps {
  isLight: boolean;
  onClose(): void;
  children: ReactNode;
}

export function BrowserModal({ isLight, onClose, children }: BrowserModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(onClose);
  return (
    <div ref={blockingRef} className="contents">
      <div
        data-testid={BROWSER_MODAL_BACKDROP_TEST_ID}
        className="fixed inset-0 backdrop-blur-md"
        style={{ background: isLight ? 'rgba(0,0,0,0.28)' : 'rgba(0,0,0,0.55)', zIndex: Z_INDEX.browserModalBackdrop }}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={onClose}
      />
      <div
        role="dialog"
        aria-modal="true"
        data-testid={BROWSER_MODAL_TEST_ID}
        className={`fixed flex flex-col overflow-hidden shadow-2xl ${
          isLight ? 'bg-white text-neutral-900' : 'bg-[#141416] text-neutral-100'
        }`}
        style={{ inset: '6% 14%', borderRadius: 28, zIndex: Z_INDEX.browserModal }}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}
