import type { StoryboardBoard } from '../canvas/records/storyboard';
// Board durations as time: timecodes at a frame rate, the seconds field, dragging a boundary on
// the proportional timeline, and which boards the onion skin shows.

export const FRAME_RATES = [12, 15, 24, 25, 30, 60] as const;
export type FrameRate = (typeof FRAME_RATES)[number];
export const OPENING_FRAME_RATE: FrameRate = 24;
export const MIN_BOARD_DURATION_MS = 250;

const frameCount = (ms: number, fps: number) => Math.round((ms / 1000) * fps);
const twoDigits = (value: number) => String(value).padStart(2, '0');

export function formatBoardTimecode(ms: number, fps: number): string {
  const frames = Math.max(0, frameCount(ms, fps));
  return `${twoDigits(Math.floor(frames / fps))}.${twoDigits(frames % fps)}`;
}

export const boardFrames = (durationMs: number, fps: number) => frameCount(durationMs, fps);

/** The seconds field as a duration: empty or unreadable counts as 0, and no board is shorter than the floor. */
export function durationFromSeconds(text: string): number {
  const seconds = Number(text.trim() === '' ? 0 : text);
  return Number.isFinite(seconds) ? Math.max(MIN_BOARD_DURATION_MS, seconds * 1000) : MIN_BOARD_DURATION_MS;
}

/** The field shows at most two decimals. */
export const secondsText = (durationMs: number) => String(Math.round(durationMs / 10) / 100);

export function setBoardDuration(
  boards: readonly StoryboardBoard[],
  boardId: string,
  durationMs: number,
  at: number,
): StoryboardBoard[] {
  const duration = Number.isFinite(durationMs) ? Math.max(MIN_BOARD_DURATION_MS, durationMs) : MIN_BOARD_DURATION_MS;
  return boards.map((board) => (board.id === boardId ? { ...board, durationMs: duration, updatedAt: at } : board));
}

export const totalDuration = (boards: readonly StoryboardBoard[]) =>
  boards.reduce((sum, board) => sum + board.durationMs, 0);

/** What a press on the handle between boards `boundary` and `boundary + 1` records. */
export interface BoundaryDrag {
  boundary: number;
  startX: number;
  left: number;
  right: number;
  pixelsPerMs: number;
}

export function startBoundaryDrag(
  boards: readonly StoryboardBoard[],
  boundary: number,
  pointerX: number,
  timelineWidth: number,
): BoundaryDrag | null {
  const left = boards[boundary];
  const right = boards[boundary + 1];
  if (!left || !right || boundary < 0) return null;
  return {
    boundary,
    startX: pointerX,
    left: left.durationMs,
    right: right.durationMs,
    pixelsPerMs: timelineWidth / Math.max(1, totalDuration(boards)),
  };
}

/** Moves the boundary; the pair keeps its sum, so the total never changes. */
export function dragBoardBoundary(
  boards: readonly StoryboardBoard[],
  drag: BoundaryDrag,
  pointerX: number,
  at: number,
): StoryboardBoard[] {
  const sum = drag.left + drag.right;
  // a pair shorter than two floors cannot give both their floor: it is shared evenly instead
  const low = Math.min(MIN_BOARD_DURATION_MS, sum / 2);
  const wanted = drag.left + (pointerX - drag.startX) / (drag.pixelsPerMs || 1);
  const left = Math.min(sum - low, Math.max(low, wanted));
  return boards.map((board, index) => {
    if (index === drag.boundary) return { ...board, durationMs: left, updatedAt: at };
    if (index === drag.boundary + 1) return { ...board, durationMs: sum - left, updatedAt: at };
    return board;
  });
}

export interface OnionLayer {
  board: StoryboardBoard;
  opacity: number;
}

/** The n boards before and after the active one, nearest first, fading with distance. */
export function onionSkinLayers(
  boards: readonly StoryboardBoard[],
  activeBoardId: string,
  count: number,
  opacity: number,
): OnionLayer[] {
  const at = boards.findIndex((board) => board.id === activeBoardId);
  if (at < 0) return [];
  const layers: OnionLayer[] = [];
  for (let i = 0; i < count; i += 1) {
    const fade = Math.max(0.08, opacity * (1 - 0.22 * i));
    for (const board of [boards[at - 1 - i], boards[at + 1 + i]]) if (board) layers.push({ board, opacity: fade });
  }
  return layers;
}

/** How long playback shows a board, and which comes next (null: playback ends). */
export const playbackDelay = (board: StoryboardBoard) => Math.max(MIN_BOARD_DURATION_MS, board.durationMs);

export function nextPlaybackBoard(boards: readonly StoryboardBoard[], shownId: string): string | null {
  const at = boards.findIndex((board) => board.id === shownId);
  // a board deleted while it was shown ends playback rather than jumping somewhere
  if (at < 0) return null;
  return boards[at + 1]?.id ?? null;
}
