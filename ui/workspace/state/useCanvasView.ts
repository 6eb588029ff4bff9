// The view controls of the canvas: zoom steps and slider, reset and fit, minimap navigation, the
// minimap and alignment-snap flags with the shown guides, and the canvas colour.
import { useCallback } from 'react';
import { zoomFromSlider, zoomInStep, zoomOutStep } from '../../chrome/stage/canvasZoom';
import { panCentredOn } from '../../chrome/stage/minimap';
import { loadAppPreferences, saveAppPreferences, type Theme } from '../../foundation/preferences';
import {
  arrangeSelection,
  fitViewportToNodesInArea,
  resetViewportToNodes,
  type AlignmentGuides,
  type ArrangeMode,
  type WorldPoint,
} from '../../canvas/geometry';
import { DEFAULT_VIEWPORT } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { useMirroredState } from '../../foundation/stateRefs';
import { arrangeViewBounds, measureVisibleStageArea, viewTargetNodes } from './viewActions';
import type { WorkspaceDocument } from './useWorkspaceDocument';

const NO_GUIDES: AlignmentGuides = {};

function initialTheme(): Theme {
  try {
    return loadAppPreferences().theme === 'light' ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}

export interface UseCanvasViewArgs {
  document: Pick<WorkspaceDocument, 'refs' | 'set'>;
  selectedIdsRef: { readonly current: readonly string[] };
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  pushUndoSnapshot(): void;
}

export function useCanvasView({
  document,
  selectedIdsRef,
  getNodeWidth,
  getNodeHeight,
  pushUndoSnapshot,
}: UseCanvasViewArgs) {
  const { refs, set } = document;
  const showMinimap = useMirroredState(false);
  const alignmentSnap = useMirroredState(true);
  const alignmentGuides = useMirroredState<AlignmentGuides>(NO_GUIDES);
  const canvasTheme = useMirroredState<Theme>(initialTheme);

  const setZoom = set.zoom;
  const onZoomOut = useCallback(() => setZoom(zoomOutStep(refs.zoom.current)), [refs, setZoom]);
  const onZoomIn = useCallback(() => setZoom(zoomInStep(refs.zoom.current)), [refs, setZoom]);
  const onScaleChange = useCallback((zoom: number) => setZoom(zoomFromSlider(zoom * 100)), [setZoom]);

  const targets = useCallback(
    () => viewTargetNodes(selectedIdsRef.current, refs.nodes.current),
    [refs, selectedIdsRef],
  );
  const showQueued = set.queuedViewport;
  const onResetZoom = useCallback(() => {
    const nodes = targets();
    showQueued(
      nodes.length === 0 || !refs.stageSize.current
        ? { ...DEFAULT_VIEWPORT }
        : resetViewportToNodes(nodes, getNodeWidth, getNodeHeight),
    );
  }, [targets, refs, showQueued, getNodeWidth, getNodeHeight]);
  const onFitToScreen = useCallback(() => {
    const nodes = targets();
    const stage = refs.stageSize.current;
    showQueued(
      nodes.length === 0 || !stage
        ? { ...DEFAULT_VIEWPORT }
        : fitViewportToNodesInArea({
            targetNodes: nodes,
            stage,
            area: measureVisibleStageArea(stage),
            getNodeWidth,
            getNodeHeight,
          }),
    );
  }, [targets, refs, showQueued, getNodeWidth, getNodeHeight]);

  const setPan = set.pan;
  const onMinimapNavigate = useCallback(
    (point: WorldPoint) => {
      const stage = refs.stageSize.current ?? { width: window.innerWidth, height: window.innerHeight };
      setPan(panCentredOn(point, refs.zoom.current, stage));
    },
    [refs, setPan],
  );

  const setNodes = set.nodes;
  const onArrange = useCallback(
    (mode: ArrangeMode) => {
      const stage = refs.stageSize.current ?? { width: window.innerWidth, height: window.innerHeight };
      pushUndoSnapshot();
      setNodes((nodes) =>
        arrangeSelection({
          nodes,
          selectedIds: selectedIdsRef.current,
          mode,
          getNodeWidth,
          getNodeHeight,
          viewportBounds: arrangeViewBounds(stage, refs.pan.current, refs.zoom.current),
        }),
      );
    },
    [refs, setNodes, pushUndoSnapshot, selectedIdsRef, getNodeWidth, getNodeHeight],
  );

  const setShowMinimap = showMinimap.set;
  const onToggleMinimap = useCallback(() => setShowMinimap((shown) => !shown), [setShowMinimap]);
  const setAlignmentSnap = alignmentSnap.set;
  const setAlignmentGuides = alignmentGuides.set;
  const onToggleGridSnap = useCallback(() => {
    setAlignmentSnap((on) => !on);
    setAlignmentGuides(NO_GUIDES);
  }, [setAlignmentSnap, setAlignmentGuides]);

  const setCanvasTheme = canvasTheme.set;
  const onToggleCanvasTheme = useCallback(() => {
    const next: Theme = canvasTheme.ref.current === 'dark' ? 'light' : 'dark';
    setCanvasTheme(next);
    try {
      saveAppPreferences({ theme: next });
    } catch {
      // storage refused: the colour holds for this run
    }
  }, [canvasTheme.ref, setCanvasTheme]);

  return {
    showMinimap: showMinimap.value,
    alignmentSnap: alignmentSnap.value,
    alignmentSnapRef: alignmentSnap.ref,
    alignmentGuides: alignmentGuides.value,
    alignmentGuidesRef: alignmentGuides.ref,
    setAlignmentGuides,
    canvasTheme: canvasTheme.value,
    onZoomOut,
    onZoomIn,
    onScaleChange,
    onResetZoom,
    onFitToScreen,
    onMinimapNavigate,
    onArrange,
    onToggleMinimap,
    onToggleGridSnap,
    onToggleCanvasTheme,
  };
}

export type CanvasView = ReturnType<typeof useCanvasView>;
