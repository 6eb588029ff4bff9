// The workspace's toast: drawn into the page body above every dialog, ignoring the pointer.
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';

export interface ToastProps {
  message: string | null;
  isLight: boolean;
}

export function Toast({ message, isLight }: ToastProps) {
  if (!message || typeof document === 'undefined') return null;
  // a failure's reason travels on the lines after the text
  const [text, ...reason] = message.split('\n');
  return createPortal(
    <div
      role="status"
      data-testid={TEST_IDS.toast}
      className={`zelk-toast pointer-events-none fixed right-6 bottom-6 max-w-[360px] rounded-xl px-4 py-2.5 text-[13px] font-medium shadow-lg ${
        isLight ? 'bg-[#333] text-white' : 'bg-white text-neutral-900'
      }`}
      style={{ zIndex: Z_INDEX.toast }}
    >
      {text}
      {reason.length > 0 && (
        <div data-testid={TEST_IDS.toastReason} className="mt-1 text-[12px] font-normal break-words opacity-80">
          {reason.join(' ')}
        </div>
      )}
    </div>,
    document.body,
  );
}
