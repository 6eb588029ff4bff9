// Review of a chosen set of boards: opening it, stepping and removing boards from it, and where
// each card sits (one card, the desk, or the carousel around the surface's place).
import { keepExisting, type BoardListState } from './boardOperations';

export interface ReviewState {
  isOpen: boolean;
  /** Removed from this review, most recent first. */
  removedIds: string[];
}

export const CLOSED_REVIEW: ReviewState = { isOpen: false, removedIds: [] };

/** The selection as review shows it: existing boards only, else the active one, else the first. */
export function reviewedIds(state: BoardListState): string[] {
  const ids = new Set(state.boards.map((board) => board.id));
  const kept = state.reviewIds.filter((id) => ids.has(id));
  if (kept.length > 0) return kept;
  const fallback = ids.has(state.activeBoardId) ? state.activeBoardId : state.boards[0]?.id;
  return fallback ? [fallback] : [];
}

export function openReview(state: BoardListState): { list: BoardListState; review: ReviewState } | null {
  const selected = reviewedIds(state);
  if (selected.length === 0) return null;
  const focusId = selected.includes(state.activeBoardId) ? state.activeBoardId : selected[0];
  return { list: { ...state, reviewIds: selected, focusId }, review: { isOpen: true, removedIds: [] } };
}

const focusPosition = (selected: string[], focusId: string | null) =>
  Math.max(0, focusId === null ? 0 : selected.indexOf(focusId));

export function stepReview(state: BoardListState, step: 1 | -1): BoardListState {
  const selected = reviewedIds(state);
  const n = selected.length;
  if (n === 0) return state;
  return { ...state, focusId: selected[(focusPosition(selected, state.focusId) + step + n) % n] };
}

/** The focused board leaves the review (not the storyboard); none left ends review. */
export function removeFromReview(
  state: BoardListState,
  review: ReviewState,
): { list: BoardListState; review: ReviewState } {
  const selected = reviewedIds(state);
  const focusId = state.focusId;
  if (focusId === null || !selected.includes(focusId)) return { list: state, review };
  const at = selected.indexOf(focusId);
  const rest = selected.filter((id) => id !== focusId);
  const removedIds = [focusId, ...review.removedIds.filter((id) => id !== focusId)];
  if (rest.length === 0) {
    return { list: { ...state, reviewIds: [], focusId: null }, review: { isOpen: false, removedIds } };
  }
  return {
    list: { ...state, reviewIds: rest, focusId: rest[Math.min(at, rest.length - 1)] },
    review: { ...review, removedIds },
  };
}

export function restoreToReview(
  state: BoardListState,
  review: ReviewState,
): { list: BoardListState; review: ReviewState } {
  const exists = (id: string) => state.boards.some((board) => board.id === id);
  const restored = review.removedIds.find(exists);
  if (!restored) return { list: state, review: { ...review, removedIds: [] } };
  const selected = reviewedIds(state);
  return {
    list: { ...state, reviewIds: selected.includes(restored) ? selected : [...selected, restored], focusId: restored },
    review: { ...review, removedIds: review.removedIds.filter((id) => id !== restored && exists(id)) },
  };
}

/** Closing keeps the selection for the next opening; a review emptied by removal starts over from the active board. */
export function closeReview(state: BoardListState): BoardListState {
  return keepExisting(state);
}

export type ReviewLayoutKind = 'single' | 'desk' | 'carousel';
export const reviewLayoutKind = (count: number): ReviewLayoutKind =>
  count <= 1 ? 'single' : count <= 4 ? 'desk' : 'carousel';

export interface CarouselCard {
  x: number;
  y: number;
  scale: number;
  opacity: number;
  brightness: number;
  rotateYDeg: number;
  zIndex: number;
  ignoresPointer: boolean;
}

export const NO_ANCHOR_WIDTH = 1060;
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The card at list position `position` of `count`, with the focused card at `focus`. */
export function carouselCard(position: number, focus: number, count: number, anchorWidth: number): CarouselCard {
  const half = Math.floor(count / 2);
  let r = position - focus;
  while (r > half) r -= count;
  while (r < -half) r += count;
  const angle = (r / count) * 2 * Math.PI;
  const s = Math.sin(angle);
  const h = (Math.cos(angle) + 1) / 2;
  const rx = clamp(0.72 * anchorWidth, 520, 850);
  const ry = clamp(0.2 * anchorWidth, 120, 260);
  // + 0 turns the -0 of the focused card into 0
  const placed = { x: s * rx + 0, y: -ry * (1 - h) + 0 };
  if (r === 0) {
    return { ...placed, scale: 1, opacity: 1, brightness: 1, rotateYDeg: 0, zIndex: 40, ignoresPointer: false };
  }
  return {
    ...placed,
    scale: 0.22 + 0.36 * h,
    opacity: 0.82 + 0.16 * h,
    brightness: 0.58 + 0.3 * h,
    rotateYDeg: -18 * s,
    zIndex: Math.round(10 + 22 * h),
    ignoresPointer: h >= 0.98,
  };
}
