import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { prepareStoredProject } from './storedProject';

const node = (extra: Record<string, unknown>) =>
  ({ id: 'n1', type: 'image', x: 0, y: 0, name: '猫', ...extra }) as CanvasNode;

describe('notes and layers of a stored project', () => {
  it.each([
    ['strokes that are no list', { noteData: { text: 'hi', strokes: 'x' } }, { noteData: { text: 'hi', strokes: [] } }],
    [
      'a layer without id and one with a remote picture',
      {
        doodleLayers: [
          { name: 'x', dataUrl: 'data:image/png;base64,A' },
          { id: 'l2', dataUrl: 'https://x.test/a.png' },
        ],
      },
      { doodleLayers: [{ id: 'l2', dataUrl: '', strokes: [], visible: true }] },
    ],
    ['layers that are no list', { doodleLayers: 'junk' }, {}],
  ])('reads %s through the plain readers', (_case, stored, expected) => {
    const [read] = prepareStoredProject({
      nodes: [node(stored)],
      edges: [],
      historyItems: [],
      viewport: { zoom: 1, centerX: 0, centerY: 0 },
    }).nodes;
    expect(read).toMatchObject(expected);
    if (!('doodleLayers' in expected)) expect('doodleLayers' in read!).toBe(false);
  });

  it('leaves a node without a note or layers as it is', () => {
    const plain = node({});
    const [read] = prepareStoredProject({
      nodes: [plain],
      edges: [],
      historyItems: [],
      viewport: { zoom: 1, centerX: 0, centerY: 0 },
    }).nodes;
    expect(read).toEqual(plain);
  });
});
