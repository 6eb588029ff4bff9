// The full-window storyboard editor of a doodle node. It works on its own copy of the node's
// storyboard, read once when it opens, and hands a picture and the document back only on save.
// Storage stays with the root: pictures are read and shown through the services it passes in.
import { isBlockingDialogOpen } from '../foundation/blockingDialog';
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type Ref,
} from 'react';
import { ImageUp } from 'lucide-react';
import { defaultModelCatalog, type ModelDefinition } from '../ai/catalog';
import { dataUrlToBytes } from '../foundation/dataUrl';
import { clock, DELAYS } from '../foundation/clock';
import { useLanguage } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { isTypingTarget } from '../media-views/typingTarget';
import {
  clickBoardCard,
  deleteBoard,
  duplicateBoard,
  addBoard,
  moveBoard,
  openBoardList,
  selectAllForReview,
  switchBoard,
  type BoardListState,
  type BoardResult,
} from './boardOperations';
import { BoardPicture } from './BoardPicture';
import {
  dragBoardBoundary,
  durationFromSeconds,
  onionSkinLayers,
  OPENING_FRAME_RATE,
  setBoardDuration,
  type FrameRate,
} from './boardTiming';
import {
  CLOSED_REVIEW,
  closeReview as closeReviewList,
  openReview as openReviewList,
  removeFromReview,
  restoreToReview,
  stepReview,
  type ReviewState,
} from './reviewMode';
import { StoryboardReview, type ReviewAnchor } from './StoryboardReview';
import {
  BarButton,
  BarIcon,
  StoryboardBottomBar,
  type BottomPopover,
  type OnionSettings,
  type StripMode,
} from './StoryboardBottomBar';
import { decodePicture, renderBlankBoard, renderRefitted, type PictureReader } from './boardBitmaps';
import { DoodleTopBar, type TopPopover } from './DoodleTopBar';
import { NO_GUIDES, type Guides } from './editorChoices';
import { releasesHeldPan, resolveEditorKey, type EditorKeyAction } from './editorKeys';
import {
  fitViewZoom,
  OPENING_ZOOM,
  pointerToCanvas,
  UNCOVERED,
  wheelZoom,
  zoomByStep,
  type Point,
  type StageCover,
} from './editorView';
import { boardsForSave, buildStoryboardDocument, normalizeStoryboardDocument } from './storyboardDocument';
import { SurfaceOverlay } from './SurfaceOverlay';
import { LayerButton, LayerPopover } from './LayerPopover';
import { usePromptDialog } from './PromptDialog';
import { promptReferenceLayers } from './references';
import { REFERENCE_DRAG_TYPE, ReferencePanel } from './ReferencePanel';
import { MARKER_LAYER_NAME, referencedLayerIds, RESULT_SLOT_NAME } from './slots';
import { SlotLayers } from './SlotLayers';
import { useFilePicker } from './useFilePicker';
import { useSlotsAndReferences } from './useSlotsAndReferences';
import { defaultGenerationServices, type GenerationServices } from './boardGeneration';
import {
  boardPngName,
  inlineStoredPictures,
  readStoredPicture,
  STORYBOARD_JSON_NAME,
  storyboardJsonBlob,
} from './storyboardExport';
import { STORY_FILE_ACCEPT } from './storyFiles';
import { StoryPanel } from './StoryPanel';
import { useBoardGeneration } from './useBoardGeneration';
import { useStoryPanel } from './useStoryPanel';
import {
  chooseColor,
  initialToolState,
  selectBrush,
  selectBrushWithColor,
  selectBrushPreset,
  selectEraser,
  selectTool,
  setToolOpacity,
  setToolSize,
  toolSizeMax,
  type ToolState,
} from './toolState';
import { useBoardPlayback } from './useBoardPlayback';
import { useBoardSurface } from './useBoardSurface';
import type { CanvasSize, OpenedStoryboard, StoryboardBoard, StoryboardDocument } from '../canvas/records/storyboard';
import { downloadBlob } from '../foundation/objectUrls';

export const STORYBOARD_HINT = '滚轮缩放 · 空格拖动画布 · 保存后更新涂鸦节点预览';
/** The side panels' widths, as they are drawn. */
const SIDE_PANEL_WIDTH = { left: 254, right: 304 };
const HINT_GAP = 8;

/** What the editor may ask of the root: it never reads storage itself. */
export interface DoodleServices {
  /** A displayable address for a stored picture, or null. */
  resolvePictureUrl(reference: string): Promise<string | null>;
  /** The bytes of a stored picture, read the way the root reads media. */
  readPicture: PictureReader;
  /** The image clients; the program's own when absent. */
  generation?: GenerationServices;
}

