import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { setRandomSource } from '../foundation/ids';
import {
  boardsForSave,
  buildStoryboardDocument,
  createBoardId,
  createDefaultImageSlots,
  createExtraSlotId,
  createStoryboardBoard,
  normalizeImageSlots,
  normalizeStoryboardDocument,
} from './storyboardDocument';
import type { CanvasSize } from '../canvas/records/storyboard';

const NOW = 1_765_800_000_000;
const blank = (size: CanvasSize) => `blank:${size.w}x${size.h}`;
const open = (stored: unknown, content?: unknown) => normalizeStoryboardDocument(stored, content, blank);
const board = (extra: Record<string, unknown> = {}) => ({
  id: 'board_a',
  name: '开场',
  bitmapDataUrl: 'data:image/png;base64,AAAA',
  durationMs: 1500,
  createdAt: 1,
  updatedAt: 2,
  imageSlots: [],
  ...extra,
});
const v3 = (extra: Record<string, unknown> = {}) => ({ version: 3, boards: [board()], ...extra });

describe('opening a storyboard', () => {
  beforeEach(() => setClock(createManualClock(NOW)));
  afterEach(() => {
    setClock(null);
    setRandomSource(null);
  });

  it('makes ids of prefix, base-36 time, position and a random part of full length', () => {
    setRandomSource(() => 0.5);
    const time = NOW.toString(36);
    expect(createBoardId()).toMatch(new RegExp(`^board_${time}_[0-9a-z]{5}$`));
    expect(createExtraSlotId(2)).toMatch(new RegExp(`^slot_extra_${time}_2_[0-9a-z]{4}$`));
    expect(createDefaultImageSlots().map((slot) => slot.id.replace(/[0-9a-z]+_[0-9a-z]{4}$/, ''))).toEqual([
      'slot_result_',
      'slot_ref_a_',
      'slot_ref_b_',
    ]);
  });

  it.each([
    ['no document: the node picture is the one board', undefined, 'assets/images/a.png', 'assets/images/a.png'],
    ['no document and no picture: a blank board', undefined, '', 'blank:1920x1080'],
    ['version 2: its drawing', { version: 2, bitmapDataUrl: 'data:v2' }, 'content', 'data:v2'],
    ['version 3 without boards: like no document', { version: 3, boards: [] }, 'content', 'content'],
    ['another version: the node picture', { version: 7, boards: [board()] }, 'content', 'content'],
    ['not an object', 'garbage', 'content', 'content'],
    ['null boards only', { version: 3, boards: [null, 5] }, 'content', 'content'],
  ])('%s', (_name, stored, content, drawing) => {
    const opened = open(stored, content);
    expect(opened.boards).toHaveLength(1);
    expect(opened.boards[0]).toMatchObject({ name: '画板 1', bitmapDataUrl: drawing, durationMs: 2000 });
    expect(opened.boards[0].imageSlots).toHaveLength(3);
    expect(opened.activeBoardId).toBe(opened.boards[0].id);
    expect(opened).toMatchObject({ storyMode: 'script', generationModelId: 'nano-banana', promptReferenceIds: [] });
  });

  it.each([
    ['its own size', { w: 1080, h: 1920 }, { w: 1080, h: 1920 }],
    ['not integers', { w: 10.5, h: 20 }, { w: 1920, h: 1080 }],
    ['too large', { w: 5000, h: 1080 }, { w: 1920, h: 1080 }],
    ['zero', { w: 0, h: 1080 }, { w: 1920, h: 1080 }],
    ['text', { w: '1080', h: '1920' }, { w: 1920, h: 1080 }],
  ])('a stored canvas size: %s', (_name, canvasSize, expected) => {
    expect(open({ version: 2, bitmapDataUrl: 'x', canvasSize }).canvasSize).toEqual(expected);
    expect(open(v3({ canvasSize })).canvasSize).toEqual(expected);
  });

  it('keeps a version-3 board and fills what it lacks', () => {
    const opened = open(
      v3({
        boards: [
          board({ extra: 'kept', activeImageSlotId: 'slot_x', promptText: 'p' }),
          board({ id: 'board_b', name: '', durationMs: 0, bitmapDataUrl: '', createdAt: undefined }),
          null,
          board({ id: 'board_c', durationMs: Number.POSITIVE_INFINITY, updatedAt: Number.NaN, imageSlots: 'nope' }),
        ],
        activeBoardId: 'board_b',
      }),
    );
    expect(opened.activeBoardId).toBe('board_b');
    expect(opened.boards.map((entry) => entry.id)).toEqual(['board_a', 'board_b', 'board_c']);
    expect(opened.boards[0]).toMatchObject({
      extra: 'kept',
      activeImageSlotId: 'slot_x',
      promptText: 'p',
      durationMs: 1500,
    });
    expect(opened.boards[1]).toMatchObject({
      name: '画板 2',
      durationMs: 2000,
      bitmapDataUrl: 'blank:1920x1080',
      createdAt: NOW,
    });
    expect(opened.boards[1].promptText).toBe('');
    expect(opened.boards[2]).toMatchObject({ durationMs: 2000, updatedAt: NOW });
    expect(opened.boards[2].imageSlots).toHaveLength(3);
  });

  it('renews a repeated board id and opens on the first board when the active one is unknown', () => {
    const opened = open(v3({ boards: [board(), board({ name: 'twin' })], activeBoardId: 'board_gone' }));
    expect(opened.boards[0].id).toBe('board_a');
    expect(opened.boards[1].id).toMatch(/^board_/);
    expect(opened.boards[1].id).not.toBe('board_a');
    expect(opened.activeBoardId).toBe('board_a');
  });

  it('takes defaults for empty or unusable story fields and drops prompt references to removed layers', () => {
    const opened = open(
      v3({
        storyMode: '',
        generationModelId: '',
        storyText: 42,
        storySegments: 'x',
        referenceLayers: [{ id: 'ref_1', name: 'a', dataUrl: 'd', opacity: 0.35, visible: true }, null],
        promptReferenceIds: ['ref_1', 'ref_removed', 3],
      }),
    );
    expect(opened).toMatchObject({
      storyMode: 'script',
      generationModelId: 'nano-banana',
      storyText: '',
      storySegments: [],
    });
    expect(opened.referenceLayers.map((layer) => layer.id)).toEqual(['ref_1']);
    expect(opened.promptReferenceIds).toEqual(['ref_1']);
  });
});

