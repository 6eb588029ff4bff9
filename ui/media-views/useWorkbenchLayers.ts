// The workbench's drawing layers: a working copy of the node's layers, the active one, the list
// shown in the right panel, every operation on them and the commit of the active layer. Every change
// of the set is written to the node at once.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { CanvasNode } from '../canvas/model';
import { useLanguage } from '../foundation/language';
import type { NodeCardProps } from '../node-card/nodeCardProps';
import {
  BASE_ENTRY,
  cloneDoodleStrokes,
  layerName,
  layerPictureSize,
  layersInDisplayOrder,
  layersPatch,
  layerStrokesIn,
  LAYER_TEXTS,
  moveInDisplayList,
  newLayerId,
  renderLayerPicture,
  sameStrokes,
  storedLayersPatch,
  syncDisplayList,
  type Surface,
} from './mediaLayers';
import { useMediaDrawing } from './useMediaDrawing';
import { drawStillFrame } from './workbenchCanvas';
import { stillFrameFailureMessage, WORKBENCH_TEXTS } from './workbenchRules';
import { readDoodleLayers, type DoodleLayer } from '../canvas/records/drawing';

export interface WorkbenchLayersOptions {
  node: CanvasNode;
  isOpen: boolean;
  naturalSize: Surface | null;
  imgContainerRef: RefObject<HTMLElement | null>;
  onUpdateNode: NodeCardProps['onUpdateNode'];
  showToast: NodeCardProps['showToast'];
  /** A guard taken when an asynchronous step starts: false once its result may not be applied. */
  startResultGuard: () => () => boolean;
  resetView: () => void;
  videoRef: RefObject<HTMLVideoElement | null>;
  onCreateStillFrame?: NodeCardProps['onCreateStillFrame'];
  /** A still frame was made at this time of the video. */
  onStillFrameTaken: (seconds: number) => void;
}

const NO_LAYERS: DoodleLayer[] = [];