export interface DoodleModalHandle {
  /** Saves and closes as the save button does; settles when the root has taken the result. */
  save(): Promise<void>;
}

export interface DoodleModalProps {
  isOpen: boolean;
  onClose(): void;
  /**
   * The flattened picture (null: the active board's stored picture could not be read and nothing
   * was drawn, so the node keeps its own), the canvas size and the document.
   */
  onSave(picture: string | null, width: number, height: number, document: StoryboardDocument): unknown;
  canvasTheme: string;
  initialContent?: string;
  initialDoodleData?: unknown;
  /** Offered to the editor's image generation. */
  models?: readonly ModelDefinition[];
  showToast?: (message: string) => void;
  services: DoodleServices;
  ref?: Ref<DoodleModalHandle>;
}

export function DoodleModal(props: DoodleModalProps) {
  if (!props.isOpen) return null;
  return <DoodleEditor {...props} />;
}

function DoodleEditor({
  onClose,
  onSave,
  canvasTheme,
  initialContent,
  initialDoodleData,
  models = defaultModelCatalog,
  showToast,
  services,
  ref,
}: DoodleModalProps) {
  const { t } = useLanguage();
  const isLight = canvasTheme === 'light';
  const [opened] = useState(() => normalizeStoryboardDocument(initialDoodleData, initialContent, renderBlankBoard));
  const [size, setSize] = useState<CanvasSize>(opened.canvasSize);
  const [boards, setBoards] = useState<StoryboardBoard[]>(opened.boards);
  const boardsRef = useRef(boards);
  const [activeBoardId, setActiveBoardId] = useState(opened.activeBoardId);
  const activeIdRef = useRef(activeBoardId);
  const [review, setReview] = useState(() => {
    const { reviewIds, anchorId, focusId } = openBoardList(opened.boards, opened.activeBoardId);
    return { reviewIds, anchorId, focusId };
  });
  const reviewRef = useRef(review);
  const [fps, setFps] = useState<FrameRate>(OPENING_FRAME_RATE);
  const [stripMode, setStripMode] = useState<StripMode>('boards');
  const { shownId, start: startPlayback, stop: stopPlayback } = useBoardPlayback(boardsRef);
  const [onion, setOnion] = useState<OnionSettings>({ on: false, layers: 1, opacity: 0.32 });
  const [bottomPopover, setBottomPopover] = useState<BottomPopover | null>(null);
  const [reviewMode, setReviewMode] = useState<ReviewState>(CLOSED_REVIEW);
  const reviewModeRef = useRef(reviewMode);
  const [reviewAnchor, setReviewAnchor] = useState<ReviewAnchor | null>(null);
  const surfaceBoxRef = useRef<HTMLDivElement | null>(null);
  const boardQueue = useRef<Promise<void>>(Promise.resolve());
  const [tools, setTools] = useState<ToolState>(initialToolState);
  const toolsRef = useRef(tools);
  const [zoom, setZoom] = useState(OPENING_ZOOM);
  const [pan, setPanState] = useState<Point>({ x: 0, y: 0 });
  const panRef = useRef(pan);
  const [guides, setGuides] = useState<Guides>(NO_GUIDES);
  const [popover, setPopover] = useState<TopPopover | null>(null);
  const [bars, setBars] = useState({ top: true, bottom: true, left: false, right: false });
  const [hintVisible, setHintVisible] = useState(true);
  const [ringAt, setRingAt] = useState<Point | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);
  const topBarRef = useRef<HTMLDivElement | null>(null);
  const bottomBarRef = useRef<HTMLDivElement | null>(null);
  const [cover, setCover] = useState<StageCover>(UNCOVERED);
  const popoverOpenRef = useRef(false);
  const saving = useRef<Promise<void> | null>(null);
  const [layerPopover, setLayerPopover] = useState<{ boardId: string; anchor: Element } | null>(null);
  const prompt = usePromptDialog();
  const picker = useFilePicker();
  const { story, storyRef, actions: storyActions } = useStoryPanel(opened, prompt.ask, showToast);

  const changeTools = useCallback((update: (state: ToolState) => ToolState) => {
    toolsRef.current = update(toolsRef.current);
    setTools(toolsRef.current);
  }, []);
  const changeBoards = useCallback((update: (list: StoryboardBoard[]) => StoryboardBoard[]) => {
    boardsRef.current = update(boardsRef.current);
    setBoards(boardsRef.current);
  }, []);
  const setPan = useCallback((next: Point) => {
    panRef.current = next;
    setPanState(next);
  }, []);

  const { references, referencesRef, previewId, slots, referenceActions } = useSlotsAndReferences({
    initialLayers: opened.referenceLayers,
    initialPromptReferenceIds: opened.promptReferenceIds,
    boardsRef,
    activeIdRef,
    changeBoards,
    story: () => storyRef.current,
    showToast,
  });

  const surface = useBoardSurface({
    readPicture: services.readPicture,
    getTools: () => toolsRef.current,
    getPan: () => panRef.current,
    setPan,
    onCommitted: (boardId) => {
      const at = clock().now();
      changeBoards((list) => list.map((board) => (board.id === boardId ? { ...board, updatedAt: at } : board)));
    },
  });
  const {
    attachCanvas,
    loadBoardIntoSurface,
    lassoPoints,
    selection,
    historySize,
    isPanning,
    lassoFill,
    undo,
    redo,
    clearActiveBoard,
    onPointerDown: onSurfacePointerDown,
    onPointerMove: onSurfacePointerMove,
    onPointerUp: onSurfacePointerUp,
  } = surface;

  const activeBoard = boards.find((board) => board.id === activeBoardId) ?? boards[0];
  const shownBoard = shownId === null ? undefined : boards.find((board) => board.id === shownId);
  const onionLayers = onion.on ? onionSkinLayers(boards, activeBoard.id, onion.layers, onion.opacity) : [];

  // the surface exists after the first render: the board is loaded on the next frame
  useEffect(() => {
    const board = boardsRef.current.find((entry) => entry.id === opened.activeBoardId) ?? boardsRef.current[0];
    const frame = requestAnimationFrame(() => void loadBoardIntoSurface(opened.canvasSize, board));
    return () => cancelAnimationFrame(frame);
  }, [opened.activeBoardId, loadBoardIntoSurface, opened.canvasSize]);

  const listNow = useCallback(
    (): BoardListState => ({ boards: boardsRef.current, activeBoardId: activeIdRef.current, ...reviewRef.current }),
    [],
  );
  const applyList = useCallback((state: BoardListState) => {
    boardsRef.current = state.boards;
    setBoards(state.boards);
    activeIdRef.current = state.activeBoardId;
    setActiveBoardId(state.activeBoardId);
    reviewRef.current = { reviewIds: state.reviewIds, anchorId: state.anchorId, focusId: state.focusId };
    setReview(reviewRef.current);
  }, []);

  /** The surface's drawing goes into its board; a picture that never loaded keeps its stored reference. */
  const commitDrawing = useCallback(async () => {
    const id = activeIdRef.current;
    surface.commitActiveBoard();
    if (surface.isUnread(id)) return;
    const drawing = await surface.currentDrawing();
    if (drawing && activeIdRef.current === id) {
      changeBoards((list) => list.map((board) => (board.id === id ? { ...board, bitmapDataUrl: drawing } : board)));
    }
  }, [surface, changeBoards]);

  // operations run one after another: each works on the list the previous one left
  const runBoards = useCallback(
    (operation: (state: BoardListState) => BoardResult) => {
      boardQueue.current = boardQueue.current.then(async () => {
        await commitDrawing();
        const { state, effects } = operation(listNow());
        applyList(state);
        if (effects.stopPlayback) stopPlayback();
        if (effects.dropLasso) surface.dropLasso();
        if (effects.clearUndo) surface.clearHistory();
        if (effects.clearActive) surface.clearActiveBoard();
        if (effects.load) await loadBoardIntoSurface(size, effects.load);
      });
      return boardQueue.current;
    },
    [commitDrawing, listNow, applyList, surface, loadBoardIntoSurface, size, stopPlayback],
  );

  const changeReviewMode = useCallback((next: ReviewState) => {
    reviewModeRef.current = next;
    setReviewMode(next);
    if (!next.isOpen) setHintVisible(true);
  }, []);
  const openReview = useCallback(async () => {
    await commitDrawing();
    const opened = openReviewList(listNow());
    if (!opened) return;
    const box = surfaceBoxRef.current?.getBoundingClientRect();
    setReviewAnchor(
      box && box.width > 0
        ? { x: box.left + box.width / 2, y: box.top + box.height / 2, width: box.width, height: box.height }
        : null,
    );
    applyList(opened.list);
    stopPlayback();
    setBottomPopover(null);
    reviewModeRef.current = opened.review;
    setReviewMode(opened.review);
  }, [commitDrawing, listNow, applyList, stopPlayback]);
  const closeReview = useCallback(() => {
    applyList(closeReviewList(listNow()));
    changeReviewMode({ ...reviewModeRef.current, isOpen: false });
  }, [applyList, listNow, changeReviewMode]);
  const runReview = useCallback(
    (step: 'close' | 'previous' | 'next' | 'remove' | 'restore') => {
      if (step === 'close') return closeReview();
      if (step === 'previous' || step === 'next') return applyList(stepReview(listNow(), step === 'next' ? 1 : -1));
      const moved = (step === 'remove' ? removeFromReview : restoreToReview)(listNow(), reviewModeRef.current);
      applyList(moved.review.isOpen ? moved.list : closeReviewList(moved.list));
      changeReviewMode(moved.review);
    },
    [closeReview, applyList, listNow, changeReviewMode],
  );

  const togglePlayback = useCallback(() => {
    void commitDrawing();
    if (shownId !== null) stopPlayback();
    else startPlayback(activeIdRef.current);
  }, [commitDrawing, shownId, stopPlayback, startPlayback]);

  useEffect(() => {
    if (!hintVisible) return;
    const timer = clock().setTimeout(() => setHintVisible(false), DELAYS.storyboardHint);
    return () => clock().clearTimeout(timer);
  }, [hintVisible]);

  // what the bars and panels take of the stage, read from their laid-out boxes (a hidden bar
  // slides away by a transform, so it counts by its state, not by where it is drawn)
  const coverNow = useCallback((): StageCover => {
    if (reviewMode.isOpen) return UNCOVERED;
    const stage = stageRef.current;
    const top = topBarRef.current;
    const bottom = bottomBarRef.current;
    return {
      top: bars.top && top ? top.offsetTop + top.offsetHeight : 0,
      bottom: bars.bottom && bottom && stage ? stage.clientHeight - bottom.offsetTop : 0,
      left: bars.left ? SIDE_PANEL_WIDTH.left : 0,
      right: bars.right ? SIDE_PANEL_WIDTH.right : 0,
    };
  }, [bars, reviewMode.isOpen]);

  useLayoutEffect(() => {
    const measure = () => setCover(coverNow());
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [coverNow]);

  const fittedZoom = useCallback(() => {
    const box = stageRef.current?.getBoundingClientRect();
    return fitViewZoom({ width: box?.width ?? 0, height: box?.height ?? 0 }, size, coverNow());
  }, [size, coverNow]);

  const fitView = useCallback(() => {
    setZoom(fittedZoom());
    setPan({ x: 0, y: 0 });
  }, [fittedZoom, setPan]);

  // a window too small for the opening zoom opens the board fitted instead
  const openingZoomSet = useRef(false);
  useLayoutEffect(() => {
    if (openingZoomSet.current) return;
    openingZoomSet.current = true;
    setZoom(Math.min(OPENING_ZOOM, fittedZoom()));
  }, [fittedZoom]);

  useEffect(() => {
    popoverOpenRef.current = popover !== null || bottomPopover !== null || layerPopover !== null;
  }, [popover, bottomPopover, layerPopover]);

  const changeCanvasSize = useCallback(
    async (next: CanvasSize) => {
      setPopover(null);
      if (next.w === size.w && next.h === size.h) return;
      surface.commitActiveBoard();
      const current = await surface.currentDrawing();
      const at = clock().now();
      const refitted = await Promise.all(
        boardsRef.current.map(async (board) => {
          const drawing = board.id === activeBoard.id && !surface.isUnread(board.id) ? current : null;
          const picture = await decodePicture(drawing ?? board.bitmapDataUrl, services.readPicture);
          // a stored picture that cannot be read keeps its reference instead of turning white
          if (!picture && board.bitmapDataUrl && !drawing) return board;
          try {
            return { ...board, bitmapDataUrl: renderRefitted(picture, next), updatedAt: at };
          } finally {
            picture?.close();
          }
        }),
      );
      changeBoards(() => refitted);
      setSize(next);
      surface.dropLasso();
      surface.clearHistory();
      const active = refitted.find((board) => board.id === activeBoard.id) ?? refitted[0];
      await loadBoardIntoSurface(next, active);
    },
    [size, surface, activeBoard.id, services.readPicture, changeBoards, loadBoardIntoSurface],
  );

  /** The document's parts as they stand, around a board list. */
  const documentParts = useCallback(
    (list: StoryboardBoard[]): OpenedStoryboard => {
      const current = storyRef.current;
      return {
        canvasSize: size,
        activeBoardId: activeIdRef.current,
        boards: list,
        referenceLayers: referencesRef.current.layers,
        storyText: current.storyText,
        storyMode: current.storyMode,
        storySegments: current.storySegments,
        extractedAssets: current.extractedAssets,
        storyboardRows: current.storyboardRows,
        generationPrompt: current.generationPrompt,
        generationModelId: current.generationModelId,
        promptReferenceIds: referencesRef.current.promptReferenceIds,
      };
    },
    [size, storyRef, referencesRef],
  );

  const generation = useBoardGeneration({
    services: services.generation ?? defaultGenerationServices,
    models,
    size,
    boardsRef,
    activeIdRef,
    storyRef,
    referencesRef,
    placeOnBoards: (update) => {
      const next = update(boardsRef.current);
      if (!next) return false;
      changeBoards(() => next);
      return true;
    },
    showToast,
  });

  const saveStoryboard = useCallback((): Promise<void> => {
    if (saving.current) return saving.current;
    saving.current = (async () => {
      surface.dropLasso();
      const picture = await surface.flattenedPicture();
      // only the active board is drawn on: the others keep the drawings they were opened or refitted with
      const drawn = boardsRef.current;
      const parts = documentParts(boardsForSave(drawn, activeBoard.id, picture, size, renderBlankBoard));
      const result = onSave(
        picture,
        size.w,
        size.h,
        buildStoryboardDocument({ ...parts, activeBoardId: activeBoard.id }),
      );
      onClose();
      await result;
    })();
    return saving.current;
  }, [surface, activeBoard.id, documentParts, size, onSave, onClose]);

  /** After the drawing is committed: the active board's PNG as drawn, erased areas transparent. */
  const exportBoardPng = useCallback(() => {
    boardQueue.current = boardQueue.current.then(async () => {
      await commitDrawing();
      const position = boardsRef.current.findIndex((board) => board.id === activeIdRef.current);
      const board = boardsRef.current[position];
      if (!board) return;
      const drawing = board.bitmapDataUrl;
      const blob = drawing.startsWith('data:')
        ? new Blob([dataUrlToBytes(drawing) as BlobPart], { type: 'image/png' })
        : await readStoredPicture(drawing, services.readPicture);
      downloadBlob(blob, boardPngName(position + 1));
    });
  }, [commitDrawing, services.readPicture]);

  const exportStoryboardJson = useCallback(() => {
    boardQueue.current = boardQueue.current.then(async () => {
      await commitDrawing();
      const document = buildStoryboardDocument(documentParts(boardsRef.current));
      downloadBlob(
        storyboardJsonBlob(await inlineStoredPictures(document, services.readPicture)),
        STORYBOARD_JSON_NAME,
      );
    });
  }, [commitDrawing, documentParts, services.readPicture]);

  useImperativeHandle(ref, () => ({ save: saveStoryboard }), [saveStoryboard]);

  const runKeyAction = useCallback(
    (action: EditorKeyAction): boolean => {
      switch (action.type) {
        case 'clear-board':
          surface.clearActiveBoard();
          return true;
        case 'delete-board':
          void runBoards(deleteBoard);
          return true;
        case 'toggle-review':
          if (reviewModeRef.current.isOpen) closeReview();
          else void openReview();
          return true;
        case 'review':
          runReview(action.step);
          return true;
        case 'select-all-for-review':
          applyList(selectAllForReview(listNow()));
          return true;
        case 'tool':
          if (action.tool === 'brush') changeTools(selectBrush);
          else if (action.tool === 'eraser') changeTools(selectEraser);
          else changeTools((state) => selectTool(state, action.tool as 'lasso' | 'select'));
          return true;
        case 'size':
          changeTools((state) => setToolSize(state, Math.min(toolSizeMax(state.tool), state.size + action.delta)));
          return true;
        case 'opacity':
          changeTools((state) => setToolOpacity(state, action.value));
          return true;
        case 'undo':
          surface.undo();
          return true;
        case 'redo':
          surface.redo();
          return true;
        case 'hold-pan':
          changeTools((state) => selectTool(state, 'pan'));
          return true;
        case 'close-popover':
          setPopover(null);
          setBottomPopover(null);
          setLayerPopover(null);
          return true;
        case 'toggle': {
          const key = (
            { 'left-panel': 'left', 'right-panel': 'right', 'top-bar': 'top', 'bottom-bar': 'bottom' } as const
          )[action.part];
          setBars((state) => ({ ...state, [key]: !state[key] }));
          return true;
        }
        default:
          // review and the board list come with the board operations
          return false;
      }
    },
    [surface, changeTools, runBoards, applyList, listNow, closeReview, openReview, runReview],
  );

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isBlockingDialogOpen()) return;
      const action = resolveEditorKey(event, {
        isTyping: isTypingTarget(event.target),
        isReviewing: reviewModeRef.current.isOpen,
        hasPopover: popoverOpenRef.current,
      });
      if (!action) return;
      if (action.type === 'hold-pan' && toolsRef.current.tool === 'pan') {
        event.preventDefault();
        return;
      }
      if (runKeyAction(action)) {
        event.preventDefault();
        event.stopPropagation();
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (releasesHeldPan(event.key, toolsRef.current.tool)) changeTools(selectBrush);
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp, true);
    };
  }, [runKeyAction, changeTools]);

  const togglePopover = (next: TopPopover) => setPopover((current) => (current === next ? null : next));

  const trackRing = (event: ReactPointerEvent<HTMLElement>) => {
    if (toolsRef.current.tool !== 'eraser') return;
    const box = event.currentTarget.getBoundingClientRect();
    setRingAt(pointerToCanvas({ x: event.clientX, y: event.clientY }, box, size));
  };

  const pickImage = (onFiles: (files: File[]) => void, multiple = false) =>
    picker.open({ accept: 'image/*', multiple }, onFiles);
  const renameSlot = async (boardId: string, slotId: string) => {
    const slot = boardsRef.current.find((board) => board.id === boardId)?.imageSlots.find((s) => s.id === slotId);
    if (!slot) return;
    const answer = await prompt.ask(
      '重命名图层',
      slot.name || (slot.kind === 'result' ? RESULT_SLOT_NAME : MARKER_LAYER_NAME),
    );
    if (answer !== null) slots.rename(boardId, slotId, answer);
  };
  const popoverBoard = layerPopover ? boards.find((board) => board.id === layerPopover.boardId) : undefined;
  const closeLayerPopover = useCallback(() => setLayerPopover(null), []);
  const importImage = () => pickImage((files) => void slots.importIntoActiveBoard(files));
  const importTitle = '导入图片到当前画板图槽';
  const cursor =
    tools.tool === 'pan'
      ? isPanning
        ? 'grabbing'
        : 'grab'
      : tools.tool === 'eraser'
        ? 'none'
        : tools.tool === 'select'
          ? 'move'
          : 'crosshair';
  const background = isLight ? '#f5f5f4' : '#0a0a0a';
  const labels = useMemo(
    () => ({ thickness: t('thickness'), undoTip: t('undoTip'), redo: t('redo'), saveAndClose: t('saveAndClose') }),
    [t],
  );

  return (
    <div
      data-testid={TEST_IDS.storyboardEditor}
      className={`fixed inset-0 overflow-hidden select-none ${isLight ? 'text-neutral-800' : 'text-neutral-100'}`}
      style={{ zIndex: Z_INDEX.storyboardEditor, background }}
      // files dropped here belong to no one yet: the page must neither open them nor pass them to the canvas
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      <div
        ref={stageRef}
        className="absolute inset-0"
        onWheel={(event) => setZoom((current) => wheelZoom(current, event.deltaY))}
        onPointerDown={() => {
          setPopover(null);
          setBottomPopover(null);
        }}
      >
        <div
          ref={surfaceBoxRef}
          className="absolute"
          style={{
            left: '50%',
            top: '47%',
            width: size.w,
            height: size.h,
            transform: `translate(-50%, -50%) translate(${pan.x}px, ${pan.y}px) scale(${zoom})`,
          }}
        >
          <div
            className="relative h-full w-full overflow-hidden rounded-xl bg-white shadow-2xl"
            onDragOver={(event) => {
              if (event.dataTransfer.types.includes(REFERENCE_DRAG_TYPE)) event.preventDefault();
            }}
            onDrop={(event) => {
              const id = event.dataTransfer.getData(REFERENCE_DRAG_TYPE);
              const box = event.currentTarget.getBoundingClientRect();
              if (id) slots.placeMarker(id, pointerToCanvas({ x: event.clientX, y: event.clientY }, box, size), size);
            }}
          >
            <canvas
              ref={attachCanvas}
              data-testid={TEST_IDS.storyboardSurface}
              width={size.w}
              height={size.h}
              className="absolute inset-0 h-full w-full touch-none"
              style={{ cursor }}
              onPointerDown={(event) => {
                event.stopPropagation();
                setPopover(null);
                onSurfacePointerDown(event);
              }}
              onPointerMove={(event) => {
                trackRing(event);
                onSurfacePointerMove(event);
              }}
              onPointerUp={onSurfacePointerUp}
              onPointerCancel={onSurfacePointerUp}
              onPointerLeave={() => setRingAt(null)}
            />
            <SlotLayers
              board={activeBoard}
              promptReferences={promptReferenceLayers(references.layers, references.promptReferenceIds)}
              preview={references.layers.find((layer) => layer.id === previewId && layer.dataUrl) ?? null}
              resolve={services.resolvePictureUrl}
            />
            {onionLayers.map((layer) => (
              <BoardPicture
                key={`onion-${layer.board.id}`}
                reference={layer.board.bitmapDataUrl}
                resolve={services.resolvePictureUrl}
                className="pointer-events-none absolute inset-0 h-full w-full object-contain"
                style={{ opacity: layer.opacity, mixBlendMode: 'multiply' }}
              />
            ))}
            {shownBoard && (
              <div
                data-testid={TEST_IDS.storyboardPlaybackFrame}
                data-board-id={shownBoard.id}
                className="pointer-events-none absolute inset-0 bg-white"
              >
                <BoardPicture
                  reference={shownBoard.bitmapDataUrl}
                  resolve={services.resolvePictureUrl}
                  className="absolute inset-0 h-full w-full object-contain"
                />
              </div>
            )}
            <SurfaceOverlay
              size={size}
              guides={guides}
              lasso={lassoPoints.length > 0 ? lassoPoints : (selection ?? [])}
              eraserRing={
                tools.tool === 'eraser' && ringAt ? { at: ringAt, radius: Math.max(1, tools.size / 2) } : null
              }
            />
          </div>
        </div>
      </div>
      <DoodleTopBar
        barRef={topBarRef}
        isLight={isLight}
        isVisible={bars.top && !reviewMode.isOpen}
        labels={labels}
        size={size}
        tools={tools}
        popover={popover}
        guides={guides}
        zoom={zoom}
        hasSelection={selection !== null}
        canUndo={historySize.undo > 0}
        canRedo={historySize.redo > 0}
        onTogglePopover={togglePopover}
        onChangeCanvasSize={(next) => void changeCanvasSize(next)}
        onBrush={() => {
          changeTools(selectBrush);
          togglePopover('brush');
        }}
        onPreset={(id) => {
          changeTools((state) => selectBrushPreset(state, id));
          setPopover(null);
        }}
        onEraser={() => changeTools(selectEraser)}
        onTool={(tool) => changeTools((state) => selectTool(state, tool))}
        onSize={(value) => changeTools((state) => setToolSize(state, value))}
        onOpacity={(value) => changeTools((state) => setToolOpacity(state, value))}
        onColorSwatch={() => {
          changeTools((state) => selectBrushWithColor(state));
          togglePopover('color');
        }}
        onColor={(color) => changeTools((state) => chooseColor(state, color))}
        onFillSelection={lassoFill}
        onToggleGuide={(guide) => setGuides((state) => ({ ...state, [guide]: !state[guide] }))}
        onZoom={(direction) => setZoom((current) => zoomByStep(current, direction))}
        onFit={fitView}
        onUndo={undo}
        onRedo={redo}
        onClear={clearActiveBoard}
        onSave={() => void saveStoryboard()}
      />
      <StoryboardBottomBar
        barRef={bottomBarRef}
        isLight={isLight}
        isVisible={bars.bottom && !reviewMode.isOpen}
        list={{ boards, activeBoardId: activeBoard.id, ...review }}
        fps={fps}
        mode={stripMode}
        isPlaying={shownId !== null}
        onion={onion}
        popover={bottomPopover}
        resolve={services.resolvePictureUrl}
        renderCardCorner={(board) => (
          <LayerButton
            board={board}
            isOpen={layerPopover?.boardId === board.id}
            onToggle={(anchor) =>
              setLayerPopover((current) => (current?.boardId === board.id ? null : { boardId: board.id, anchor }))
            }
          />
        )}
        trailing={
          <>
            <BarButton title={importTitle} testId={TEST_IDS.storyboardImportImage} onClick={importImage}>
              <BarIcon icon={ImageUp} />
            </BarButton>
            <BarButton title={importTitle} testId={TEST_IDS.storyboardImportImage} onClick={importImage}>
              导入图片
            </BarButton>
            <BarButton title="导出当前画板 PNG" testId={TEST_IDS.storyboardExportPng} onClick={exportBoardPng}>
              PNG
            </BarButton>
            <BarButton title="导出分镜 JSON" testId={TEST_IDS.storyboardExportJson} onClick={exportStoryboardJson}>
              JSON
            </BarButton>
          </>
        }
        onTogglePopover={(next) => setBottomPopover((current) => (current === next ? null : next))}
        onTogglePlayback={togglePlayback}
        onToggleMode={() => setStripMode((mode) => (mode === 'boards' ? 'timeline' : 'boards'))}
        onOpenReview={() => void openReview()}
        onOnion={setOnion}
        onCardClick={(id, modifiers) => void runBoards((state) => clickBoardCard(state, id, modifiers))}
        onMoveBoard={(from, to) => void runBoards((state) => moveBoard(state, from, to))}
        onSeconds={(text) =>
          changeBoards((list) => setBoardDuration(list, activeIdRef.current, durationFromSeconds(text), clock().now()))
        }
        onFps={setFps}
        onBoundaryDrag={(drag, x) => changeBoards((list) => dragBoardBoundary(list, drag, x, clock().now()))}
        onAdd={() => void runBoards((state) => addBoard(state, size, renderBlankBoard))}
        onDuplicate={() => void runBoards((state) => duplicateBoard(state, size, renderBlankBoard))}
        onDelete={() => void runBoards(deleteBoard)}
      />
      <ReferencePanel
        isLight={isLight}
        isVisible={bars.left && !reviewMode.isOpen}
        layers={references.layers}
        referenced={referencedLayerIds(references.promptReferenceIds, activeBoard)}
        previewId={previewId}
        resolve={services.resolvePictureUrl}
        onPick={(position) => pickImage((files) => void referenceActions.upload(files, position), true)}
        onTogglePreview={referenceActions.togglePreview}
        onRemove={referenceActions.remove}
        onMove={referenceActions.move}
        onDragStart={referenceActions.clearPreview}
      />
      <StoryPanel
        isLight={isLight}
        isVisible={bars.right && !reviewMode.isOpen}
        story={story}
        actions={storyActions}
        models={models}
        promptReferences={promptReferenceLayers(references.layers, references.promptReferenceIds)}
        isGenerating={generation.status === 'pending'}
        resolve={services.resolvePictureUrl}
        onUploadStory={() =>
          picker.open(
            { accept: STORY_FILE_ACCEPT, multiple: false },
            ([file]) => void storyActions.uploadStoryFile(file),
          )
        }
        onAttachReference={referenceActions.attach}
        onDropReference={referenceActions.drop}
        onGenerate={() => void generation.generate()}
      />
      {popoverBoard && layerPopover && !reviewMode.isOpen && (
        <LayerPopover
          board={popoverBoard}
          anchor={layerPopover.anchor}
          resolve={services.resolvePictureUrl}
          onClose={closeLayerPopover}
          onActivate={(slotId) => slots.activate(popoverBoard.id, slotId)}
          onUpload={(position) => pickImage((files) => void slots.upload(popoverBoard.id, position, files))}
          onMove={(from, to) => slots.move(popoverBoard.id, from, to)}
          onToggleVisible={(slotId) => slots.toggleVisible(popoverBoard.id, slotId)}
          onRename={(slotId) => void renameSlot(popoverBoard.id, slotId)}
          onTakeIntoReferences={(slotId) => slots.takeIntoReferences(popoverBoard.id, slotId)}
          onClearOrDelete={(slotId) => slots.clearOrDelete(popoverBoard.id, slotId)}
        />
      )}
      {picker.element}
      {prompt.dialog}
      {reviewMode.isOpen && (
        <StoryboardReview
          list={{ boards, activeBoardId: activeBoard.id, ...review }}
          anchor={reviewAnchor}
          size={size}
          canRestore={reviewMode.removedIds.length > 0}
          resolve={services.resolvePictureUrl}
          onFocus={(id) => applyList({ ...listNow(), focusId: id })}
          onStep={(step) => runReview(step === 1 ? 'next' : 'previous')}
          onRemove={() => runReview('remove')}
          onRestore={() => runReview('restore')}
          onMakeCurrent={() => {
            const focused = listNow().focusId;
            void (focused ? runBoards((state) => switchBoard(state, focused)) : Promise.resolve()).then(closeReview);
          }}
          onClose={closeReview}
        />
      )}
      {hintVisible && !reviewMode.isOpen && (
        <div
          data-testid={TEST_IDS.storyboardHint}
          className="pointer-events-none absolute left-1/2 -translate-x-1/2 rounded-full bg-black/60 px-4 py-1.5 text-xs text-white"
          // above the board strip, which it would cover at the bottom of a small window
          style={{ bottom: cover.bottom > 0 ? cover.bottom + HINT_GAP : HINT_GAP * 3 }}
        >
          {STORYBOARD_HINT}
        </div>
      )}
    </div>
  );
}
