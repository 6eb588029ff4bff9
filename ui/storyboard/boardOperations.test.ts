import { describe, expect, it } from 'vitest';
import {
  addBoard,
  clickBoardCard,
  deleteBoard,
  duplicateBoard,
  moveBoard,
  openBoardList,
  selectAllForReview,
  type BoardListState,
} from './boardOperations';
import {
  boardFrames,
  dragBoardBoundary,
  durationFromSeconds,
  formatBoardTimecode,
  nextPlaybackBoard,
  onionSkinLayers,
  playbackDelay,
  startBoundaryDrag,
  totalDuration,
} from './boardTiming';
import {
  carouselCard,
  openReview,
  removeFromReview,
  restoreToReview,
  reviewLayoutKind,
  stepReview,
} from './reviewMode';
import { createStoryboardBoard } from './storyboardDocument';
import type { StoryboardBoard } from '../canvas/records/storyboard';

const size = { w: 16, h: 9 };
const blank = () => 'data:blank';
const plain = { shiftKey: false, ctrlKey: false, metaKey: false };

function boardsOf(durations: number[]): StoryboardBoard[] {
  return durations.map((durationMs, index) => ({
    ...createStoryboardBoard(size, `b${index + 1}`, `data:drawing${index + 1}`, blank),
    id: `b${index + 1}`,
    durationMs,
  }));
}
const listOf = (count: number, active = 'b1') => openBoardList(boardsOf(Array(count).fill(1000)), active);
const ids = (state: BoardListState) => state.boards.map((board) => board.id);

describe('timecodes and durations', () => {
  it.each([
    [2000, 24, '02.00', 48],
    [2500, 24, '02.12', 60],
    [2500, 25, '02.13', 63],
    [0, 30, '00.00', 0],
    [-500, 24, '00.00', -12],
  ])('%d ms at %d fps', (ms, fps, timecode, frames) => {
    expect(formatBoardTimecode(ms, fps)).toBe(timecode);
    expect(boardFrames(ms, fps)).toBe(frames);
  });

  it.each([
    ['0.1', 250],
    ['', 250],
    ['abc', 250],
    ['-3', 250],
    ['1.5', 1500],
  ])('seconds field %j stores %d ms', (text, ms) => expect(durationFromSeconds(text)).toBe(ms));

  it.each([
    [10_000, 2750, 250],
    [-10_000, 250, 2750],
    [60, 2500, 500],
  ])('dragging the boundary of 2000/1000 by %d px keeps the pair sum', (dx, left, right) => {
    const boards = boardsOf([2000, 1000, 500]);
    const drag = startBoundaryDrag(boards, 0, 100, 420)!;
    const moved = dragBoardBoundary(boards, drag, 100 + dx, 7);
    expect(moved.map((board) => board.durationMs)).toEqual([left, right, 500]);
    expect(totalDuration(moved)).toBe(3500);
    expect(moved[0].updatedAt).toBe(7);
  });

  it('has no boundary past the last board and survives a zero total', () => {
    expect(startBoundaryDrag(boardsOf([1000, 1000]), 1, 0, 500)).toBeNull();
    const drag = startBoundaryDrag(boardsOf([0, 0]), 0, 0, 500)!;
    expect(dragBoardBoundary(boardsOf([0, 0]), drag, 900, 1).map((board) => board.durationMs)).toEqual([0, 0]);
  });

  it('fades onion layers nearest first with a floor', () => {
    const boards = boardsOf([1, 1, 1, 1, 1, 1, 1]);
    const layers = onionSkinLayers(boards, 'b4', 3, 0.4);
    expect(layers.map((layer) => layer.board.id)).toEqual(['b3', 'b5', 'b2', 'b6', 'b1', 'b7']);
    expect(layers.map((layer) => layer.opacity)).toEqual(
      [0.4, 0.4, 0.312, 0.312, 0.224, 0.224].map((value) => expect.closeTo(value)),
    );
    expect(onionSkinLayers(boards, 'b1', 3, 0.1).map((layer) => layer.opacity)).toEqual(
      [0.1, 0.078, 0.08].map((value) => expect.closeTo(value)),
    );
  });

  it('plays each board for its duration and ends after the last one', () => {
    const boards = boardsOf([2000, 100, 1000]);
    expect(boards.map(playbackDelay)).toEqual([2000, 250, 1000]);
    expect(['b1', 'b2', 'b3', 'gone'].map((id) => nextPlaybackBoard(boards, id))).toEqual(['b2', 'b3', null, null]);
  });
});

