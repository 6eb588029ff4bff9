import { describe, expect, it } from 'vitest';
import { DOODLE_HISTORY_LIMIT } from '../media-views/interfaceUtils';
import { emptyHistory, planClear, recordSnapshot, stepBack, stepForward } from './drawingHistory';
import { releasesHeldPan, resolveEditorKey, type EditorKeyInput } from './editorKeys';
import {
  closedSelection,
  fitViewZoom,
  isInsidePolygon,
  polygonBounds,
  pointerToCanvas,
  wheelZoom,
  zoomByStep,
  acceptsLassoPoint,
} from './editorView';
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
} from './toolState';

const key = (value: string, mods: Partial<EditorKeyInput> = {}): EditorKeyInput => ({
  key: value,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});
const idle = { isTyping: false, isReviewing: false };

describe('the key table', () => {
  it.each([
    [key('p'), { type: 'tool', tool: 'brush' }],
    [key('E'), { type: 'tool', tool: 'eraser' }],
    [key('l'), { type: 'tool', tool: 'lasso' }],
    [key('v'), { type: 'tool', tool: 'select' }],
    [key('['), { type: 'size', delta: -1 }],
    [key('【'), { type: 'size', delta: -1 }],
    [key(']'), { type: 'size', delta: 1 }],
    [key('】'), { type: 'size', delta: 1 }],
    [key('3'), { type: 'opacity', value: 0.3 }],
    [key('0'), { type: 'opacity', value: 1 }],
    [key('z', { ctrlKey: true }), { type: 'undo' }],
    [key('Z', { metaKey: true, shiftKey: true }), { type: 'redo' }],
    [key('y', { ctrlKey: true }), { type: 'redo' }],
    [key('Backspace', { ctrlKey: true }), { type: 'clear-board' }],
    [key('Delete'), { type: 'delete-board' }],
    [key('b', { ctrlKey: true }), { type: 'toggle-review' }],
    [key('a', { metaKey: true }), { type: 'select-all-for-review' }],
    [key(' '), { type: 'hold-pan' }],
    [key('a'), { type: 'toggle', part: 'left-panel' }],
    [key('d'), { type: 'toggle', part: 'right-panel' }],
    [key('w'), { type: 'toggle', part: 'top-bar' }],
    [key('S'), { type: 'toggle', part: 'bottom-bar' }],
    [key('p', { altKey: true }), null],
    [key('x'), null],
    [key(' ', { repeat: true }), null],
    [key('Escape'), null],
  ])('%j → %j', (input, action) => {
    expect(resolveEditorKey(input, idle)).toEqual(action);
  });

  it('closes an open popover with Escape before anything else, and in review leaves review', () => {
    expect(resolveEditorKey(key('Escape'), { ...idle, hasPopover: true })).toEqual({ type: 'close-popover' });
    expect(resolveEditorKey(key('Escape'), { isTyping: false, isReviewing: true, hasPopover: true })).toEqual({
      type: 'review',
      step: 'close',
    });
    expect(resolveEditorKey(key('Escape'), { isTyping: true, isReviewing: false, hasPopover: true })).toBeNull();
  });

  it('ignores every key while typing and takes only review keys and chords during review', () => {
    for (const input of [key('p'), key('z', { ctrlKey: true }), key(' ')]) {
      expect(resolveEditorKey(input, { isTyping: true, isReviewing: false })).toBeNull();
    }
    const reviewing = { isTyping: false, isReviewing: true };
    expect(resolveEditorKey(key('Escape'), reviewing)).toEqual({ type: 'review', step: 'close' });
    expect(resolveEditorKey(key('ArrowDown'), reviewing)).toEqual({ type: 'review', step: 'remove' });
    expect(resolveEditorKey(key('p'), reviewing)).toBeNull();
    expect(resolveEditorKey(key(' '), reviewing)).toBeNull();
    expect(resolveEditorKey(key('z', { ctrlKey: true }), reviewing)).toEqual({ type: 'undo' });
  });

  it('gives the brush back on releasing Space only while the pan tool is still chosen', () => {
    expect(releasesHeldPan(' ', 'pan')).toBe(true);
    expect(releasesHeldPan(' ', 'lasso')).toBe(false);
  });
});

