// The active board's drawing surface: loading a board into it, painting gestures, the lasso, undo
// and redo, and commits. Nothing on the input path encodes the board: undo steps keep the pixels of
// the changed region, a commit only marks the board, and PNGs are made when the document is built.
import { useCallback, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useLatest } from '../foundation/stateRefs';
import {
  blobToDataUrl,
  context2d,
  copyCanvas,
  decodePicture,
  drawFitted,
  encodePng,
  fillWhite,
  type PictureReader,
} from './boardBitmaps';
import {
  captureBefore,
  restoreRegion,
  snapshotRegion,
  strokeRegion,
  unionRegion,
  wholeCanvas,
  type RegionSnapshot,
} from './regionSnapshots';
import { emptyHistory, planClear, recordSnapshot, stepBack, stepForward, type DrawingHistory } from './drawingHistory';
import {
  clearPolygon,
  fillPolygon,
  liftSelection,
  paintDot,
  paintSegment,
  placeLiftedPiece,
  pointerPressure,
  type LiftedPiece,
  type Paint,
} from './drawingSurface';
import {
  acceptsLassoPoint,
  closedSelection,
  isInsidePolygon,
  movePolygon,
  pointerToCanvas,
  polygonBounds,
  type Point,
  type Rect,
} from './editorView';
import type { ToolState } from './toolState';
import type { CanvasSize, StoryboardBoard } from '../canvas/records/storyboard';

type Snapshot = RegionSnapshot;

/** Whether any pixel differs from opaque white: a blank or cleared board has no content. */
function surfaceHasContent(canvas: HTMLCanvasElement): boolean {
  const data = context2d(canvas).getImageData(0, 0, canvas.width, canvas.height).data;
  for (let index = 0; index < data.length; index += 4) {
    if (data[index] !== 255 || data[index + 1] !== 255 || data[index + 2] !== 255 || data[index + 3] !== 255) {
      return true;
    }
  }
  return false;
}

function canvasPoint(canvas: HTMLCanvasElement, event: { clientX: number; clientY: number }): Point {
  const box = canvas.getBoundingClientRect();
  return pointerToCanvas({ x: event.clientX, y: event.clientY }, box, { w: canvas.width, h: canvas.height });
}

type Gesture =
  | { kind: 'stroke'; last: Point; paint: Paint; before: HTMLCanvasElement; region: Rect; widest: number }
  | { kind: 'lasso' }
  | { kind: 'move'; start: Point; lifted: LiftedPiece; before: HTMLCanvasElement; moved: Point }
  | { kind: 'pan'; startX: number; startY: number; startPan: Point };

export interface BoardSurfaceOptions {
  readPicture: PictureReader;
  getTools(): ToolState;
  getPan(): Point;
  setPan(pan: Point): void;
  /** The drawing of the active board changed and was committed (its time is stamped). */
  onCommitted(boardId: string): void;
}

