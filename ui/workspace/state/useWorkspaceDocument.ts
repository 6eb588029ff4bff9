// The open project as root state: nodes, edges, history items, model preferences and the view, each
// with its mirror. The queued viewport is applied once the stage has been measured; a stage that
// changes size with the window keeps the world point at its centre.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { createDefaultModelPreferences, type ModelPreferences } from '../../ai/modelPreferences';
import { clock } from '../../foundation/clock';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import type { HistoryItem } from '../../projects/snapshot';
import {
  panAfterStageResize,
  panFromViewport,
  stagePoint,
  viewportFromPan,
  type StagePoint,
  type StageSize,
} from '../../canvas/geometry';
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../../canvas/model';
import { onNextFrame, useMirroredState } from '../../foundation/stateRefs';

function readStoredHistoryItems(): HistoryItem[] {
  try {
    const parsed: unknown = JSON.parse(readScopedStorage(SCOPED_KEYS.historyItems) ?? '[]');
    return Array.isArray(parsed) ? (parsed as HistoryItem[]) : [];
  } catch {
    return [];
  }
}

const isMeasured = (size: StageSize | null): size is StageSize => !!size && size.width > 0 && size.height > 0;
const windowSize = (): StageSize | null =>
  typeof window === 'undefined' ? null : { width: window.innerWidth, height: window.innerHeight };

export function useWorkspaceDocument(initialModels: readonly ModelDefinition[]) {
  const nodes = useMirroredState<CanvasNode[]>([]);
  const edges = useMirroredState<CanvasEdge[]>([]);
  const historyItems = useMirroredState<HistoryItem[]>(readStoredHistoryItems);
  const modelPreferences = useMirroredState<ModelPreferences>(() => createDefaultModelPreferences(initialModels));
  const pan = useMirroredState<StagePoint>(() => stagePoint(0, 0));
  const zoom = useMirroredState(1);
  const queuedViewport = useMirroredState<CanvasViewport | null>(null);
  const stageSize = useMirroredState<StageSize | null>(null);

  // while a view waits for the stage, it is the project's view (a save then keeps it)
  const getCurrentViewport = useCallback(
    (): CanvasViewport =>
      queuedViewport.ref.current ??
      viewportFromPan(stageSize.ref.current ?? undefined, pan.ref.current, zoom.ref.current),
    [queuedViewport.ref, stageSize.ref, pan.ref, zoom.ref],
  );
  const currentViewport = useMemo(
    () => queuedViewport.value ?? viewportFromPan(stageSize.value ?? undefined, pan.value, zoom.value),
    [queuedViewport.value, stageSize.value, pan.value, zoom.value],
  );

  useEffect(() => {
    safeSetItem(scopedStorageKey(SCOPED_KEYS.historyItems), JSON.stringify(historyItems.value));
  }, [historyItems.value]);

  const setQueuedViewport = queuedViewport.set;
  const setPan = pan.set;
  const setZoom = zoom.set;
  useEffect(() => {
    const queued = queuedViewport.value;
    const stage = stageSize.value;
    if (!queued || !isMeasured(stage)) return;
    return onNextFrame(
      () => {
        setZoom(queued.zoom);
        setPan(panFromViewport(stage, queued));
        setQueuedViewport(null);
      },
      (run) => clock().setTimeout(run, 0),
    );
  }, [queuedViewport.value, stageSize.value, setPan, setZoom, setQueuedViewport]);

  const setStageSizeOnly = stageSize.set;
  const windowAtLastMeasure = useRef<StageSize | null>(null);
  const setStageSize = useCallback(
    (next: StageSize | null) => {
      const previous = stageSize.ref.current;
      const previousWindow = windowAtLastMeasure.current;
      const currentWindow = windowSize();
      windowAtLastMeasure.current = currentWindow;
      setStageSizeOnly(next);
      if (!isMeasured(previous) || !isMeasured(next) || queuedViewport.ref.current) return;
      if (previous.width === next.width && previous.height === next.height) return;
      // a panel that opens beside the stage (the window unchanged) leaves the cards where they are
      if (
        previousWindow &&
        currentWindow &&
        previousWindow.width === currentWindow.width &&
        previousWindow.height === currentWindow.height
      ) {
        return;
      }
      setPan(panAfterStageResize(previous, next, pan.ref.current));
    },
    [stageSize.ref, setStageSizeOnly, queuedViewport.ref, pan.ref, setPan],
  );

  // the mirrors and setters never change identity: callbacks built on them stay the same function
  const refs = useMemo(
    () => ({
      nodes: nodes.ref,
      edges: edges.ref,
      historyItems: historyItems.ref,
      modelPreferences: modelPreferences.ref,
      pan: pan.ref,
      zoom: zoom.ref,
      queuedViewport: queuedViewport.ref,
      stageSize: stageSize.ref,
    }),
    [
      nodes.ref,
      edges.ref,
      historyItems.ref,
      modelPreferences.ref,
      pan.ref,
      zoom.ref,
      queuedViewport.ref,
      stageSize.ref,
    ],
  );
  const set = useMemo(
    () => ({
      nodes: nodes.set,
      nodesQuietly: nodes.setQuietly,
      edges: edges.set,
      historyItems: historyItems.set,
      modelPreferences: modelPreferences.set,
      pan: setPan,
      zoom: setZoom,
      queuedViewport: setQueuedViewport,
      stageSize: setStageSize,
    }),
    [
      nodes.set,
      nodes.setQuietly,
      edges.set,
      historyItems.set,
      modelPreferences.set,
      setPan,
      setZoom,
      setQueuedViewport,
      setStageSize,
    ],
  );

  return {
    nodes: nodes.value,
    edges: edges.value,
    historyItems: historyItems.value,
    modelPreferences: modelPreferences.value,
    pan: pan.value,
    zoom: zoom.value,
    queuedViewport: queuedViewport.value,
    stageSize: stageSize.value,
    currentViewport,
    getCurrentViewport,
    refs,
    set,
  };
}

export type WorkspaceDocument = ReturnType<typeof useWorkspaceDocument>;