export function useWorkbenchLayers(options: WorkbenchLayersOptions) {
  const { t } = useLanguage();
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  // null: the layers are the node's; a list while drawing is set up (the working copy)
  const [working, setWorking] = useState<DoodleLayer[] | null>(null);
  // undefined: none chosen yet, so the first layer is; null: the base was chosen
  const [chosen, setChosen] = useState<string | null | undefined>(undefined);
  const [order, setOrder] = useState<string[]>([BASE_ENTRY]);
  const setUp = useRef(false);
  const stored = options.node.doodleLayers;
  const storedLayers = useMemo(() => readDoodleLayers(stored), [stored]);
  const layers = working ?? (options.isOpen ? storedLayers : NO_LAYERS);
  const activeLayerId = layers.some((layer) => layer.id === chosen)
    ? (chosen as string)
    : chosen === null || !options.isOpen
      ? null
      : (layers[0]?.id ?? null);
  const layersRef = useRef<DoodleLayer[]>(layers);
  const activeRef = useRef<string | null>(activeLayerId);
  useEffect(() => {
    layersRef.current = layers;
    activeRef.current = activeLayerId;
  }, [layers, activeLayerId]);
  const draggedLayerIdRef = useRef<string | null>(null);
  const startLayerDrag = useCallback((id: string) => void (draggedLayerIdRef.current = id), []);
  const takeDraggedLayer = useCallback(() => {
    const id = draggedLayerIdRef.current;
    draggedLayerIdRef.current = null;
    return id;
  }, []);

  const drawing = useMediaDrawing({ activeLayerId, imgContainerRef: options.imgContainerRef });
  const { updateMediaDrawStrokes, resetMediaDrawSelection, resetMediaDrawInteraction, mediaRedoStackRef } = drawing;
  const { setIsDrawMode } = drawing;

  const setLayers = useCallback((next: DoodleLayer[]) => {
    layersRef.current = next;
    setWorking(setUp.current ? next : null);
    setOrder((current) => syncDisplayList(current, next));
  }, []);
  const setActiveLayerId = useCallback((id: string | null) => {
    activeRef.current = id;
    setChosen(id);
  }, []);
  const surface = drawing.currentSurface;
  const loadStrokes = useCallback(
    (layer: DoodleLayer | undefined) => {
      const box = surface();
      updateMediaDrawStrokes(
        layer && box ? layerStrokesIn(layer, box) : layer ? cloneDoodleStrokes(layer.strokes) : [],
      );
      mediaRedoStackRef.current = [];
    },
    [surface, updateMediaDrawStrokes, mediaRedoStackRef],
  );

  const persistDrawLayers = useCallback(
    (next: DoodleLayer[]) => {
      setLayers(next);
      const { node, onUpdateNode } = latest.current;
      onUpdateNode(node.id, storedLayersPatch(next));
    },
    [setLayers],
  );

  const commitActiveMediaDrawLayer = useCallback(async (): Promise<DoodleLayer[]> => {
    const current = layersRef.current;
    const layer = current.find((entry) => entry.id === activeRef.current);
    const strokes = drawing.strokesRef.current;
    const box = surface();
    if (!layer || strokes.length === 0 || !box) return current;
    // drawing mode entered and left without a change: the picture and a bound trusted asset stay
    if (layer.dataUrl && sameStrokes(strokes, layerStrokesIn(layer, box))) return current;
    const applies = latest.current.startResultGuard();
    const dataUrl = await renderLayerPicture({
      layer,
      strokes,
      surface: box,
      size: layerPictureSize(latest.current.naturalSize, box),
    });
    if (!applies()) return layersRef.current;
    const copy = cloneDoodleStrokes(strokes);
    const next = layersRef.current.map((entry) =>
      entry.id === layer.id ? { ...entry, dataUrl, strokes: copy, strokeSurface: { ...box } } : entry,
    );
    setLayers(next);
    const { node, onUpdateNode } = latest.current;
    onUpdateNode(node.id, layersPatch(next, node, true));
    if (drawing.strokesRef.current === strokes) updateMediaDrawStrokes(copy);
    resetMediaDrawSelection();
    resetMediaDrawInteraction();
    return next;
  }, [
    drawing.strokesRef,
    surface,
    setLayers,
    updateMediaDrawStrokes,
    resetMediaDrawSelection,
    resetMediaDrawInteraction,
  ]);

  /** Switching on sets the layers up once; switching off commits the active layer. */
  const setDrawMode = useCallback(
    async (on: boolean) => {
      if (on) {
        setIsDrawMode(true);
        if (setUp.current) return;
        setUp.current = true;
        const source = layersRef.current.length > 0 ? layersRef.current : storedLayers;
        if (source.length === 0) {
          const first: DoodleLayer = { id: newLayerId(), name: t('layer1'), dataUrl: '', visible: true, strokes: [] };
          setLayers([first]);
          setActiveLayerId(first.id);
          loadStrokes(undefined);
        } else {
          setLayers(source);
          const kept = source.find((layer) => layer.id === activeRef.current) ?? source.at(-1)!;
          setActiveLayerId(kept.id);
          loadStrokes(kept);
        }
        resetMediaDrawInteraction();
        resetMediaDrawSelection();
        return;
      }
      setIsDrawMode(false);
      if (!setUp.current) return;
      try {
        await commitActiveMediaDrawLayer();
      } finally {
        setUp.current = false;
        // the node holds the committed layers from now on
        setWorking(null);
        if (!latest.current.isOpen) setChosen(undefined);
      }
    },
    [
      setIsDrawMode,
      storedLayers,
      t,
      setLayers,
      setActiveLayerId,
      loadStrokes,
      commitActiveMediaDrawLayer,
      resetMediaDrawInteraction,
      resetMediaDrawSelection,
    ],
  );

  const createWorkbenchLayer = useCallback(async () => {
    const committed = await commitActiveMediaDrawLayer();
    setIsDrawMode(true);
    setUp.current = true;
    const layer: DoodleLayer = {
      id: newLayerId(),
      name: layerName(committed.length),
      dataUrl: '',
      visible: true,
      strokes: [],
    };
    persistDrawLayers([...committed, layer]);
    setOrder((current) => [layer.id, ...current.filter((entry) => entry !== layer.id)]);
    setActiveLayerId(layer.id);
    loadStrokes(undefined);
    resetMediaDrawSelection();
  }, [
    commitActiveMediaDrawLayer,
    setIsDrawMode,
    persistDrawLayers,
    setActiveLayerId,
    loadStrokes,
    resetMediaDrawSelection,
  ]);

  const toggleWorkbenchLayerVisible = useCallback(
    async (id: string) => {
      const committed = await commitActiveMediaDrawLayer();
      if (!committed.some((layer) => layer.id === id)) return;
      persistDrawLayers(committed.map((layer) => (layer.id === id ? { ...layer, visible: !layer.visible } : layer)));
    },
    [commitActiveMediaDrawLayer, persistDrawLayers],
  );

  const deleteWorkbenchLayer = useCallback(
    async (id: string | null | undefined) => {
      if (!id) return;
      const committed =
        activeRef.current && activeRef.current !== id ? await commitActiveMediaDrawLayer() : layersRef.current;
      if (!committed.some((layer) => layer.id === id)) return;
      const rest = committed.filter((layer) => layer.id !== id);
      persistDrawLayers(rest);
      if (activeRef.current === id) {
        const first = rest[0];
        setActiveLayerId(first?.id ?? null);
        loadStrokes(first);
        if (!first) {
          setUp.current = false;
          setWorking(null);
          setIsDrawMode(false);
          resetMediaDrawSelection();
        }
      }
      latest.current.showToast(LAYER_TEXTS.deleted);
    },
    [
      commitActiveMediaDrawLayer,
      persistDrawLayers,
      setActiveLayerId,
      loadStrokes,
      setIsDrawMode,
      resetMediaDrawSelection,
    ],
  );

  const clearActiveWorkbenchLayer = useCallback(() => {
    const id = activeRef.current;
    if (!id || !layersRef.current.some((layer) => layer.id === id)) return;
    persistDrawLayers(
      layersRef.current.map((layer) => (layer.id === id ? { ...layer, dataUrl: '', strokes: [] } : layer)),
    );
    updateMediaDrawStrokes([]);
    mediaRedoStackRef.current = [];
    resetMediaDrawSelection();
    latest.current.showToast(LAYER_TEXTS.cleared);
  }, [persistDrawLayers, updateMediaDrawStrokes, mediaRedoStackRef, resetMediaDrawSelection]);

  const moveWorkbenchLayer = useCallback(
    async (targetId: string) => {
      const dragged = takeDraggedLayer();
      if (!dragged || dragged === targetId) return;
      const committed = await commitActiveMediaDrawLayer();
      const nextOrder = moveInDisplayList(syncDisplayList(order, committed), dragged, targetId);
      setOrder(nextOrder);
      const reordered = layersInDisplayOrder(nextOrder, committed);
      if (reordered) persistDrawLayers(reordered);
    },
    [commitActiveMediaDrawLayer, order, persistDrawLayers, takeDraggedLayer],
  );

  /** A tile clicked: the base leaves drawing, a layer becomes the one drawn on. */
  const selectWorkbenchEntry = useCallback(
    async (id: string) => {
      if (id === BASE_ENTRY) {
        await setDrawMode(false);
        setActiveLayerId(null);
        latest.current.resetView();
        return;
      }
      const another = activeRef.current !== null && activeRef.current !== id;
      const committed = another ? await commitActiveMediaDrawLayer() : layersRef.current;
      const layer = committed.find((entry) => entry.id === id);
      if (!layer) return;
      setActiveLayerId(id);
      if (another || !setUp.current) loadStrokes(layer);
      if (another) resetMediaDrawSelection();
      if (!setUp.current) {
        setUp.current = true;
        setLayers(committed);
      }
      setIsDrawMode(true);
    },
    [
      commitActiveMediaDrawLayer,
      setDrawMode,
      setIsDrawMode,
      setLayers,
      setActiveLayerId,
      loadStrokes,
      resetMediaDrawSelection,
    ],
  );

  /** After the layers were burnt into the picture: nothing is left to draw on. */
  const clearAllLayers = useCallback(() => {
    setUp.current = false;
    setIsDrawMode(false);
    setWorking(null);
    setChosen(undefined);
    layersRef.current = NO_LAYERS;
    setOrder([BASE_ENTRY]);
    updateMediaDrawStrokes([]);
    mediaRedoStackRef.current = [];
    resetMediaDrawSelection();
    resetMediaDrawInteraction();
  }, [setIsDrawMode, updateMediaDrawStrokes, mediaRedoStackRef, resetMediaDrawSelection, resetMediaDrawInteraction]);

  /** A still frame of the video becomes a new node; drawing ends, as the picture moved on. */
  const captureStillFrame = useCallback(
    async (seconds?: number, element?: HTMLVideoElement) => {
      const current = latest.current.startResultGuard();
      const video = element ?? latest.current.videoRef.current;
      try {
        const frame = await drawStillFrame(video, seconds);
        const { onCreateStillFrame, node: source } = latest.current;
        if (!onCreateStillFrame) throw new Error(WORKBENCH_TEXTS.frameNoTarget);
        if (!current()) return;
        const made = await onCreateStillFrame(source.id, frame);
        if (made === false) throw new Error(WORKBENCH_TEXTS.frameRefused);
        if (!current() || !video) return;
        void setDrawMode(false);
        latest.current.onStillFrameTaken(video.currentTime);
      } catch (error) {
        throw new Error(stillFrameFailureMessage(error), { cause: error });
      }
    },
    [setDrawMode],
  );

  const workbenchLayerOrder = useMemo(() => syncDisplayList(order, layers), [order, layers]);

  return {
    drawing,
    setDrawMode,
    layers,
    activeLayerId,
    workbenchLayerOrder,
    draggedLayerIdRef,
    startLayerDrag,
    takeDraggedLayer,
    persistDrawLayers,
    moveWorkbenchLayer,
    toggleWorkbenchLayerVisible,
    deleteWorkbenchLayer,
    clearActiveWorkbenchLayer,
    createWorkbenchLayer,
    selectWorkbenchEntry,
    clearAllLayers,
    commitActiveMediaDrawLayer,
    captureStillFrame,
  };
}

export type WorkbenchLayers = ReturnType<typeof useWorkbenchLayers>;