export function useBoardSurface(options: BoardSurfaceOptions) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const latest = useLatest(options);
  const historyRef = useRef<DrawingHistory<Snapshot>>(emptyHistory());
  const [historySize, setHistorySize] = useState({ undo: 0, redo: 0 });
  const hasContent = useRef(false);
  const gesture = useRef<Gesture | null>(null);
  const activeBoardId = useRef<string | null>(null);
  // a board whose stored picture could not be read keeps that reference until it is drawn on
  const unreadBoards = useRef(new Set<string>());
  const touchedBoards = useRef(new Set<string>());
  const restoring = useRef(0);
  const [lassoPoints, setLassoPointsState] = useState<Point[]>([]);
  const lassoRef = useRef<Point[]>([]);
  const setLassoPoints = (next: Point[]) => {
    lassoRef.current = next;
    setLassoPointsState(next);
  };
  const [selection, setSelection] = useState<Point[] | null>(null);
  const selectionRef = useRef<Point[] | null>(null);
  const [isPanning, setIsPanning] = useState(false);

  const setHistory = (next: DrawingHistory<Snapshot>) => {
    historyRef.current = next;
    setHistorySize({ undo: next.undo.length, redo: next.redo.length });
  };
  const changeSelection = (next: Point[] | null) => {
    selectionRef.current = next;
    setSelection(next);
  };
  const surface = () => canvasRef.current;

  /** Before a change of this region (the whole board by default), from the drawing as it is now. */
  const pushDrawingSnapshot = useCallback((region?: Rect, source?: HTMLCanvasElement) => {
    const canvas = surface();
    if (!canvas) return;
    const from = source ?? canvas;
    setHistory(recordSnapshot(historyRef.current, snapshotRegion(from, region ?? wholeCanvas(canvas))));
  }, []);

  const markTouched = () => {
    if (activeBoardId.current) touchedBoards.current.add(activeBoardId.current);
  };

  const commitActiveBoard = useCallback(() => {
    const canvas = surface();
    const id = activeBoardId.current;
    if (!canvas || !id) return;
    if (unreadBoards.current.has(id) && !touchedBoards.current.has(id)) return;
    latest.current.onCommitted(id);
  }, [latest]);

  const dropLasso = useCallback(() => {
    setLassoPoints([]);
    changeSelection(null);
  }, []);

  const clearHistory = useCallback(() => setHistory(emptyHistory()), []);

  /** A white surface of the size with the board's picture fitted on it. */
  const loadBoardIntoSurface = useCallback(
    async (size: CanvasSize, board: StoryboardBoard) => {
      const canvas = surface();
      if (!canvas) return;
      activeBoardId.current = board.id;
      restoring.current += 1;
      try {
        canvas.width = size.w;
        canvas.height = size.h;
        fillWhite(canvas);
        const picture = await decodePicture(board.bitmapDataUrl, latest.current.readPicture);
        // the surface may have been given another board meanwhile
        if (activeBoardId.current !== board.id) return picture?.close();
        if (!picture) {
          hasContent.current = false;
          if (board.bitmapDataUrl) unreadBoards.current.add(board.id);
          return;
        }
        fillWhite(canvas);
        drawFitted(canvas, picture);
        picture.close();
        unreadBoards.current.delete(board.id);
        hasContent.current = surfaceHasContent(canvas);
      } finally {
        restoring.current -= 1;
      }
    },
    [latest],
  );

  const restore = useCallback((direction: 'undo' | 'redo') => {
    const canvas = surface();
    if (!canvas || restoring.current > 0 || gesture.current) return;
    const history = historyRef.current;
    const shown = direction === 'undo' ? history.undo[0] : history.redo[0];
    if (!shown) return;
    // the pixels the step replaces become the opposite step
    const opposite = restoreRegion(canvas, shown);
    const moved = (direction === 'undo' ? stepBack : stepForward)(history, opposite);
    if (moved) setHistory(moved.history);
    hasContent.current = surfaceHasContent(canvas);
    markTouched();
  }, []);
  const undo = useCallback(() => restore('undo'), [restore]);
  const redo = useCallback(() => restore('redo'), [restore]);

  const lassoFill = useCallback(() => {
    const canvas = surface();
    const polygon = selectionRef.current;
    if (!canvas || !polygon) return;
    const tools = latest.current.getTools();
    pushDrawingSnapshot(polygonBounds(polygon, { w: canvas.width, h: canvas.height }));
    fillPolygon(canvas, polygon, tools.color, tools.opacity);
    hasContent.current = true;
    markTouched();
    commitActiveBoard();
  }, [latest, pushDrawingSnapshot, commitActiveBoard]);

  const lassoErase = useCallback(() => {
    const canvas = surface();
    const polygon = selectionRef.current;
    if (!canvas || !polygon) return;
    pushDrawingSnapshot(polygonBounds(polygon, { w: canvas.width, h: canvas.height }));
    clearPolygon(canvas, polygon);
    markTouched();
    dropLasso();
    commitActiveBoard();
  }, [pushDrawingSnapshot, dropLasso, commitActiveBoard]);

  const clearActiveBoard = useCallback(() => {
    const canvas = surface();
    if (!canvas) return;
    const plan = planClear(selectionRef.current !== null, hasContent.current);
    if (plan === 'erase-selection') return lassoErase();
    if (plan === 'nothing') return;
    pushDrawingSnapshot();
    fillWhite(canvas);
    setHistory({ undo: historyRef.current.undo, redo: [] });
    hasContent.current = false;
    markTouched();
    dropLasso();
    commitActiveBoard();
  }, [lassoErase, pushDrawingSnapshot, dropLasso, commitActiveBoard]);

  const onPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const canvas = surface();
      if (!canvas || restoring.current > 0) return;
      const tools = latest.current.getTools();
      event.currentTarget.setPointerCapture?.(event.pointerId);
      event.preventDefault();
      if (tools.tool === 'pan' || event.button === 1 || event.altKey) {
        gesture.current = {
          kind: 'pan',
          startX: event.clientX,
          startY: event.clientY,
          startPan: latest.current.getPan(),
        };
        setIsPanning(true);
        return;
      }
      if (event.button !== 0) return;
      const point = canvasPoint(canvas, event);
      if (tools.tool === 'lasso') {
        changeSelection(null);
        setLassoPoints([point]);
        gesture.current = { kind: 'lasso' };
        return;
      }
      if (tools.tool === 'select') {
        const polygon = selectionRef.current;
        if (!polygon || !isInsidePolygon(point, polygon)) return;
        const before = captureBefore(canvas);
        const lifted = liftSelection(canvas, polygon);
        gesture.current = { kind: 'move', start: point, lifted, before, moved: { x: 0, y: 0 } };
        markTouched();
        return;
      }
      const paint: Paint = {
        color: tools.color,
        size: tools.size,
        opacity: tools.opacity,
        erase: tools.tool === 'eraser',
      };
      const before = captureBefore(canvas);
      const pressure = pointerPressure(event);
      paintDot(canvas, point, paint, pressure);
      markTouched();
      if (!paint.erase) hasContent.current = true;
      const width = paint.size * pressure;
      gesture.current = {
        kind: 'stroke',
        last: point,
        paint,
        before,
        region: strokeRegion([point], width),
        widest: width,
      };
    },
    [latest],
  );

  const onPointerMove = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const current = gesture.current;
      const canvas = surface();
      if (!current || !canvas) return;
      if (current.kind === 'pan') {
        latest.current.setPan({
          x: current.startPan.x + event.clientX - current.startX,
          y: current.startPan.y + event.clientY - current.startY,
        });
        return;
      }
      const point = canvasPoint(canvas, event);
      if (current.kind === 'lasso') {
        if (acceptsLassoPoint(lassoRef.current, point)) setLassoPoints([...lassoRef.current, point]);
      } else if (current.kind === 'move') {
        const dx = point.x - current.start.x;
        const dy = point.y - current.start.y;
        placeLiftedPiece(canvas, current.lifted, dx, dy);
        changeSelection(movePolygon(current.lifted.polygon, dx, dy));
      } else {
        paintSegment(canvas, current.last, point, current.paint, pointerPressure(event));
        current.last = point;
      }
    },
    [latest],
  );

  const onPointerUp = useCallback(() => {
    const current = gesture.current;
    gesture.current = null;
    setIsPanning(false);
    if (!current || current.kind === 'pan') return;
    if (current.kind === 'lasso') {
      changeSelection(closedSelection(lassoRef.current));
      setLassoPoints([]);
    }
    if (current.kind === 'stroke') pushDrawingSnapshot(current.region, current.before);
    if (current.kind === 'move') {
      const { origin, piece, rest } = current.lifted;
      const to = { ...origin, x: origin.x + current.moved.x, y: origin.y + current.moved.y };
      pushDrawingSnapshot(unionRegion(origin, to), current.before);
      rest.width = piece.width = 0;
    }
    if (current.kind !== 'lasso') {
      current.before.width = 0;
      commitActiveBoard();
    }
  }, [pushDrawingSnapshot, commitActiveBoard]);

  /**
   * The picture saving hands to the node: the surface flattened on white; null when the active
   * board's stored picture could not be read and nothing was drawn (the node keeps its own).
   */
  const flattenedPicture = useCallback(async (): Promise<string | null> => {
    const canvas = surface();
    const id = activeBoardId.current;
    if (!canvas || !id || (unreadBoards.current.has(id) && !touchedBoards.current.has(id))) return null;
    return blobToDataUrl(await encodePng(copyCanvas(canvas, true)));
  }, []);

  const currentDrawing = useCallback(async (): Promise<string | null> => {
    const canvas = surface();
    return canvas ? blobToDataUrl(await encodePng(copyCanvas(canvas))) : null;
  }, []);

  const attachCanvas = useCallback((canvas: HTMLCanvasElement | null) => {
    canvasRef.current = canvas;
  }, []);
  const isUnread = useCallback(
    (boardId: string) => unreadBoards.current.has(boardId) && !touchedBoards.current.has(boardId),
    [],
  );

  return {
    attachCanvas,
    historySize,
    lassoPoints,
    selection,
    isPanning,
    loadBoardIntoSurface,
    commitActiveBoard,
    pushDrawingSnapshot,
    clearHistory,
    dropLasso,
    undo,
    redo,
    lassoFill,
    lassoErase,
    clearActiveBoard,
    flattenedPicture,
    currentDrawing,
    isUnread,
    onPointerDown,
    onPointerMove,
    onPointerUp,
  };
}

export type BoardSurface = ReturnType<typeof useBoardSurface>;
