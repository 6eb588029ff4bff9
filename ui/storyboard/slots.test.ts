import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import {
  addSlotToReferences,
  clearOrDeleteSlot,
  importImageIntoBoard,
  markerBox,
  markerRect,
  moveBoardSlot,
  nextAssetLayerName,
  placeReferenceMarker,
  referencedLayerIds,
  setActiveBoardSlot,
  shownSlot,
  updateBoardSlot,
  uploadIntoSlot,
} from './slots';
import { createStoryboardBoard } from './storyboardDocument';
import type { ExtractedStoryAsset, StoryboardBoard, StoryboardReferenceLayer } from '../canvas/records/storyboard';

const picture = (name: string) => ({ dataUrl: `data:image/png;base64,${name}`, name });
const newBoard = () => createStoryboardBoard({ w: 1920, h: 1080 }, '画板 1', 'data:image/png;base64,draw', () => '');
const importing = (count: number, board = newBoard()) =>
  Array.from({ length: count }, (_, index) => picture(`p${index}`)).reduce(importImageIntoBoard, board);
const layer = (id: string, name: string, dataUrl = `data:image/png;base64,${id}`): StoryboardReferenceLayer => ({
  id,
  name,
  dataUrl,
  opacity: 0.35,
  visible: false,
});
const summary = (board: StoryboardBoard) =>
  board.imageSlots.map(({ kind, name, opacity, visible, dataUrl }) => ({ kind, name, opacity, visible, dataUrl }));

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  clock = createManualClock(1_000);
  setClock(clock);
});
afterEach(() => setClock(null));

describe('importing pictures into a board', () => {
  it('shows nothing on a new board, then fills the free slots in order and appends a result slot', () => {
    const board = newBoard();
    expect(shownSlot(board)).toBeNull();
    const expected = [
      { position: 0, opacity: 1, count: 3 },
      { position: 1, opacity: 0.36, count: 3 },
      { position: 2, opacity: 0.36, count: 3 },
      { position: 3, opacity: 1, count: 4 },
    ];
    expected.forEach(({ position, opacity, count }, index) => {
      clock.advance(10);
      const next = importing(index + 1, board);
      const slot = next.imageSlots[position];
      expect([next.imageSlots.length, slot.dataUrl, slot.opacity, slot.visible]).toEqual([
        count,
        `data:image/png;base64,p${index}`,
        opacity,
        true,
      ]);
      expect(shownSlot(next)?.id).toBe(slot.id);
      expect(next.updatedAt).toBe(clock.now());
    });
    const fourth = importing(4, board).imageSlots[3];
    expect(fourth.kind).toBe('result');
    expect(fourth.id.startsWith('slot_extra_result_')).toBe(true);
    expect(importImageIntoBoard(board, { dataUrl: 'data:image/png;base64,x', name: '' }).imageSlots[0].name).toBe(
      '导入图片',
    );
  });

  it('puts an upload into its slot, named after the file or its position, and shows it', () => {
    const board = importing(1);
    const cases = [
      { position: 0, name: '', expected: ['生成结果', 1] },
      { position: 2, name: '', expected: ['参考 2', 0.36] },
      { position: 1, name: 'cat.png', expected: ['cat.png', 0.36] },
    ];
    for (const { position, name, expected } of cases) {
      const next = uploadIntoSlot(board, position, { dataUrl: 'data:image/png;base64,u', name });
      const slot = next.imageSlots[position];
      expect([slot.name, slot.opacity]).toEqual(expected);
      expect(next.activeImageSlotId).toBe(slot.id);
    }
    expect(uploadIntoSlot(board, 7, picture('none'))).toBe(board);
  });

  it('reads a board stored with fewer slots through the normaliser first', () => {
    const stored = { ...newBoard(), imageSlots: [] } as StoryboardBoard;
    expect(importImageIntoBoard(stored, picture('a')).imageSlots).toHaveLength(3);
  });
});