describe('image slots', () => {
  it('always has the three fixed slots first, with kinds forced and opacities clamped', () => {
    const slots = normalizeImageSlots([
      { id: 'keep_0', kind: 'reference', opacity: 3, dataUrl: 'p' },
      { kind: 'result', opacity: -1, visible: false },
      null,
      { opacity: Number.NaN },
      { id: 'extra', kind: 'result', opacity: 0.5 },
    ]);
    expect(slots.map(({ kind, opacity, visible }) => ({ kind, opacity, visible }))).toEqual([
      { kind: 'result', opacity: 1, visible: true },
      { kind: 'reference', opacity: 0, visible: false },
      { kind: 'reference', opacity: 0.36, visible: true },
      { kind: 'reference', opacity: 0.72, visible: true },
      { kind: 'result', opacity: 0.5, visible: true },
    ]);
    expect(slots[0]).toMatchObject({ id: 'keep_0', dataUrl: 'p' });
    expect(slots[1].id).toMatch(/^slot_ref_a_/);
    expect(slots[3].id).toMatch(/^slot_extra_/);
  });

  it('gives a board stored with two slots a third empty reference slot', () => {
    const slots = normalizeImageSlots([{ id: 'a' }, { id: 'b' }]);
    expect(slots[2]).toMatchObject({ kind: 'reference', opacity: 0.36, visible: true });
    expect(slots[2].dataUrl).toBeUndefined();
  });
});

describe('writing a storyboard', () => {
  it('writes version 3 with every key in order and falls back to the first board', () => {
    const opened = open(v3({ storyText: 's' }));
    const written = buildStoryboardDocument({ ...opened, activeBoardId: 'gone' });
    expect(Object.keys(written)).toEqual([
      'version',
      'canvasSize',
      'activeBoardId',
      'boards',
      'referenceLayers',
      'storyText',
      'storyMode',
      'storySegments',
      'extractedAssets',
      'storyboardRows',
      'generationPrompt',
      'generationModelId',
      'promptReferenceIds',
    ]);
    expect(written).toMatchObject({ version: 3, activeBoardId: 'board_a', storyText: 's' });
    expect(() => buildStoryboardDocument({ ...opened, boards: [] })).toThrow();
  });

  it('puts the saved picture on the active board, keeps it without one, and never writes no board', () => {
    const size = { w: 10, h: 10 };
    const boards = [
      createStoryboardBoard(size, '画板 1', 'old-a', blank),
      createStoryboardBoard(size, '画板 2', 'old-b', blank),
    ];
    expect(boardsForSave(boards, boards[1].id, 'new', size, blank).map((entry) => entry.bitmapDataUrl)).toEqual([
      'old-a',
      'new',
    ]);
    expect(boardsForSave(boards, boards[1].id, null, size, blank).map((entry) => entry.bitmapDataUrl)).toEqual([
      'old-a',
      'old-b',
    ]);
    expect(boardsForSave([], 'x', 'new', size, blank)).toMatchObject([{ name: '画板 1', bitmapDataUrl: 'new' }]);
  });
});