describe('tool settings', () => {
  it('starts on the default preset and keeps preset edits until the next opening', () => {
    const start = initialToolState();
    expect(start).toMatchObject({ tool: 'brush', presetId: 'default', color: '#000000', size: 5, opacity: 0.72 });
    const pencil = setToolSize(selectBrushPreset(start, 'pencil'), 12);
    const eraser = selectEraser(pencil);
    expect(eraser).toMatchObject({ tool: 'eraser', size: 40, opacity: 1 });
    expect(selectBrushPreset(eraser, 'pencil')).toMatchObject({ tool: 'brush', size: 12, color: '#111827' });
    expect(initialToolState().presets.find((preset) => preset.id === 'pencil')?.size).toBe(5);
  });

  it('keeps eraser settings apart and limits sizes per tool', () => {
    const eraser = setToolOpacity(setToolSize(selectEraser(initialToolState()), 500), 0.4);
    expect(eraser).toMatchObject({ size: 320, opacity: 0.4, eraser: { size: 320, opacity: 0.4 } });
    const brush = selectBrush(eraser);
    expect(setToolSize(brush, 33).size).toBe(32);
    expect(setToolSize(brush, 0).size).toBe(1);
    expect(selectEraser(brush)).toMatchObject({ size: 320, opacity: 0.4 });
  });

  it.each([
    ['the eraser', (state: ReturnType<typeof initialToolState>) => selectEraser(state)],
    ['the lasso', (state: ReturnType<typeof initialToolState>) => selectTool(state, 'lasso')],
    [
      'the pencil at 12 px',
      (state: ReturnType<typeof initialToolState>) => setToolSize(selectBrushPreset(state, 'pencil'), 12),
    ],
  ])('the colour swatch after %s paints as the current brush preset, in the current colour', (_name, from) => {
    const before = from(chooseColor(initialToolState(), '#f73d36'));
    const preset = before.presets.find((entry) => entry.id === before.presetId)!;
    const swatch = selectBrushWithColor(before);
    expect(swatch).toMatchObject({ tool: 'brush', size: preset.size, opacity: preset.opacity, color: before.color });
    expect(chooseColor(before, '#2598db')).toMatchObject({ tool: 'brush', size: preset.size, color: '#2598db' });
  });

  it("the swatch after the eraser gives the default brush, 5 px at 72 %, not the eraser's 40 px at 100 %", () => {
    expect(selectBrushWithColor(selectEraser(initialToolState()))).toMatchObject({
      tool: 'brush',
      size: 5,
      opacity: 0.72,
    });
  });

  it('stores nothing in presets or eraser for the lasso', () => {
    const lasso = setToolSize(selectTool(initialToolState(), 'lasso'), 9);
    expect(lasso.size).toBe(9);
    expect(lasso.presets.find((preset) => preset.id === 'default')?.size).toBe(5);
    expect(lasso.eraser.size).toBe(40);
  });
});

describe('drawing history', () => {
  it('keeps the newest 25 of 26 strokes and mirrors undo and redo', () => {
    let history = emptyHistory<number>();
    for (let stroke = 0; stroke < 26; stroke += 1) history = recordSnapshot(history, stroke);
    expect(history.undo).toHaveLength(DOODLE_HISTORY_LIMIT);
    expect(history.undo[0]).toBe(25);
    expect(history.undo.at(-1)).toBe(1);
    const back = stepBack(history, 26)!;
    expect(back.shown).toBe(25);
    expect(back.history.redo).toEqual([26]);
    const forward = stepForward(back.history, 25)!;
    expect(forward.shown).toBe(26);
    expect(forward.history.undo[0]).toBe(25);
    expect(recordSnapshot(back.history, 99).redo).toEqual([]);
    expect(stepBack(emptyHistory<number>(), 0)).toBeNull();
  });

  it.each([
    [true, true, 'erase-selection'],
    [true, false, 'erase-selection'],
    [false, true, 'clear-board'],
    [false, false, 'nothing'],
  ] as const)('clear with selection %s and content %s: %s', (selection, content, plan) => {
    expect(planClear(selection, content)).toBe(plan);
  });
});

