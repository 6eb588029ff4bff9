import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import {
  BASE_ENTRY,
  doodleStrokeToPath,
  eraseAt,
  hitStrokeIndex,
  hitRadius,
  layerPictureSize,
  layersInDisplayOrder,
  layersPatch,
  LAYER_TEXTS,
  moveInDisplayList,
  newLayerId,
  rectOutline,
  scaleStrokes,
  syncDisplayList,
  undoStroke,
  visibleLayerPictures,
} from './mediaLayers';
import type { DoodleLayer, MediaDrawStroke } from '../canvas/records/drawing';

const stroke = (id: string, points: [number, number][], size = 3): MediaDrawStroke => ({
  id,
  kind: 'freehand',
  points: points.map(([x, y]) => ({ x, y })),
  color: '#ff0000',
  size,
  opacity: 1,
});
const layer = (id: string, extra: Partial<DoodleLayer> = {}): DoodleLayer => ({
  id,
  name: id,
  dataUrl: '',
  visible: true,
  strokes: [],
  ...extra,
});

describe('hit test and eraser', () => {
  // a horizontal segment from (0, 0) to (100, 0), size 3: reach is the radius plus 1.5
  const line = [
    stroke('a', [
      [0, 0],
      [100, 0],
    ]),
  ];
  it.each([
    ['near the segment, inside the hit radius', { x: 50, y: 15.5 }, 14, 0],
    ['just beyond the hit radius', { x: 50, y: 15.6 }, 14, -1],
    ['a big pen widens the radius to twice its size', { x: 50, y: 21 }, hitRadius(10), 0],
  ])('%s', (_case, point, radius, expected) => {
    expect(hitStrokeIndex(line, point, radius)).toBe(expected);
  });

  it.each([
    ['inside the eraser radius of 18 (+1.5)', { x: 50, y: 19.4 }, ['b']],
    ['outside it', { x: 50, y: 19.6 }, null],
  ])('erases %s, only the topmost hit stroke', (_case, point, kept) => {
    const strokes = [
      stroke('a', [
        [0, 0],
        [100, 0],
      ]),
      stroke('b', [
        [0, 200],
        [100, 200],
      ]),
      stroke('c', [
        [0, 0],
        [100, 0],
      ]),
    ];
    const expected = kept === null ? null : ['a', 'b'];
    expect(eraseAt(strokes, point, 3)?.map((s) => s.id) ?? null).toEqual(expected);
  });

  it('hits a lone point by its distance to the first point', () => {
    expect(hitStrokeIndex([stroke('dot', [[10, 10]])], { x: 20, y: 19 }, 14)).toBe(0);
  });
});

describe('undo and redo', () => {
  it('keeps 80 undone strokes: the 81st pushes the oldest out', () => {
    let state = {
      strokes: Array.from({ length: 81 }, (_, index) => stroke(`s${index}`, [[index, 0]])),
      redo: [] as MediaDrawStroke[],
    };
    for (let index = 0; index < 81; index += 1) state = undoStroke(state)!;
    expect(state.strokes).toEqual([]);
    expect(state.redo).toHaveLength(80);
    expect(state.redo[0]!.id).toBe('s0');
    expect(state.redo.at(-1)!.id).toBe('s79');
    expect(undoStroke(state)).toBeNull();
  });
});

describe('stroke paths', () => {
  it.each([
    ['no points', [], false, ''],
    ['one point: a tiny line so the round cap shows', [[5, 5]], false, 'M 5 5 L 5.01 5.01'],
    [
      'two points: a straight line',
      [
        [0, 0],
        [10, 20],
      ],
      false,
      'M 0 0 L 10 20',
    ],
    [
      'n points: curves through the midpoints',
      [
        [0, 0],
        [10, 0],
        [20, 10],
        [30, 10],
      ],
      false,
      'M 0 0 Q 10 0 15 5 Q 20 10 25 10 L 30 10',
    ],
    [
      'a rectangle: a polyline',
      [
        [0, 0],
        [10, 0],
        [10, 5],
        [0, 5],
        [0, 0],
      ],
      true,
      'M 0 0 L 10 0 L 10 5 L 0 5 L 0 0',
    ],
  ] as const)('%s', (_case, points, straight, expected) => {
    expect(
      doodleStrokeToPath(
        points.map(([x, y]) => ({ x, y })),
        straight,
      ),
    ).toBe(expected);
  });

  it('outlines a rectangle from the start corner round to it again', () => {
    expect(rectOutline({ x: 1, y: 2 }, { x: 5, y: 8 })).toEqual([
      { x: 1, y: 2 },
      { x: 5, y: 2 },
      { x: 5, y: 8 },
      { x: 1, y: 8 },
      { x: 1, y: 2 },
    ]);
  });
});

