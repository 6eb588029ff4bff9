// The charge queue of the account shell: lives as long as the shell, outside its drawn state.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  createStarChargeQueue,
  type StarChargeItem,
  type StarChargeKind,
  type StarChargeQueue,
} from './starChargeQueue';

export function useStarChargeQueue(onDrained: () => void) {
  const [activeStarCharge, setActiveStarCharge] = useState<StarChargeItem | null>(null);
  const drained = useRef(onDrained);
  const queue = useRef<StarChargeQueue | null>(null);

  useEffect(() => {
    drained.current = onDrained;
  }, [onDrained]);

  useEffect(() => {
    const created = createStarChargeQueue({ onShow: setActiveStarCharge, onDrained: () => drained.current() });
    queue.current = created;
    return () => {
      created.dispose();
      queue.current = null;
    };
  }, []);

  const pushStarCharge = useCallback(
    (kind: StarChargeKind, detail: unknown) => queue.current?.push(kind, detail) ?? null,
    [],
  );

  return { activeStarCharge, pushStarCharge };
}
