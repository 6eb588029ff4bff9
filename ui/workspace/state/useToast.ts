// The workspace's toast service: one message at a time, each shown for the toast delay.
import { useCallback, useEffect, useRef, useState } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import { useLatest } from '../../foundation/stateRefs';
import { mediaImportMessage, runGuardedAction } from './toastMessages';
import type { RunGuarded } from '../../foundation/runGuarded';

export function useToast(t: (key: string) => string) {
  const [toastMessage, setToastMessage] = useState<string | null>(null);
  const timer = useRef<unknown>(null);
  const tRef = useLatest(t);

  const showToast = useCallback((message: string) => {
    setToastMessage(message);
    clock().clearTimeout(timer.current);
    timer.current = clock().setTimeout(() => setToastMessage(null), DELAYS.toast);
  }, []);
  useEffect(() => () => clock().clearTimeout(timer.current), []);

  const getMediaImportMessage = useCallback((error: unknown) => mediaImportMessage(error, tRef.current), [tRef]);

  const runGuarded = useCallback<RunGuarded>(
    (label, action, options = {}) => runGuardedAction(label, action, options, showToast),
    [showToast],
  );

  return { toastMessage, showToast, getMediaImportMessage, runGuarded };
}