describe('the display list', () => {
  const [a, b, c] = [layer('A'), layer('B'), layer('C')];
  it.each([
    ['layers A, B, C from the bottom read C, B, A, base', [], [a, b, c], ['C', 'B', 'A', BASE_ENTRY]],
    [
      'a new layer is listed first, the rest keeps its order',
      ['B', 'C', 'A', BASE_ENTRY],
      [a, b, c, layer('D')],
      ['D', 'B', 'C', 'A', BASE_ENTRY],
    ],
    ['a removed layer leaves the list', ['C', 'B', 'A', BASE_ENTRY], [a, c], ['C', 'A', BASE_ENTRY]],
  ])('%s', (_case, order, layers, expected) => {
    expect(syncDisplayList(order, layers)).toEqual(expected);
  });

  it.each([
    [
      'the bottom layer dropped on the top tile becomes the top',
      'A',
      'C',
      ['A', 'C', 'B', BASE_ENTRY],
      ['B', 'C', 'A'],
    ],
    ['a layer dropped on the base becomes the bottom', 'C', BASE_ENTRY, ['B', 'A', 'C', BASE_ENTRY], ['C', 'A', 'B']],
    ['the base is never dragged', BASE_ENTRY, 'C', ['C', 'B', 'A', BASE_ENTRY], ['A', 'B', 'C']],
  ])('%s', (_case, dragged, target, order, stored) => {
    const next = moveInDisplayList(['C', 'B', 'A', BASE_ENTRY], dragged, target);
    expect(next).toEqual(order);
    expect(layersInDisplayOrder(next, [a, b, c])?.map((entry) => entry.id)).toEqual(stored);
  });

  it('stores no order when the list names a layer that is gone', () => {
    expect(layersInDisplayOrder(['C', 'X', 'A', BASE_ENTRY], [a, layer('C')])).toBeNull();
  });
});

describe('layers on the node', () => {
  const drawn = layer('L', { dataUrl: 'data:image/png;base64,AA', strokes: [stroke('s', [[1, 1]])] });
  const trusted: CanvasNode = {
    id: 'n',
    type: 'image',
    x: 0,
    y: 0,
    mediaCertificationAssetId: 'asset-1',
    mediaCertificationStatus: 'ready',
  };

  it('drops a bound trusted asset on a commit and says so on the node', () => {
    expect(layersPatch([drawn], trusted, true)).toEqual({
      doodleLayers: [drawn],
      mediaCertificationStatus: 'unverified',
      mediaCertificationAssetId: undefined,
      mediaCertificationProvider: undefined,
      mediaCertificationModel: undefined,
      mediaCertificationRouteId: undefined,
      mediaCertificationModeration: undefined,
      mediaCertificationMessage: LAYER_TEXTS.trustReset,
    });
  });

  it.each([
    [
      'a node without a trusted asset keeps its trust fields',
      [drawn],
      { ...trusted, mediaCertificationAssetId: undefined },
      { doodleLayers: [drawn] },
    ],
    [
      'layers without pictures or strokes are stored as none',
      [layer('E')],
      { ...trusted, mediaCertificationAssetId: undefined },
      { doodleLayers: undefined },
    ],
  ])('%s', (_case, layers, node, expected) => {
    expect(layersPatch(layers, node, true)).toEqual(expected);
  });

  it('shows only visible inline pictures, bottom first', () => {
    const layers = [
      layer('a', { dataUrl: 'data:image/png;base64,A' }),
      layer('hidden', { dataUrl: 'data:image/png;base64,H', visible: false }),
      layer('remote', { dataUrl: 'https://example.test/x.png' }),
      layer('b', { dataUrl: 'data:image/png;base64,B' }),
    ];
    expect(visibleLayerPictures(layers)).toEqual(['data:image/png;base64,A', 'data:image/png;base64,B']);
  });

  it('brings strokes from the box they were drawn in into the one they are shown in', () => {
    const [moved] = scaleStrokes([stroke('s', [[100, 50]])], { width: 200, height: 100 }, { width: 400, height: 300 });
    expect(moved!.points).toEqual([{ x: 200, y: 150 }]);
  });

  it.each([
    ['the natural size when it fits', { width: 1920, height: 1080 }, { width: 1920, height: 1080 }],
    ['capped at 4096 on the long side', { width: 8192, height: 2048 }, { width: 4096, height: 1024 }],
    ['the box without a natural size', null, { width: 300, height: 200 }],
  ])('renders a layer picture at %s', (_case, natural, expected) => {
    expect(layerPictureSize(natural, { width: 300, height: 200 })).toEqual(expected);
  });

  it('gives two layers made in the same millisecond different ids', () => {
    const ids = new Set(Array.from({ length: 20 }, () => newLayerId()));
    expect(ids.size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^layer_\d+_[0-9a-z]{5}$/);
  });
});
