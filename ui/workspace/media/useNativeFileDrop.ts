// The host's drop of system files: on the desktop these never arrive as DOM drops.
import { useEffect } from 'react';
import { listen, type Unlisten } from '../../shell';
import { useLatest } from '../../foundation/stateRefs';
import type { NativeDropEvent } from './canvasDrops';

export const NATIVE_DROP_EVENTS = { drop: 'zelk://drag-drop', over: 'zelk://drag-over' } as const;

/** A listener the host already forgot; removing it again is no fault. */
const STALE_LISTENER = /^the resource id \d+ is invalid\.?$/i;

function removeQuietly(unlisten: Unlisten) {
  try {
    unlisten();
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    if (!STALE_LISTENER.test(message.trim())) console.warn('Removing a native drop listener failed', error);
  }
}

export interface NativeFileDropOptions {
  enabled: boolean;
  onNativeDrop(event: NativeDropEvent): void;
}

export function useNativeFileDrop({ enabled, onNativeDrop }: NativeFileDropOptions) {
  // installed once while enabled; always calls the latest handler
  const latest = useLatest(onNativeDrop);
  useEffect(() => {
    if (!enabled) return;
    let active = true;
    const installed: Unlisten[] = [];
    const keep = (registration: Promise<Unlisten>) =>
      registration.then(
        (unlisten) => {
          if (active) installed.push(unlisten);
          else removeQuietly(unlisten);
        },
        (error: unknown) => console.warn('Listening for native drops failed', error),
      );
    void keep(listen<NativeDropEvent>(NATIVE_DROP_EVENTS.drop, (event) => latest.current(event.payload ?? {})));
    void keep(listen(NATIVE_DROP_EVENTS.over, () => undefined));
    return () => {
      active = false;
      for (const unlisten of installed.splice(0)) removeQuietly(unlisten);
    };
  }, [enabled, latest]);
}