describe('the shown slot', () => {
  it('falls back to the first visible slot with a picture when the shown one is hidden', () => {
    const board = importing(2);
    const [first, second] = board.imageSlots;
    expect(shownSlot(board)?.id).toBe(second.id);
    expect(shownSlot(updateBoardSlot(board, second.id, { visible: false }))?.id).toBe(first.id);
    const bothHidden = updateBoardSlot(updateBoardSlot(board, second.id, { visible: false }), first.id, {
      visible: false,
    });
    expect(shownSlot(bothHidden)).toBeNull();
    expect(shownSlot(setActiveBoardSlot(board, board.imageSlots[2].id))?.id).toBe(first.id);
  });
});

describe('clearing, deleting and moving slots', () => {
  it('empties and hides a fixed slot and removes a further one', () => {
    const board = importing(5);
    const cleared = clearOrDeleteSlot(board, board.imageSlots[2].id);
    expect(summary(cleared)[2]).toEqual({
      kind: 'reference',
      name: '基础图层 3',
      opacity: 0.36,
      visible: false,
      dataUrl: undefined,
    });
    expect(clearOrDeleteSlot(board, board.imageSlots[0].id).imageSlots[0].name).toBe('AI 生成层');
    const active = board.activeImageSlotId;
    const deleted = clearOrDeleteSlot(board, board.imageSlots[3].id);
    expect(deleted.imageSlots.map((slot) => slot.id)).toEqual(
      board.imageSlots.filter((_, index) => index !== 3).map((slot) => slot.id),
    );
    expect(deleted.activeImageSlotId).toBe(active);
    // the active slot deleted: the first slot becomes active
    expect(clearOrDeleteSlot(board, active!).activeImageSlotId).toBe(board.imageSlots[0].id);
  });

  it('moves only further slots among themselves and makes slot 0 active', () => {
    const board = importing(5);
    const ids = board.imageSlots.map((slot) => slot.id);
    const swapped = moveBoardSlot(board, 4, 3);
    expect(swapped.imageSlots.map((slot) => slot.id)).toEqual([ids[0], ids[1], ids[2], ids[4], ids[3]]);
    expect(swapped.activeImageSlotId).toBe(ids[0]);
    for (const [from, to] of [
      [3, 1],
      [1, 3],
      [3, 3],
      [3, 5],
      [-1, 3],
    ]) {
      expect(moveBoardSlot(board, from, to)).toBe(board);
    }
  });
});

