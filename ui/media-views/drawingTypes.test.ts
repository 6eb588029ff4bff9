import { describe, expect, it } from 'vitest';
import { readDoodleLayers, readNoteData } from '../canvas/records/drawing';

const point = (x: unknown, y: unknown) => ({ x, y });

describe('reading stored notes', () => {
  it.each([
    ['no object', 'text', undefined],
    ['strokes that are no list', { text: 'hi', strokes: 'x' }, { text: 'hi', strokes: [] }],
    ['an unknown kind', { strokes: [{ id: 's', kind: 'blob', points: [point(1, 1)] }] }, { text: '', strokes: [] }],
    ['a stroke without id', { strokes: [{ kind: 'rect', points: [point(1, 1)] }] }, { text: '', strokes: [] }],
  ])('%s', (_name, stored, expected) => {
    const note = readNoteData(stored);
    if (expected === undefined) return expect(note).toBeUndefined();
    expect(note).toMatchObject({ ...expected, workflow: 'annotation', collapsed: false });
  });

  it('drops broken points, clamps the rest into the box and the size into 2–12', () => {
    const note = readNoteData({
      text: 'a',
      updatedAt: 5,
      strokes: [
        {
          id: 's1',
          kind: 'freehand',
          points: [point(Number.NaN, 1), point(-5, 2000), point(500, 'x'), point(10, 20)],
          size: 40,
        },
        { id: 's2', kind: 'text', text: '标', points: [point(1, 1)], size: 1, filled: true, fillOpacity: 3 },
        { id: 's3', kind: 'rect', points: [point(Number.NaN, Number.NaN)] },
      ],
    });
    expect(note?.strokes).toEqual([
      { id: 's1', kind: 'freehand', points: [point(0, 1000), point(10, 20)], color: '#ff3158', size: 12, opacity: 1 },
      {
        id: 's2',
        kind: 'text',
        text: '标',
        points: [point(1, 1)],
        color: '#ff3158',
        size: 2,
        opacity: 1,
        filled: true,
        fillOpacity: 1,
      },
    ]);
    expect(note?.updatedAt).toBe(5);
  });
});

describe('reading stored layers', () => {
  const stroke = { id: 'm', kind: 'rect', points: [point(1, 2)], color: '#00ff00', size: 3, opacity: 0.5 };
  it('keeps layers with an id, reads only inline pictures and a sound stroke surface', () => {
    const layers = readDoodleLayers([
      { name: 'no id' },
      { id: '', name: 'empty id' },
      { id: 'a', name: '图层 1', dataUrl: 'https://example.invalid/x.png', strokes: [stroke, { id: 'bad' }] },
      { id: 'b', dataUrl: 'data:image/png;base64,AA', visible: false, strokeSurface: { width: 400, height: 0 } },
      { id: 'c', dataUrl: 'javascript:alert(1)', strokeSurface: { width: 400, height: 300 } },
      7,
    ]);
    expect(layers).toEqual([
      { id: 'a', name: '图层 1', dataUrl: '', visible: true, strokes: [stroke] },
      { id: 'b', name: '', dataUrl: 'data:image/png;base64,AA', visible: false, strokes: [] },
      { id: 'c', name: '', dataUrl: '', visible: true, strokes: [], strokeSurface: { width: 400, height: 300 } },
    ]);
    expect(readDoodleLayers('junk')).toEqual([]);
  });
});