describe('board operations', () => {
  it('adds and duplicates after the active board, with fresh slots and a full set of effects', () => {
    const start = listOf(2, 'b1');
    start.boards[0].imageSlots[0].dataUrl = 'data:generated';
    const added = addBoard(start, size, blank);
    expect(added.state.boards.map((board) => board.name)).toEqual(['b1', 'b2', '画板 3']);
    const copy = duplicateBoard(start, size, blank);
    const board = copy.state.boards[1];
    expect([board.name, board.bitmapDataUrl, board.durationMs]).toEqual(['画板 3', 'data:drawing1', 1000]);
    expect(board.imageSlots.some((slot) => slot.dataUrl)).toBe(false);
    expect(board.imageSlots[0].id).not.toBe(start.boards[0].imageSlots[0].id);
    for (const result of [added, copy]) {
      const id = result.effects.load?.id;
      expect(result.state).toMatchObject({ activeBoardId: id, reviewIds: [id], anchorId: id });
      expect(result.effects).toMatchObject({ commit: true, stopPlayback: true, dropLasso: true, clearUndo: true });
    }
  });

  it.each([
    ['the last of three', 3, 'b3', ['b1', 'b2'], 'b2'],
    ['a middle one', 3, 'b2', ['b1', 'b3'], 'b3'],
  ])('deletes %s and activates the board in its place', (_, count, active, left, next) => {
    const start = { ...listOf(count, active), reviewIds: [active], focusId: active };
    const { state, effects } = deleteBoard(start);
    expect(ids(state)).toEqual(left);
    expect(state).toMatchObject({ activeBoardId: next, anchorId: next, reviewIds: [next], focusId: next });
    expect(effects.load?.id).toBe(next);
  });

  it('clears the only board instead of deleting it', () => {
    const { state, effects } = deleteBoard(listOf(1));
    expect(ids(state)).toEqual(['b1']);
    expect(effects).toMatchObject({ clearActive: true, load: null });
  });

  it.each([
    [2, 0, ['b3', 'b1', 'b2']],
    [0, 2, ['b2', 'b3', 'b1']],
    [0, 3, ['b1', 'b2', 'b3']],
    [-1, 0, ['b1', 'b2', 'b3']],
  ])('moves %d to %d', (from, to, order) => {
    expect(ids(moveBoard(listOf(3), from, to).state)).toEqual(order);
  });
});

describe('review selection', () => {
  it('selects a Shift range from the anchor, then a plain click narrows and switches', () => {
    const start = { ...listOf(6), anchorId: 'b2' };
    const ranged = clickBoardCard(start, 'b5', { ...plain, shiftKey: true });
    expect(ranged.state).toMatchObject({ reviewIds: ['b2', 'b3', 'b4', 'b5'], anchorId: 'b2', activeBoardId: 'b1' });
    const clicked = clickBoardCard(ranged.state, 'b3', plain);
    expect(clicked.state).toMatchObject({ reviewIds: ['b3'], anchorId: 'b3', activeBoardId: 'b3' });
    expect(clicked.effects.load?.id).toBe('b3');
    const toggled = clickBoardCard(clicked.state, 'b6', { ...plain, metaKey: true });
    expect(toggled.state.reviewIds).toEqual(['b3', 'b6']);
    expect(clickBoardCard(toggled.state, 'b3', { ...plain, ctrlKey: true }).state.reviewIds).toEqual(['b6']);
  });

  it('removes and restores in a review of three, ends when all are removed, and starts over', () => {
    let list = selectAllForReview(listOf(3, 'b2'));
    const opened = openReview(list)!;
    list = opened.list;
    let review = opened.review;
    expect(list.focusId).toBe('b2');
    ({ list, review } = removeFromReview(list, review));
    expect([list.reviewIds, list.focusId]).toEqual([['b1', 'b3'], 'b3']);
    ({ list, review } = restoreToReview(list, review));
    expect([list.reviewIds, list.focusId, review.removedIds]).toEqual([['b1', 'b3', 'b2'], 'b2', []]);
    expect(stepReview(list, 1).focusId).toBe('b1');
    for (let i = 0; i < 3; i += 1) ({ list, review } = removeFromReview(list, review));
    expect(review.isOpen).toBe(false);
    const again = openReview(list)!;
    expect([again.list.reviewIds, again.review.removedIds]).toEqual([['b2'], []]);
  });

  it('does nothing on review keys without a selection or boards', () => {
    const empty = { ...listOf(0, ''), focusId: null };
    expect(openReview(empty)).toBeNull();
    expect(stepReview(empty, 1)).toBe(empty);
    expect(removeFromReview(empty, { isOpen: true, removedIds: [] }).list).toBe(empty);
  });

  it.each([
    [1, 'single'],
    [3, 'desk'],
    [6, 'carousel'],
  ] as const)('lays out %d boards as %s', (count, kind) => expect(reviewLayoutKind(count)).toBe(kind));

  it.each([5, 8])('places a carousel of %d symmetrically around the focused card', (count) => {
    const focus = 2;
    const cards = Array.from({ length: count }, (_, position) => carouselCard(position, focus, count, 1000));
    expect(cards[focus]).toMatchObject({ x: 0, y: 0, scale: 1, opacity: 1, zIndex: 40, rotateYDeg: 0 });
    for (let step = 1; step < count / 2; step += 1) {
      const right = cards[(focus + step) % count];
      const left = cards[(focus - step + count) % count];
      expect(right.x).toBeCloseTo(-left.x);
      expect([right.y, right.scale, right.zIndex]).toEqual([left.y, left.scale, left.zIndex]);
      expect(right.scale).toBeLessThan(1);
    }
    expect(Math.max(...cards.map((card) => Math.abs(card.x)))).toBeLessThanOrEqual(720);
  });
});
