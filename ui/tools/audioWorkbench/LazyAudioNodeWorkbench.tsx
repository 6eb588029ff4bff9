// The audio workbench is loaded on first use: most sessions never open it.
import { lazy, Suspense, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';
import type { AudioWorkbenchProps } from '../../node-card/audio/useAudioCard';

const Workbench = lazy(() => import('./AudioNodeWorkbench').then((module) => ({ default: module.AudioNodeWorkbench })));

// React bubbles portal events through the card that mounts the dialog: its presses must not drag or
// select the node.
const stop = (event: SyntheticEvent) => event.stopPropagation();

/**
 * Drawn on the page body: inside the card, the world layer's transform would confine the fixed
 * full-window dialog to the card and scale it with the zoom.
 */
export function LazyAudioNodeWorkbench(props: AudioWorkbenchProps) {
  if (!props.open) return null;
  return createPortal(
    <div onClick={stop} onDoubleClick={stop} onMouseDown={stop} onPointerDown={stop}>
      <Suspense fallback={null}>
        <Workbench {...props} />
      </Suspense>
    </div>,
    document.body,
  );
}
