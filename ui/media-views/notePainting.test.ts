import { describe, expect, it } from 'vitest';
import { paintNoteStrokes } from './notePainting';
import type { NoteStroke } from '../canvas/records/drawing';

/** Records the font of every text painted; lines and pixels are checked in Chromium. */
function fontRecorder() {
  const fonts: string[] = [];
  const context = {
    font: '',
    save() {},
    restore() {},
    beginPath() {},
    moveTo() {},
    lineTo() {},
    stroke() {},
    fill() {},
    rect() {},
    strokeText() {},
    fillText() {
      fonts.push(context.font);
    },
  } as unknown as CanvasRenderingContext2D;
  return { context, fonts };
}

const text = (size: number): NoteStroke => ({
  id: 't',
  kind: 'text',
  text: '看',
  points: [{ x: 10, y: 10 }],
  color: '#ff3158',
  size,
  opacity: 1,
});

describe('painted note text', () => {
  // box units shrink by scaleY, screen pixels by strokeScaleY: the copy keeps the size seen on screen
  it.each([
    ['the smallest on-screen size', 2, 3, '600 66px sans-serif'],
    ['a large stroke', 5, 3, '600 120px sans-serif'],
    ['never under 12 source pixels', 2, 0.1, '600 12px sans-serif'],
  ])('%s', (_name, size, strokeScale, font) => {
    const { context, fonts } = fontRecorder();
    paintNoteStrokes(context, [text(size)], {
      scaleX: 0.5,
      scaleY: 0.5,
      offsetX: 0,
      offsetY: 0,
      strokeScaleX: strokeScale,
      strokeScaleY: strokeScale,
    });
    expect(fonts).toEqual([font]);
  });
});
