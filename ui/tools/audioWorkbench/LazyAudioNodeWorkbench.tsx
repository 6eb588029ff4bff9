// The audio workbench is loaded on first use: most sessions never open it.
import { lazy, Suspense } from 'react';
import type { AudioWorkbenchProps } from '../../node-card/audio/useAudioCard';

const Workbench = lazy(() => import('./AudioNodeWorkbench').then((module) => ({ default: module.AudioNodeWorkbench })));

export function LazyAudioNodeWorkbench(props: AudioWorkbenchProps) {
  if (!props.open) return null;
  return (
    <Suspense fallback={null}>
      <Workbench {...props} />
    </Suspense>
  );
}
