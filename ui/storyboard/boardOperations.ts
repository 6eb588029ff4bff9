// The board list as transforms: each operation answers the next list state together with the
// effects the editor must run for it, so switching and editing cannot forget one of them.
import {
  boardName,
  createDefaultImageSlots,
  createStoryboardBoard,
  type BlankBoardRenderer,
} from './storyboardDocument';
import type { CanvasSize, StoryboardBoard } from '../canvas/records/storyboard';

export interface BoardListState {
  boards: StoryboardBoard[];
  activeBoardId: string;
  /** Board ids chosen for review, in the order they were chosen. */
  reviewIds: string[];
  anchorId: string | null;
  focusId: string | null;
}

export interface BoardEffects {
  /** Commit the drawing before anything else. */
  commit: boolean;
  stopPlayback: boolean;
  dropLasso: boolean;
  clearUndo: boolean;
  /** Clear the active board's drawing instead of removing it. */
  clearActive: boolean;
  /** The board to load into the surface afterwards. */
  load: StoryboardBoard | null;
}

export interface BoardResult {
  state: BoardListState;
  effects: BoardEffects;
}

const NO_EFFECTS: BoardEffects = {
  commit: false,
  stopPlayback: false,
  dropLasso: false,
  clearUndo: false,
  clearActive: false,
  load: null,
};

const loads = (board: StoryboardBoard): BoardEffects => ({
  commit: true,
  stopPlayback: true,
  dropLasso: true,
  clearUndo: true,
  clearActive: false,
  load: board,
});

export function openBoardList(boards: StoryboardBoard[], activeBoardId: string): BoardListState {
  return { boards, activeBoardId, reviewIds: [activeBoardId], anchorId: null, focusId: null };
}

/** After any change of the list: the selection keeps existing boards, the focus its board. */
export function keepExisting(state: BoardListState): BoardListState {
  const ids = new Set(state.boards.map((board) => board.id));
  const active = ids.has(state.activeBoardId) ? state.activeBoardId : (state.boards[0]?.id ?? '');
  const kept = state.reviewIds.filter((id) => ids.has(id));
  const focus =
    state.focusId === null ? null : ids.has(state.focusId) ? state.focusId : active || (state.boards[0]?.id ?? null);
  return {
    ...state,
    activeBoardId: active,
    reviewIds: kept.length > 0 || !active ? kept : [active],
    anchorId: state.anchorId !== null && ids.has(state.anchorId) ? state.anchorId : null,
    focusId: focus,
  };
}

export function switchBoard(state: BoardListState, id: string): BoardResult {
  const board = state.boards.find((entry) => entry.id === id);
  if (!board || id === state.activeBoardId) return { state, effects: NO_EFFECTS };
  return { state: { ...state, activeBoardId: id }, effects: loads(board) };
}

function insertBoard(state: BoardListState, board: StoryboardBoard, at: number): BoardResult {
  const boards = [...state.boards.slice(0, at), board, ...state.boards.slice(at)];
  return {
    state: keepExisting({ ...state, boards, activeBoardId: board.id, reviewIds: [board.id], anchorId: board.id }),
    effects: loads(board),
  };
}

export function addBoard(state: BoardListState, size: CanvasSize, renderBlank: BlankBoardRenderer): BoardResult {
  const board = createStoryboardBoard(size, boardName(state.boards.length + 1), undefined, renderBlank);
  return insertBoard(state, board, state.boards.length);
}

/** A copy of the active board's drawing and duration; its slots start empty. */
export function duplicateBoard(state: BoardListState, size: CanvasSize, renderBlank: BlankBoardRenderer): BoardResult {
  const at = state.boards.findIndex((board) => board.id === state.activeBoardId);
  if (at < 0) return addBoard(state, size, renderBlank);
  const source = state.boards[at];
  const fresh = createStoryboardBoard(size, boardName(state.boards.length + 1), source.bitmapDataUrl, renderBlank);
  const board: StoryboardBoard = { ...fresh, durationMs: source.durationMs, imageSlots: createDefaultImageSlots() };
  return insertBoard(state, board, at + 1);
}

export function deleteBoard(state: BoardListState): BoardResult {
  const at = state.boards.findIndex((board) => board.id === state.activeBoardId);
  if (state.boards.length <= 1 || at < 0) {
    return { state, effects: { ...NO_EFFECTS, commit: true, clearActive: state.boards.length === 1 } };
  }
  const removed = state.boards[at].id;
  const boards = state.boards.filter((board) => board.id !== removed);
  const next = boards[Math.min(at, boards.length - 1)];
  const reviewIds = state.reviewIds.filter((id) => id !== removed);
  return {
    state: keepExisting({
      ...state,
      boards,
      activeBoardId: next.id,
      anchorId: next.id,
      reviewIds: reviewIds.length > 0 ? reviewIds : [next.id],
      focusId: state.focusId === removed ? next.id : state.focusId,
    }),
    effects: loads(next),
  };
}

/** Positions outside the list change nothing. */
export function moveBoard(state: BoardListState, from: number, to: number): BoardResult {
  const count = state.boards.length;
  const inside = (position: number) => Number.isInteger(position) && position >= 0 && position < count;
  if (!inside(from) || !inside(to) || from === to) return { state, effects: NO_EFFECTS };
  const boards = [...state.boards];
  const [moved] = boards.splice(from, 1);
  boards.splice(to, 0, moved);
  return { state: keepExisting({ ...state, boards }), effects: { ...NO_EFFECTS, commit: true } };
}

export interface CardModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export function clickBoardCard(state: BoardListState, id: string, modifiers: CardModifiers): BoardResult {
  const position = state.boards.findIndex((board) => board.id === id);
  if (position < 0) return { state, effects: NO_EFFECTS };
  if (modifiers.shiftKey) {
    const exists = (candidate: string | null) =>
      candidate !== null && state.boards.some((board) => board.id === candidate);
    const start = [state.anchorId, state.activeBoardId].find(exists) ?? id;
    const from = state.boards.findIndex((board) => board.id === start);
    const [low, high] = from <= position ? [from, position] : [position, from];
    const reviewIds = state.boards.slice(low, high + 1).map((board) => board.id);
    return { state: { ...state, reviewIds, anchorId: start }, effects: NO_EFFECTS };
  }
  if (modifiers.ctrlKey || modifiers.metaKey) {
    const reviewIds = state.reviewIds.includes(id)
      ? state.reviewIds.filter((entry) => entry !== id)
      : [...state.reviewIds, id];
    return { state: { ...state, reviewIds, anchorId: id }, effects: NO_EFFECTS };
  }
  const switched = switchBoard({ ...state, reviewIds: [id], anchorId: id }, id);
  return switched;
}

export function selectAllForReview(state: BoardListState): BoardListState {
  return { ...state, reviewIds: state.boards.map((board) => board.id), anchorId: state.boards[0]?.id ?? null };
}
