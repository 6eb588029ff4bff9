// The drawing tools of the workbench on the active layer: pen, rectangle, eraser, box select and
// move, undo and redo. Points are taken in the picture box at zoom 1, so a stroke keeps its place
// whatever the zoom was while it was drawn.
import { useCallback, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import {
  clampToSurface,
  cloneDoodleStrokes,
  doodleStrokeToPath,
  drawVectorStrokeOnCanvas,
  eraseAt,
  hitRadius,
  hitStrokeIndex,
  MEDIA_DRAW,
  newStrokeId,
  rectBetween,
  rectOutline,
  redoStroke,
  shiftedPoints,
  strokesInRect,
  undoStroke,
  type SelectionRect,
  type Surface,
} from './mediaLayers';
import type { DrawPoint, MediaDrawStroke } from '../canvas/records/drawing';

export type MediaDrawTool = 'pen' | 'eraser' | 'select' | 'rect';

type Gesture =
  | { kind: 'draw'; pointerId: number }
  | { kind: 'rect'; pointerId: number; start: DrawPoint }
  | { kind: 'erase'; pointerId: number }
  | { kind: 'select'; pointerId: number; start: DrawPoint }
  | { kind: 'move'; pointerId: number; start: DrawPoint; original: Map<string, DrawPoint[]> };

export interface MediaDrawingOptions {
  activeLayerId: string | null;
  /** The picture box the strokes are drawn over (scaled by the zoom). */
  imgContainerRef: RefObject<HTMLElement | null>;
}

/** The box at zoom 1: the computed size is untouched by the zoom's transform, and not rounded. */
export function surfaceOf(element: HTMLElement | null): Surface | null {
  if (!element) return null;
  const style = getComputedStyle(element);
  const width = parseFloat(style.width);
  const height = parseFloat(style.height);
  return width > 0 && height > 0 ? { width, height } : null;
}

export function useMediaDrawing({ activeLayerId, imgContainerRef }: MediaDrawingOptions) {
  const [isDrawMode, setIsDrawMode] = useState(false);
  const [drawColor, setDrawColor] = useState<string>(MEDIA_DRAW.defaultColor);
  const [drawOpacity, setDrawOpacity] = useState(1);
  const [tool, setTool] = useState<MediaDrawTool>('pen');
  const [isMediaColorMenuOpen, setIsMediaColorMenuOpen] = useState(false);
  const [mediaDrawStrokes, setStrokes] = useState<MediaDrawStroke[]>([]);
  const [mediaSelectedStrokeId, setSelectedId] = useState<string | null>(null);
  const [mediaSelectedStrokeIds, setSelectedIds] = useState<string[]>([]);
  const [mediaSelectionRect, setSelectionRect] = useState<SelectionRect | null>(null);
  const mediaRedoStackRef = useRef<MediaDrawStroke[]>([]);
  const strokesRef = useRef<MediaDrawStroke[]>([]);
  const selectedIdsRef = useRef<string[]>([]);
  const gesture = useRef<Gesture | null>(null);
  const lastSurface = useRef<Surface | null>(null);
  const drawSize = MEDIA_DRAW.size;

  const updateMediaDrawStrokes = useCallback(
    (next: MediaDrawStroke[] | ((current: MediaDrawStroke[]) => MediaDrawStroke[])) => {
      strokesRef.current = typeof next === 'function' ? next(strokesRef.current) : next;
      setStrokes(strokesRef.current);
    },
    [],
  );
  const select = useCallback((ids: string[]) => {
    selectedIdsRef.current = ids;
    setSelectedIds(ids);
    setSelectedId(ids[0] ?? null);
  }, []);
  const resetMediaDrawSelection = useCallback(() => {
    select([]);
    setSelectionRect(null);
  }, [select]);
  const resetMediaDrawInteraction = useCallback(() => {
    gesture.current = null;
    setSelectionRect(null);
  }, []);

  /** The current box at zoom 1, else the last one measured. */
  const currentSurface = useCallback((): Surface | null => {
    const measured = surfaceOf(imgContainerRef.current);
    if (measured) lastSurface.current = measured;
    return lastSurface.current;
  }, [imgContainerRef]);

  const pointOf = (event: ReactPointerEvent<HTMLElement>, surface: Surface): DrawPoint => {
    const box = event.currentTarget.getBoundingClientRect();
    const scaleX = box.width > 0 ? surface.width / box.width : 1;
    const scaleY = box.height > 0 ? surface.height / box.height : 1;
    return clampToSurface({ x: (event.clientX - box.left) * scaleX, y: (event.clientY - box.top) * scaleY }, surface);
  };

  const newStroke = (kind: MediaDrawStroke['kind'], points: DrawPoint[]): MediaDrawStroke => ({
    id: newStrokeId(kind),
    kind,
    points,
    color: drawColor,
    size: drawSize,
    opacity: drawOpacity,
  });

  const replaceLast = (points: DrawPoint[]) =>
    updateMediaDrawStrokes((current) => {
      const last = current.at(-1);
      return last ? [...current.slice(0, -1), { ...last, points }] : current;
    });

  const erase = (point: DrawPoint) => {
    const next = eraseAt(strokesRef.current, point, drawSize);
    if (!next) return;
    mediaRedoStackRef.current = [];
    updateMediaDrawStrokes(next);
  };

  const handleMediaDrawPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    const surface = currentSurface();
    if (event.button !== 0 || !activeLayerId || !surface) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const point = pointOf(event, surface);
    const { pointerId } = event;
    if (tool === 'rect') {
      mediaRedoStackRef.current = [];
      updateMediaDrawStrokes((current) => [...current, newStroke('rect', rectOutline(point, point))]);
      gesture.current = { kind: 'rect', pointerId, start: point };
    } else if (tool === 'select') {
      const strokes = strokesRef.current;
      const hit = strokes[hitStrokeIndex(strokes, point, hitRadius(drawSize))];
      const candidates = selectedIdsRef.current.length > 0 ? selectedIdsRef.current : hit ? [hit.id] : [];
      if (hit && candidates.includes(hit.id)) {
        const original = new Map(strokes.filter((s) => candidates.includes(s.id)).map((s) => [s.id, s.points]));
        if (selectedIdsRef.current.length === 0) select(candidates);
        gesture.current = { kind: 'move', pointerId, start: point, original };
      } else {
        select([]);
        setSelectionRect({ x: point.x, y: point.y, width: 0, height: 0 });
        gesture.current = { kind: 'select', pointerId, start: point };
      }
    } else if (tool === 'eraser') {
      gesture.current = { kind: 'erase', pointerId };
      erase(point);
    } else {
      mediaRedoStackRef.current = [];
      updateMediaDrawStrokes((current) => [...current, newStroke('freehand', [point])]);
      gesture.current = { kind: 'draw', pointerId };
    }
  };

  const handleMediaDrawPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    const current = gesture.current;
    const surface = lastSurface.current;
    if (!current || current.pointerId !== event.pointerId || !activeLayerId || !surface) return;
    const point = pointOf(event, surface);
    if (current.kind === 'erase') {
      if (event.buttons & 1) erase(point);
    } else if (current.kind === 'rect') {
      replaceLast(rectOutline(current.start, point));
    } else if (current.kind === 'move') {
      const dx = point.x - current.start.x;
      const dy = point.y - current.start.y;
      updateMediaDrawStrokes((strokes) =>
        strokes.map((stroke) => {
          const original = current.original.get(stroke.id);
          return original ? { ...stroke, points: shiftedPoints(original, dx, dy, surface) } : stroke;
        }),
      );
    } else if (current.kind === 'select') {
      setSelectionRect(rectBetween(current.start, point));
    } else {
      const last = strokesRef.current.at(-1)?.points.at(-1);
      if (last && Math.hypot(point.x - last.x, point.y - last.y) < MEDIA_DRAW.minPointGap) return;
      replaceLast([...(strokesRef.current.at(-1)?.points ?? []), point]);
    }
  };

  const handleMediaDrawPointerUp = (event: ReactPointerEvent<HTMLElement>) => {
    const current = gesture.current;
    if (!current || current.pointerId !== event.pointerId) return;
    gesture.current = null;
    if (current.kind !== 'select') return;
    const surface = lastSurface.current;
    const end = surface ? pointOf(event, surface) : current.start;
    select(strokesInRect(strokesRef.current, rectBetween(current.start, end)));
    setSelectionRect(null);
  };

  const undoMediaStroke = useCallback(() => {
    const next = undoStroke({ strokes: strokesRef.current, redo: mediaRedoStackRef.current });
    if (!next) return;
    mediaRedoStackRef.current = next.redo;
    updateMediaDrawStrokes(next.strokes);
  }, [updateMediaDrawStrokes]);
  const redoMediaStroke = useCallback(() => {
    const next = redoStroke({ strokes: strokesRef.current, redo: mediaRedoStackRef.current });
    if (!next) return;
    mediaRedoStackRef.current = next.redo;
    updateMediaDrawStrokes(next.strokes);
  }, [updateMediaDrawStrokes]);

  const chooseTool = useCallback((next: MediaDrawTool) => {
    setTool(next);
    setIsMediaColorMenuOpen(false);
  }, []);
  const chooseColor = useCallback((color: string) => {
    setDrawColor(color);
    setIsMediaColorMenuOpen(false);
  }, []);

  return {
    isDrawMode,
    setIsDrawMode,
    drawColor,
    setDrawColor: chooseColor,
    drawSize,
    drawOpacity,
    setDrawOpacity,
    tool,
    setTool: chooseTool,
    isEraserTool: tool === 'eraser',
    isBoxSelectTool: tool === 'select',
    isRectTool: tool === 'rect',
    isMediaColorMenuOpen,
    setIsMediaColorMenuOpen,
    mediaDrawStrokes,
    strokesRef,
    updateMediaDrawStrokes,
    mediaSelectedStrokeId,
    mediaSelectedStrokeIds,
    mediaSelectionRect,
    mediaRedoStackRef,
    currentSurface,
    handleMediaDrawPointerDown,
    handleMediaDrawPointerMove,
    handleMediaDrawPointerUp,
    undoMediaStroke,
    redoMediaStroke,
    cloneDoodleStrokes,
    doodleStrokeToPath,
    drawVectorStrokeOnCanvas,
    resetMediaDrawSelection,
    resetMediaDrawInteraction,
  };
}

export type MediaDrawing = ReturnType<typeof useMediaDrawing>;
