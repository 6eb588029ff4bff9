// Image slots of a board: which one shows, importing into them, editing, clearing, reordering,
// reference markers and taking a slot's picture into the reference panel. Plain list transforms:
// every slot list is read through the normaliser, so positions 0, 1 and 2 always exist.
import { now } from '../foundation/clock';
import {
  createExtraResultSlotId,
  createGeneratedReferenceLayerId,
  createMarkerSlotId,
  normalizeImageSlots,
} from './storyboardDocument';
import type {
  BoardImageSlot,
  CanvasSize,
  ExtractedStoryAsset,
  StoryboardBoard,
  StoryboardReferenceLayer,
} from '../canvas/records/storyboard';

/** A picture read from a file: its data URL and the file's name ('' when it has none). */
export interface PickedPicture {
  dataUrl: string;
  name: string;
}

export const FIXED_SLOT_COUNT = 3;
export const RESULT_SLOT_NAME = 'AI 生成层';
export const MARKER_LAYER_NAME = '参考标记层';
export const UNNAMED_MARKER_NAME = '画板参考标记';
const IMPORTED_NAME = '导入图片';
const ASSET_NAME_LENGTH = 12;
const MARKER_SHARE = 0.22;
const MARKER_MAX = { width: 420, height: 260 };
export const MARKER_OPACITY = 0.72;
export const TAKEN_REFERENCE_OPACITY = 0.35;

export const SLOT_MESSAGES = {
  markerPlaced: '参考图已标记到当前画板',
  slotEmpty: '当前图层没有图片内容',
  takenIntoReferences: (name: string) => `${name} 已加入左侧参考栏`,
} as const;

const slotOpacity = (position: number) => (position === 0 ? 1 : 0.36);
const slotsOf = (board: StoryboardBoard) => normalizeImageSlots(board.imageSlots);

/** A slot carries a marker box only when all four of its numbers are real numbers. */
export function markerBox(slot: BoardImageSlot): { x: number; y: number; width: number; height: number } | null {
  const { x, y, width, height } = slot;
  const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
  return finite(x) && finite(y) && finite(width) && finite(height) ? { x, y, width, height } : null;
}

/** The chosen slot when it has a picture and is visible, else the first such slot, else none. */
export function shownSlot(board: StoryboardBoard): BoardImageSlot | null {
  const slots = slotsOf(board);
  const shows = (slot: BoardImageSlot) => Boolean(slot.dataUrl) && slot.visible;
  const chosen = slots.find((slot) => slot.id === board.activeImageSlotId);
  return chosen && shows(chosen) ? chosen : (slots.find(shows) ?? null);
}

/** The slot the layer popover badges "显示" and whose buttons it shows: the active one, else slot 0. */
export function displayedSlot(board: StoryboardBoard): BoardImageSlot {
  const slots = slotsOf(board);
  return slots.find((slot) => slot.id === board.activeImageSlotId) ?? slots[0];
}

export const pictureSlotCount = (board: StoryboardBoard) => slotsOf(board).filter((slot) => slot.dataUrl).length;

/** Layers marked "已引用": the prompt references and the sources of the active board's markers. */
export function referencedLayerIds(
  promptReferenceIds: readonly string[],
  activeBoard: StoryboardBoard | undefined,
): Set<string> {
  const ids = new Set(promptReferenceIds);
  for (const slot of activeBoard ? slotsOf(activeBoard) : []) {
    if (slot.sourceReferenceId) ids.add(slot.sourceReferenceId);
  }
  return ids;
}

function withSlots(board: StoryboardBoard, imageSlots: BoardImageSlot[], activeImageSlotId?: string) {
  const next: StoryboardBoard = { ...board, imageSlots, updatedAt: now() };
  if (activeImageSlotId !== undefined) next.activeImageSlotId = activeImageSlotId;
  return next;
}

export function setActiveBoardSlot(board: StoryboardBoard, slotId: string): StoryboardBoard {
  return withSlots(board, slotsOf(board), slotId);
}

export function updateBoardSlot(
  board: StoryboardBoard,
  slotId: string,
  changes: Partial<Pick<BoardImageSlot, 'name' | 'visible' | 'opacity'>>,
): StoryboardBoard {
  return withSlots(
    board,
    slotsOf(board).map((slot) => (slot.id === slotId ? { ...slot, ...changes } : slot)),
  );
}

/** Marker fields and the old source leave with the picture a slot gets from a file. */
function withPicture(slot: BoardImageSlot, picture: PickedPicture, name: string, opacity: number): BoardImageSlot {
  const next: BoardImageSlot = { ...slot, name, dataUrl: picture.dataUrl, opacity, visible: true };
  for (const key of ['sourceReferenceId', 'x', 'y', 'width', 'height'] as const) delete next[key];
  return next;
}

/** The picture goes into the slot at that position, which becomes the shown one. */
export function uploadIntoSlot(board: StoryboardBoard, position: number, picture: PickedPicture): StoryboardBoard {
  const slots = slotsOf(board);
  const target = slots[position];
  if (!target) return board;
  const name = picture.name || (position === 0 ? '生成结果' : `参考 ${position}`);
  slots[position] = withPicture(target, picture, name, slotOpacity(position));
  return withSlots(board, slots, target.id);
}

/** The first slot without a picture takes it, else a further result slot is appended. */
export function importImageIntoBoard(board: StoryboardBoard, picture: PickedPicture): StoryboardBoard {
  const slots = slotsOf(board);
  const name = picture.name || IMPORTED_NAME;
  const free = slots.findIndex((slot) => !slot.dataUrl);
  if (free >= 0) {
    slots[free] = withPicture(slots[free], picture, name, slotOpacity(free));
    return withSlots(board, slots, slots[free].id);
  }
  const appended: BoardImageSlot = {
    id: createExtraResultSlotId(),
    kind: 'result',
    name,
    dataUrl: picture.dataUrl,
    opacity: 1,
    visible: true,
  };
  return withSlots(board, [...slots, appended], appended.id);
}