describe('view and lasso geometry', () => {
  it('zooms by hundredths within 18 % and 250 %', () => {
    expect(zoomByStep(0.55, 1)).toBe(0.56);
    expect(wheelZoom(0.55, 120)).toBe(0.54);
    expect(wheelZoom(0.18, 5)).toBe(0.18);
    expect(wheelZoom(2.5, -5)).toBe(2.5);
  });

  it.each([
    ['a wide stage', { width: 1296, height: 1000 }, { w: 1920, h: 1080 }, 0.63],
    ['a tiny stage', { width: 50, height: 40 }, { w: 4096, h: 4096 }, 0.18],
    ['a huge stage', { width: 9000, height: 9000 }, { w: 100, h: 100 }, 2.5],
  ])('fits %s', (_name, stage, size, zoom) => {
    expect(fitViewZoom(stage, size)).toBe(zoom);
  });

  it.each([
    // 800 × 600 with both bars: the height between them bounds the board, not the stage less 96 px
    ['a small window under its bars', { width: 800, height: 600 }, { top: 100, right: 0, bottom: 112, left: 0 }, 0.31],
    ['a large window under its bars', { width: 1600, height: 1000 }, { top: 60, right: 0, bottom: 112, left: 0 }, 0.74],
    // the story panel on the right narrows the room around the centre
    ['a panel at the side', { width: 1600, height: 1000 }, { top: 0, right: 304, bottom: 0, left: 0 }, 0.5],
  ])('fits %s to the room the bars and panels leave', (_name, stage, cover, zoom) => {
    const size = { w: 1920, h: 1080 };
    expect(fitViewZoom(stage, size, cover)).toBe(zoom);
    const scale = fitViewZoom(stage, size, cover);
    const centre = { x: stage.width * 0.5, y: stage.height * 0.47 };
    expect(centre.y - (size.h * scale) / 2).toBeGreaterThanOrEqual(cover.top);
    expect(centre.y + (size.h * scale) / 2).toBeLessThanOrEqual(stage.height - cover.bottom);
    expect(centre.x + (size.w * scale) / 2).toBeLessThanOrEqual(stage.width - cover.right);
  });

  it('maps the pointer into canvas pixels, clamped to the canvas', () => {
    const box = { left: 100, top: 50, width: 960, height: 540 };
    expect(pointerToCanvas({ x: 580, y: 320 }, box, { w: 1920, h: 1080 })).toEqual({ x: 960, y: 540 });
    expect(pointerToCanvas({ x: 0, y: 9999 }, box, { w: 1920, h: 1080 })).toEqual({ x: 0, y: 1080 });
  });

  it('closes a lasso only with three points and spaces its points', () => {
    expect(
      closedSelection([
        { x: 0, y: 0 },
        { x: 10, y: 0 },
      ]),
    ).toBeNull();
    expect(
      closedSelection([
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 0, y: 10 },
      ]),
    ).toHaveLength(3);
    expect(acceptsLassoPoint([{ x: 0, y: 0 }], { x: 2, y: 2 })).toBe(false);
    expect(acceptsLassoPoint([{ x: 0, y: 0 }], { x: 3, y: 0 })).toBe(true);
  });

  it('tests insideness by the even-odd rule and bounds a polygon in whole pixels', () => {
    const square = [
      { x: 10.2, y: 10.7 },
      { x: 30.5, y: 10.7 },
      { x: 30.5, y: 40.1 },
      { x: 10.2, y: 40.1 },
    ];
    expect(isInsidePolygon({ x: 20, y: 20 }, square)).toBe(true);
    expect(isInsidePolygon({ x: 5, y: 20 }, square)).toBe(false);
    expect(polygonBounds(square, { w: 100, h: 100 })).toEqual({ x: 10, y: 10, width: 21, height: 31 });
    expect(
      polygonBounds(
        [
          { x: 120, y: 5 },
          { x: 130, y: 5 },
          { x: 125, y: 5 },
        ],
        { w: 100, h: 100 },
      ),
    ).toEqual({
      x: 99,
      y: 5,
      width: 1,
      height: 1,
    });
  });
});
