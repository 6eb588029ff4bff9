// The storyboard a doodle node carries: its records, how any stored form of it opens, and the one
// writer of the version-3 document. No React and no canvas: a blank drawing comes from the caller.
import { now } from '../foundation/clock';
import { randomBase36 } from '../foundation/ids';
import type {
  CanvasSize,
  SlotKind,
  BoardImageSlot,
  StoryboardBoard,
  StoryboardReferenceLayer,
  StoryMode,
  StorySegment,
  ExtractedStoryAsset,
  StoryboardRow,
  OpenedStoryboard,
  StoryboardDocument,
} from '../canvas/records/storyboard';

export const STORYBOARD_VERSION = 3;
export const DEFAULT_CANVAS_SIZE: CanvasSize = { w: 1920, h: 1080 };
/** Larger sides would make one board's bitmap too big for the web view's canvas limits. */
export const MAX_CANVAS_SIDE = 4096;
export const DEFAULT_BOARD_DURATION_MS = 2000;
export const DEFAULT_STORY_MODE: StoryMode = 'script';
export const DEFAULT_GENERATION_MODEL_ID = 'nano-banana';
const STORY_MODES: readonly StoryMode[] = ['novel', 'script', 'copy'];

const SLOT_DEFAULTS: readonly { prefix: string; kind: SlotKind; opacity: number }[] = [
  { prefix: 'slot_result_', kind: 'result', opacity: 1 },
  { prefix: 'slot_ref_a_', kind: 'reference', opacity: 0.36 },
  { prefix: 'slot_ref_b_', kind: 'reference', opacity: 0.36 },
];
export const EXTRA_SLOT_OPACITY = 0.72;

// Ids: a prefix, the time in base 36, an optional position and a random part.
const time36 = () => now().toString(36);
function storyboardId(prefix: string, randomLength: number, position?: number): string {
  const at = position === undefined ? '' : `_${position}`;
  return `${prefix}${time36()}${at}_${randomBase36(randomLength)}`;
}
export const createBoardId = () => storyboardId('board_', 5);
export const createSlotId = (prefix: string) => storyboardId(prefix, 4);
export const createExtraSlotId = (position: number) => storyboardId('slot_extra_', 4, position);
export const createExtraResultSlotId = () => storyboardId('slot_extra_result_', 4);
export const createMarkerSlotId = () => storyboardId('slot_ref_marker_', 4);
export const createReferenceLayerId = () => storyboardId('ref_', 5);
export const createGeneratedReferenceLayerId = () => storyboardId('ref_generated_', 5);
export const createEmptyReferenceLayerId = (position: number) => storyboardId('ref_empty_', 3, position);
export const createSegmentId = (index: number) => storyboardId('seg_', 3, index);
export const createStoryAssetId = (index: number) => storyboardId('asset_', 3, index);
export const createShotId = (index: number) => storyboardId('shot_', 3, index);

export const boardName = (position: number) => `画板 ${position}`;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const textOr = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);
const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const listOf = <T>(value: unknown): T[] =>
  Array.isArray(value) ? value.filter(isRecord).map((item) => item as T) : [];

function opacityOr(value: unknown, fallback: number): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return fallback;
  return Math.min(1, Math.max(0, value));
}

const isCanvasSide = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= MAX_CANVAS_SIDE;

export function readCanvasSize(value: unknown): CanvasSize {
  if (isRecord(value) && isCanvasSide(value.w) && isCanvasSide(value.h)) return { w: value.w, h: value.h };
  return { ...DEFAULT_CANVAS_SIZE };
}

export function createDefaultImageSlots(): BoardImageSlot[] {
  return SLOT_DEFAULTS.map(({ prefix, kind, opacity }) => ({ id: createSlotId(prefix), kind, opacity, visible: true }));
}

/** Positions 0, 1 and 2 always hold the fixed slots, whatever was stored; later slots keep their order. */
export function normalizeImageSlots(stored: unknown): BoardImageSlot[] {
  const slots = Array.isArray(stored) ? stored : [];
  const fixed = createDefaultImageSlots().map((fresh, position) => {
    const saved = isRecord(slots[position]) ? (slots[position] as Record<string, unknown>) : {};
    return {
      ...fresh,
      ...saved,
      id: textOr(saved.id, fresh.id),
      kind: fresh.kind,
      opacity: opacityOr(saved.opacity, fresh.opacity),
      visible: typeof saved.visible === 'boolean' ? saved.visible : true,
    } as BoardImageSlot;
  });
  const extras = slots.slice(SLOT_DEFAULTS.length).flatMap((saved, index) => {
    if (!isRecord(saved)) return [];
    return [
      {
        ...saved,
        id: textOr(saved.id, createExtraSlotId(index)),
        kind: saved.kind === 'result' ? 'result' : 'reference',
        opacity: opacityOr(saved.opacity, EXTRA_SLOT_OPACITY),
        visible: typeof saved.visible === 'boolean' ? saved.visible : true,
      } as BoardImageSlot,
    ];
  });
  return [...fixed, ...extras];
}

/** Makes the PNG of a blank board of a size; the canvas work lives with the surfaces. */
export type BlankBoardRenderer = (size: CanvasSize) => string;

export function createStoryboardBoard(
  size: CanvasSize,
  name: string,
  drawing: string | undefined,
  renderBlank: BlankBoardRenderer,
): StoryboardBoard {
  const at = now();
  return {
    id: createBoardId(),
    name,
    bitmapDataUrl: drawing || renderBlank(size),
    durationMs: DEFAULT_BOARD_DURATION_MS,
    createdAt: at,
    updatedAt: at,
    imageSlots: createDefaultImageSlots(),
    promptText: '',
  };
}

