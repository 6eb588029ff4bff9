// The window's close requests: held until the project is saved and the exit confirmation answered.
// Desktop shell only; in a browser page nothing is installed.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { invoke, isDesktopShell, listen, serviceCommand, type Unlisten } from '../../shell';

export const CLOSE_REQUESTED_EVENT = 'zelk://close-requested';

export const closeAppWindow = () => invoke(serviceCommand('window', 'destroy'));

/** The exit state the workspace root owns and hands to the save guards. */
export function useExitState() {
  const [exitSaveError, setExitSaveError] = useState<string | null>(null);
  const [showExitConfirm, setShowExitConfirm] = useState(false);
  return { exitSaveError, setExitSaveError, showExitConfirm, setShowExitConfirm };
}

export interface UseCloseSequenceArgs {
  showExitConfirm: boolean;
  setShowExitConfirm(show: boolean): void;
  setExitSaveError(message: string | null): void;
  requestAppClose(request: { reason: string }): Promise<void>;
  saveBeforeConfirmedClose(): Promise<boolean>;
  /** closes the window; the shell's destroy by default */
  closeWindow?: () => Promise<unknown>;
}

/** Installs the close-request handling and gives the exit confirmation's two actions. */
export function useCloseSequence(args: UseCloseSequenceArgs) {
  const { showExitConfirm, setShowExitConfirm, setExitSaveError, requestAppClose, saveBeforeConfirmedClose } = args;
  const closeWindow = args.closeWindow ?? closeAppWindow;
  const closing = useRef(false);
  const shown = useRef(false);
  const handlers = useRef({ requestAppClose, closeWindow });
  useLayoutEffect(() => {
    shown.current = showExitConfirm;
    handlers.current = { requestAppClose, closeWindow };
  });

  useEffect(() => {
    if (!isDesktopShell()) return;
    let unlisten: Unlisten | null = null;
    let disposed = false;
    listen(CLOSE_REQUESTED_EVENT, () => {
      if (closing.current) {
        void handlers.current.closeWindow();
        return;
      }
      // while the confirmation is open further requests are only held
      if (shown.current) return;
      void handlers.current.requestAppClose({ reason: 'window-close' });
    }).then(
      (stop) => {
        if (disposed) stop();
        else unlisten = stop;
      },
      (error) => console.warn('Failed to listen for window close requests:', error),
    );
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);

  const saveAndClose = useCallback(async () => {
    if (!(await saveBeforeConfirmedClose())) {
      setShowExitConfirm(true);
      return;
    }
    closing.current = true;
    setShowExitConfirm(false);
    try {
      await handlers.current.closeWindow();
    } catch (error) {
      closing.current = false;
      setExitSaveError(error instanceof Error ? error.message : String(error));
      setShowExitConfirm(true);
    }
  }, [saveBeforeConfirmedClose, setShowExitConfirm, setExitSaveError]);

  const cancelExit = useCallback(() => {
    setExitSaveError(null);
    setShowExitConfirm(false);
  }, [setExitSaveError, setShowExitConfirm]);

  return { saveAndClose, cancelExit, isClosing: () => closing.current };
}
