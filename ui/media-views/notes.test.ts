import { describe, expect, it } from 'vitest';
import {
  annotatedCopyName,
  mapNoteStrokesToSource,
  NOTE_EXPORT_MESSAGES,
  NOTE_NODE_BOX,
  NOTE_SURFACE_SPAN_X,
  NOTE_SURFACE_SPAN_Y,
  noteExportMessage,
  notePointFromClient,
  undoNoteStrokes,
  type NoteSourceMappingInput,
} from './notes';
import type { NoteStroke } from '../canvas/records/drawing';

const nodeCorners = {
  centre: { x: 500, y: 500 },
  topLeft: { x: NOTE_NODE_BOX.left, y: NOTE_NODE_BOX.top },
  bottomRight: { x: NOTE_NODE_BOX.left + NOTE_NODE_BOX.width, y: NOTE_NODE_BOX.top + NOTE_NODE_BOX.height },
  boxOrigin: { x: 0, y: 0 },
};

/** The surface of a node of this size, as the card lays it out. */
const surfaceOf = (width: number, height: number) => ({
  drawingSurfaceWidth: width * NOTE_SURFACE_SPAN_X,
  drawingSurfaceHeight: height * NOTE_SURFACE_SPAN_Y,
});

describe('mapNoteStrokesToSource', () => {
  it.each<[string, NoteSourceMappingInput, keyof typeof nodeCorners, [number, number]]>([
    [
      'a 1920 × 1080 video covering its node: the centre',
      { sourceWidth: 1920, sourceHeight: 1080, fit: 'cover', ...surfaceOf(320, 180) },
      'centre',
      [960, 540],
    ],
    [
      'the same video, the node corner',
      { sourceWidth: 1920, sourceHeight: 1080, fit: 'cover', ...surfaceOf(320, 180) },
      'bottomRight',
      [1920, 1080],
    ],
    // a square node shows the middle 1080 × 1080 of the frame
    [
      'a video cropped by a square node, its left edge',
      { sourceWidth: 1920, sourceHeight: 1080, fit: 'cover', ...surfaceOf(400, 400) },
      'topLeft',
      [420, 0],
    ],
    [
      'the same, the far corner',
      { sourceWidth: 1920, sourceHeight: 1080, fit: 'cover', ...surfaceOf(400, 400) },
      'bottomRight',
      [1500, 1080],
    ],
    // a 2:1 picture in a square node leaves bands above and below it
    [
      'an image contained in its node: the centre',
      { sourceWidth: 800, sourceHeight: 400, fit: 'contain', ...surfaceOf(400, 400) },
      'centre',
      [400, 200],
    ],
    [
      'the node corner above the picture',
      { sourceWidth: 800, sourceHeight: 400, fit: 'contain', ...surfaceOf(400, 400) },
      'topLeft',
      [0, -200],
    ],
    [
      'the box origin lies outside the node',
      { sourceWidth: 800, sourceHeight: 400, fit: 'contain', ...surfaceOf(400, 400) },
      'boxOrigin',
      [-96, -360],
    ],
  ])('%s', (_name, input, corner, [x, y]) => {
    const mapping = mapNoteStrokesToSource(input);
    const point = nodeCorners[corner];
    expect(point.x * mapping.scaleX + mapping.offsetX).toBeCloseTo(x, 6);
    expect(point.y * mapping.scaleY + mapping.offsetY).toBeCloseTo(y, 6);
  });

  it('scales line widths by source pixels per screen pixel', () => {
    const mapping = mapNoteStrokesToSource({
      sourceWidth: 800,
      sourceHeight: 400,
      fit: 'contain',
      ...surfaceOf(400, 400),
    });
    expect([mapping.strokeScaleX, mapping.strokeScaleY]).toEqual([2, 2]);
  });

  it('stays finite for an empty surface or source', () => {
    const mapping = mapNoteStrokesToSource({
      sourceWidth: 0,
      sourceHeight: 0,
      drawingSurfaceWidth: 0,
      drawingSurfaceHeight: 0,
      fit: 'contain',
    });
    expect(Object.values(mapping).every(Number.isFinite)).toBe(true);
  });
});

describe('note pointer positions', () => {
  const surface = { left: 100, top: 50, width: 200, height: 400 };
  it.each([
    ['inside', { x: 150, y: 150 }, { x: 250, y: 250 }],
    ['past the top left', { x: -40, y: 0 }, { x: 0, y: 0 }],
    ['past the bottom right', { x: 900, y: 2000 }, { x: 1000, y: 1000 }],
  ])('%s', (_name, client, expected) => {
    expect(notePointFromClient(client, surface)).toEqual(expected);
  });
});

describe('note undo', () => {
  const stroke = (id: string) => ({ id }) as NoteStroke;
  it.each([
    [
      'restores the latest earlier list',
      { history: [[], [stroke('a')]], strokes: [stroke('a'), stroke('b')] },
      { history: [[]], strokes: [stroke('a')] },
    ],
    [
      'without a history removes the last stroke',
      { history: [], strokes: [stroke('a'), stroke('b')] },
      { history: [], strokes: [stroke('a')] },
    ],
    ['with nothing left does nothing', { history: [], strokes: [] }, null],
  ])('%s', (_name, state, expected) => {
    expect(undoNoteStrokes(state)).toEqual(expected);
  });
});

describe('annotated copy texts', () => {
  it.each([
    ['海报', 'image', '海报 标注副本'],
    [undefined, 'video', '视频节点 标注副本'],
    ['  ', 'image', '图片节点 标注副本'],
  ] as const)('%s (%s) → %s', (name, kind, expected) => {
    expect(annotatedCopyName(name, kind)).toBe(expected);
  });

  it.each([
    [
      'a picture the page may not read',
      new DOMException('tainted', 'SecurityError'),
      NOTE_EXPORT_MESSAGES.remoteForbidden,
    ],
    [
      'a failure with its own text',
      new Error(NOTE_EXPORT_MESSAGES.imageUnreadable),
      NOTE_EXPORT_MESSAGES.imageUnreadable,
    ],
    ['anything else', 'boom', NOTE_EXPORT_MESSAGES.failed],
  ])('%s', (_name, error, expected) => {
    expect(noteExportMessage(error)).toBe(expected);
  });
});