/** Fixed slots are emptied and hidden, further ones removed. */
export function clearOrDeleteSlot(board: StoryboardBoard, slotId: string): StoryboardBoard {
  const slots = slotsOf(board);
  const position = slots.findIndex((slot) => slot.id === slotId);
  if (position < 0) return board;
  if (position < FIXED_SLOT_COUNT) {
    const slot = slots[position];
    const cleared: BoardImageSlot = {
      ...slot,
      name: slot.kind === 'result' ? RESULT_SLOT_NAME : `基础图层 ${position + 1}`,
      visible: false,
    };
    for (const key of ['dataUrl', 'sourceReferenceId', 'x', 'y', 'width', 'height'] as const) delete cleared[key];
    slots[position] = cleared;
  } else {
    slots.splice(position, 1);
  }
  const activeStays = slots.some((slot) => slot.id === board.activeImageSlotId);
  return withSlots(board, slots, activeStays ? undefined : slots[0].id);
}

/** Only further slots move, and never in front of the fixed ones; slot 0 becomes active. */
export function moveBoardSlot(board: StoryboardBoard, from: number, to: number): StoryboardBoard {
  const slots = slotsOf(board);
  const movable = (position: number) =>
    Number.isInteger(position) && position >= FIXED_SLOT_COUNT && position < slots.length;
  if (from === to || !movable(from) || !movable(to)) return board;
  const [moved] = slots.splice(from, 1);
  slots.splice(to, 0, moved);
  return withSlots(board, slots, slots[0].id);
}

/** A box of the marker size centred on the drop point, then moved wholly inside the canvas. */
export function markerRect(drop: { x: number; y: number }, size: CanvasSize) {
  const width = Math.min(MARKER_MAX.width, MARKER_SHARE * size.w);
  const height = Math.min(MARKER_MAX.height, MARKER_SHARE * size.h);
  const inside = (centre: number, extent: number, limit: number) =>
    Math.min(Math.max(0, centre - extent / 2), Math.max(0, limit - extent));
  return { x: inside(drop.x, width, size.w), y: inside(drop.y, height, size.h), width, height };
}

export interface MarkerPlacement {
  board: StoryboardBoard;
  referenceLayers: StoryboardReferenceLayer[];
  promptReferenceIds: string[];
}

/**
 * Marks a reference on the board at the drop point: the first slot without a picture takes it (its
 * id kept), else a marker slot is appended; the layer joins the prompt references and shows.
 * Null when the id names no layer with a picture.
 */
export function placeReferenceMarker(
  state: MarkerPlacement,
  layerId: string,
  drop: { x: number; y: number },
  size: CanvasSize,
): MarkerPlacement | null {
  const layer = state.referenceLayers.find((entry) => entry.id === layerId);
  if (!layer?.dataUrl) return null;
  const slots = slotsOf(state.board);
  const marker = {
    kind: 'reference' as const,
    name: `${layer.name} 标记`,
    dataUrl: layer.dataUrl,
    opacity: MARKER_OPACITY,
    visible: true,
    sourceReferenceId: layer.id,
    ...markerRect(drop, size),
  };
  const free = slots.findIndex((slot) => !slot.dataUrl);
  let markerId: string;
  if (free >= 0) {
    markerId = slots[free].id;
    slots[free] = { ...slots[free], ...marker, id: markerId };
  } else {
    markerId = createMarkerSlotId();
    slots.push({ ...marker, id: markerId });
  }
  return {
    board: withSlots(state.board, slots, markerId),
    referenceLayers: state.referenceLayers.map((entry) =>
      entry.id === layer.id ? { ...entry, visible: true } : entry,
    ),
    promptReferenceIds: state.promptReferenceIds.includes(layer.id)
      ? [...state.promptReferenceIds]
      : [...state.promptReferenceIds, layer.id],
  };
}

/** Base (white space removed, first 12 code points) + "_" + the next two-digit number among the layers. */
export function nextAssetLayerName(name: string | undefined, layers: readonly StoryboardReferenceLayer[]): string {
  const base = [...(name || '资产').replace(/\s+/gu, '')].slice(0, ASSET_NAME_LENGTH).join('');
  const taken = layers.filter((layer) => typeof layer.name === 'string' && layer.name.startsWith(`${base}_`)).length;
  return `${base}_${String(taken + 1).padStart(2, '0')}`;
}

export const selectedStoryAsset = (assets: readonly ExtractedStoryAsset[]) =>
  assets.find((asset) => asset.selected) ?? null;

/** The slot's picture as a new reference layer, named after the selected story asset when there is one. */
export function addSlotToReferences(
  slot: BoardImageSlot,
  layers: readonly StoryboardReferenceLayer[],
  selectedAsset: ExtractedStoryAsset | null,
  generationPrompt: string,
): { layers: StoryboardReferenceLayer[]; name: string } | null {
  if (!slot.dataUrl) return null;
  const name = nextAssetLayerName(selectedAsset?.name || slot.name || '生成资产', layers);
  const layer: StoryboardReferenceLayer = {
    id: createGeneratedReferenceLayerId(),
    name,
    dataUrl: slot.dataUrl,
    opacity: TAKEN_REFERENCE_OPACITY,
    visible: true,
    category: selectedAsset?.type ?? 'other',
    prompt: generationPrompt,
  };
  return { layers: [...layers, layer], name };
}