function openBoard(
  saved: Record<string, unknown>,
  position: number,
  size: CanvasSize,
  renderBlank: BlankBoardRenderer,
  takenIds: Set<string>,
): StoryboardBoard {
  const at = now();
  const duration = saved.durationMs;
  // a repeated id would make switching and deleting hit two boards: the later one is renewed
  let id = textOr(saved.id, '');
  if (id === '' || takenIds.has(id)) id = createBoardId();
  takenIds.add(id);
  const board: StoryboardBoard = {
    ...saved,
    id,
    name: textOr(saved.name, boardName(position + 1)),
    bitmapDataUrl: textOr(saved.bitmapDataUrl, '') || renderBlank(size),
    durationMs:
      typeof duration === 'number' && Number.isFinite(duration) && duration > 0 ? duration : DEFAULT_BOARD_DURATION_MS,
    createdAt: isTime(saved.createdAt) ? saved.createdAt : at,
    updatedAt: isTime(saved.updatedAt) ? saved.updatedAt : at,
    imageSlots: normalizeImageSlots(saved.imageSlots),
    promptText: typeof saved.promptText === 'string' ? saved.promptText : '',
  };
  if (typeof saved.activeImageSlotId !== 'string') delete board.activeImageSlotId;
  return board;
}

/**
 * Opens any stored form: a version-3 document, a version-2 single drawing, or nothing (the node's
 * picture becomes the one board). Never throws; unusable values take their defaults.
 */
export function normalizeStoryboardDocument(
  stored: unknown,
  content: unknown,
  renderBlank: BlankBoardRenderer,
): OpenedStoryboard {
  const data = isRecord(stored) ? stored : {};
  const canvasSize = readCanvasSize(data.canvasSize);
  const storedBoards = data.version === STORYBOARD_VERSION && Array.isArray(data.boards) ? data.boards : [];
  const takenIds = new Set<string>();
  const boards = storedBoards
    .filter(isRecord)
    .map((saved, position) => openBoard(saved, position, canvasSize, renderBlank, takenIds));

  if (boards.length === 0) {
    const drawing = data.version === 2 ? textOr(data.bitmapDataUrl, '') : textOr(content, '');
    const board = createStoryboardBoard(canvasSize, boardName(1), drawing || undefined, renderBlank);
    return { ...defaultParts(canvasSize), activeBoardId: board.id, boards: [board] };
  }

  const referenceLayers = listOf<StoryboardReferenceLayer>(data.referenceLayers);
  const layerIds = new Set(referenceLayers.map((layer) => layer.id));
  const activeBoardId =
    typeof data.activeBoardId === 'string' && boards.some((board) => board.id === data.activeBoardId)
      ? data.activeBoardId
      : boards[0].id;
  const storyMode = STORY_MODES.find((mode) => mode === data.storyMode) ?? DEFAULT_STORY_MODE;
  return {
    canvasSize,
    activeBoardId,
    boards,
    referenceLayers,
    storyText: textOr(data.storyText, ''),
    storyMode,
    storySegments: listOf<StorySegment>(data.storySegments),
    extractedAssets: listOf<ExtractedStoryAsset>(data.extractedAssets),
    storyboardRows: listOf<StoryboardRow>(data.storyboardRows),
    generationPrompt: textOr(data.generationPrompt, ''),
    generationModelId: textOr(data.generationModelId, DEFAULT_GENERATION_MODEL_ID),
    promptReferenceIds: Array.isArray(data.promptReferenceIds)
      ? data.promptReferenceIds.filter((id): id is string => typeof id === 'string' && layerIds.has(id))
      : [],
  };
}

function defaultParts(canvasSize: CanvasSize): Omit<OpenedStoryboard, 'activeBoardId' | 'boards'> {
  return {
    canvasSize,
    referenceLayers: [],
    storyText: '',
    storyMode: DEFAULT_STORY_MODE,
    storySegments: [],
    extractedAssets: [],
    storyboardRows: [],
    generationPrompt: '',
    generationModelId: DEFAULT_GENERATION_MODEL_ID,
    promptReferenceIds: [],
  };
}

/** The one writer: version 3, every key, in the order the document lists them; never an empty board list. */
export function buildStoryboardDocument(parts: OpenedStoryboard): StoryboardDocument {
  if (parts.boards.length === 0) throw new Error('a storyboard needs at least one board');
  const activeBoardId = parts.boards.some((board) => board.id === parts.activeBoardId)
    ? parts.activeBoardId
    : parts.boards[0].id;
  return {
    version: STORYBOARD_VERSION,
    canvasSize: { w: parts.canvasSize.w, h: parts.canvasSize.h },
    activeBoardId,
    boards: parts.boards,
    referenceLayers: parts.referenceLayers,
    storyText: parts.storyText,
    storyMode: parts.storyMode,
    storySegments: parts.storySegments,
    extractedAssets: parts.extractedAssets,
    storyboardRows: parts.storyboardRows,
    generationPrompt: parts.generationPrompt,
    generationModelId: parts.generationModelId,
    promptReferenceIds: parts.promptReferenceIds,
  };
}

/**
 * The boards as saving writes them: the active one takes the picture (when there is one; a board
 * that never loaded keeps its stored reference), an empty list becomes one board with it.
 */
export function boardsForSave(
  boards: readonly StoryboardBoard[],
  activeBoardId: string,
  picture: string | null,
  size: CanvasSize,
  renderBlank: BlankBoardRenderer,
): StoryboardBoard[] {
  if (boards.length === 0) return [createStoryboardBoard(size, boardName(1), picture ?? undefined, renderBlank)];
  if (picture === null) return [...boards];
  const at = now();
  return boards.map((board) =>
    board.id === activeBoardId ? { ...board, bitmapDataUrl: picture, updatedAt: at } : board,
  );
}
