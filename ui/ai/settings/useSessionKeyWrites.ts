// Typed relay keys reach their session copies after a short pause, one pending write per model; a
// pending write is done at once when its field is left or the panel closes, so no keystroke is lost.
import { useCallback, useEffect, useRef } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import { setSessionModelApiKey } from '../modelApiKeys';

interface PendingWrite {
  handle: unknown;
  value: string;
}

export function useSessionKeyWrites() {
  const pending = useRef(new Map<string, PendingWrite>());

  const cancel = useCallback((modelId: string) => {
    const write = pending.current.get(modelId);
    if (write) clock().clearTimeout(write.handle);
    pending.current.delete(modelId);
  }, []);

  const schedule = useCallback(
    (modelId: string, value: string) => {
      cancel(modelId);
      const handle = clock().setTimeout(() => {
        pending.current.delete(modelId);
        setSessionModelApiKey(modelId, value);
      }, DELAYS.modelKeySessionWrite);
      pending.current.set(modelId, { handle, value });
    },
    [cancel],
  );

  /** Cancels the pending write and stores `value` now. */
  const writeNow = useCallback(
    (modelId: string, value: string) => {
      cancel(modelId);
      setSessionModelApiKey(modelId, value);
    },
    [cancel],
  );

  useEffect(() => {
    const writes = pending.current;
    return () => {
      for (const [modelId, write] of writes) {
        clock().clearTimeout(write.handle);
        setSessionModelApiKey(modelId, write.value);
      }
      writes.clear();
    };
  }, []);

  return { schedule, writeNow, cancel };
}