describe('reference markers', () => {
  it.each([
    { size: { w: 1920, h: 1080 }, drop: { x: 0, y: 0 }, rect: { x: 0, y: 0, width: 420, height: 237.6 } },
    {
      size: { w: 1920, h: 1080 },
      drop: { x: 1920, y: 1080 },
      rect: { x: 1500, y: 1080 - 237.6, width: 420, height: 237.6 },
    },
    { size: { w: 1920, h: 1080 }, drop: { x: 960, y: 540 }, rect: { x: 750, y: 421.2, width: 420, height: 237.6 } },
    { size: { w: 1080, h: 1920 }, drop: { x: 0, y: 0 }, rect: { x: 0, y: 0, width: 237.6, height: 260 } },
    {
      size: { w: 1080, h: 1920 },
      drop: { x: 1080, y: 1920 },
      rect: { x: 1080 - 237.6, y: 1660, width: 237.6, height: 260 },
    },
  ])('a drop at $drop.x,$drop.y on $size.w × $size.h', ({ size, drop, rect }) => {
    const placed = markerRect(drop, size);
    for (const key of ['x', 'y', 'width', 'height'] as const) expect(placed[key]).toBeCloseTo(rect[key], 6);
  });

  it('fills the first empty slot, joins the prompt references, shows the layer; appends when full', () => {
    const layers = [layer('ref_a', '雨夜'), layer('ref_empty', '角色2', '')];
    const board = newBoard();
    const placed = placeReferenceMarker(
      { board, referenceLayers: layers, promptReferenceIds: [] },
      'ref_a',
      { x: 0, y: 0 },
      { w: 1920, h: 1080 },
    )!;
    const slot = placed.board.imageSlots[0];
    expect(slot).toMatchObject({
      id: board.imageSlots[0].id,
      kind: 'reference',
      name: '雨夜 标记',
      opacity: 0.72,
      sourceReferenceId: 'ref_a',
      x: 0,
      y: 0,
      width: 420,
    });
    expect(placed.board.activeImageSlotId).toBe(slot.id);
    expect(placed.promptReferenceIds).toEqual(['ref_a']);
    expect(placed.referenceLayers[0].visible).toBe(true);
    expect([...referencedLayerIds([], placed.board)]).toEqual(['ref_a']);

    const full = importing(3);
    const appended = placeReferenceMarker(
      { board: full, referenceLayers: layers, promptReferenceIds: ['ref_a'] },
      'ref_a',
      { x: 100, y: 100 },
      { w: 1920, h: 1080 },
    )!;
    expect(appended.board.imageSlots).toHaveLength(4);
    expect(appended.board.imageSlots[3].id.startsWith('slot_ref_marker_')).toBe(true);
    expect(appended.promptReferenceIds).toEqual(['ref_a']);
  });

  it.each(['ref_empty', 'ref_unknown', ''])('does nothing for %j, which names no layer with a picture', (id) => {
    const state = { board: newBoard(), referenceLayers: [layer('ref_empty', '角色1', '')], promptReferenceIds: [] };
    expect(placeReferenceMarker(state, id, { x: 0, y: 0 }, { w: 1920, h: 1080 })).toBeNull();
  });

  it('shows a slot with coordinates that are not numbers as a full-canvas picture, kept as stored', () => {
    const board = importing(1);
    const stored = { ...board, imageSlots: [{ ...board.imageSlots[0], x: '10', y: 0, width: 5, height: 5 }] };
    const slot = shownSlot(stored as unknown as StoryboardBoard)!;
    expect(markerBox(slot)).toBeNull();
    expect(slot.x).toBe('10');
  });
});

describe('taking a slot into the references', () => {
  const rainyNight: ExtractedStoryAsset = { id: 'a', type: 'scene', name: '雨夜', selected: true, prompt: '' };

  it('numbers the layers after the selected asset, else after the slot', () => {
    const slot = importing(1).imageSlots[0];
    const once = addSlotToReferences(slot, [], rainyNight, '提示')!;
    const twice = addSlotToReferences(slot, once.layers, rainyNight, '提示')!;
    expect(twice.layers.map((entry) => entry.name)).toEqual(['雨夜_01', '雨夜_02']);
    expect(twice.layers[1]).toMatchObject({ opacity: 0.35, visible: true, category: 'scene', prompt: '提示' });
    expect(twice.layers[1].id.startsWith('ref_generated_')).toBe(true);
    expect(addSlotToReferences(slot, [], null, '')!.layers[0]).toMatchObject({ name: 'p0_01', category: 'other' });
    expect(addSlotToReferences({ ...slot, name: undefined }, [], null, '')!.name).toBe('生成资产_01');
    expect(addSlotToReferences(newBoard().imageSlots[0], [], rainyNight, '')).toBeNull();
  });

  it.each([
    { name: '  雨 夜 ', layers: ['雨夜_01', '雨夜x_01', '雨夜'], expected: '雨夜_02' },
    { name: '', layers: [], expected: '资产_01' },
    // twelve code points, so a character outside the basic plane is never split
    { name: '𠀀一二三四五六七八九十十一', layers: [], expected: '𠀀一二三四五六七八九十十_01' },
    { name: 'a', layers: Array.from({ length: 9 }, (_, index) => `a_${index}`), expected: 'a_10' },
  ])('nextAssetLayerName($name)', ({ name, layers, expected }) => {
    expect(
      nextAssetLayerName(
        name,
        layers.map((entry, index) => layer(`r${index}`, entry)),
      ),
    ).toBe(expected);
  });
});
