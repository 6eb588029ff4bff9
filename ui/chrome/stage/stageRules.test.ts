import { describe, expect, it } from 'vitest';
import { stagePoint, worldPoint } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import { nodeSizeFunctions } from '../../canvas/nodeSize';
import { defaultUiPreferences, deriveUiSizes } from '../uiPreferences';
import { zoomFromSlider, zoomInStep, zoomOutStep, zoomSliderFill } from './canvasZoom';
import { connectionMenuPlacement } from './connectionMenu';
import { clientToMapPixel, mapPointToWorld, minimapLayout, panCentredOn } from './minimap';
import { selectionToolbarAnchor } from './selectionToolbar';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, groupId?: string): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...(groupId ? { groupId } : {}),
});
const stage = { width: 1000, height: 600 };

describe('minimap layout', () => {
  const layout = (nodes: CanvasNode[], pan = stagePoint(0, 0), zoom = 1) =>
    minimapLayout({ nodes, pan, zoom, stage, mapWidth: 180, mapHeight: 120, getNodeWidth, getNodeHeight });

  it('an empty map shows the view enlarged by 60 units and no view rectangle', () => {
    const empty = layout([], stagePoint(100, 50), 2);
    expect(empty.view).toEqual({ x: -50, y: -25, width: 500, height: 300 });
    expect(empty.world).toEqual({ x: -110, y: -85, width: 620, height: 420 });
    expect(empty.showView).toBe(false);
  });

  it('draws the view rectangle only when some node lies partly outside the view', () => {
    expect(layout([node('a', 500, 300)]).showView).toBe(false);
    const outside = layout([node('a', 500, 300), node('b', 2000, 300)]);
    expect(outside.showView).toBe(true);
    expect(outside.world.x + outside.world.width).toBe(2160 + 60);
  });

  it('maps a pointer on a zoomed map back to the world point and centres the view on it', () => {
    const map = layout([]);
    // the map is drawn at 180 × 120 but shows at 0.5 × on screen
    const pixel = clientToMapPixel({ x: 20 + 45, y: 10 + 30 }, { left: 20, top: 10, width: 90, height: 60 }, 180, 120);
    expect(pixel).toEqual({ x: 90, y: 60 });
    const centre = mapPointToWorld(map, pixel.x, pixel.y);
    expect(centre.x).toBeCloseTo(500, 6);
    expect(centre.y).toBeCloseTo(300, 6);
    expect(panCentredOn(worldPoint(500, 300), 2, stage)).toEqual({ x: -500, y: -300 });
  });
});

describe('zoom controls', () => {
  it.each([
    ['"-" at 0.1', zoomOutStep(0.1), 0.1],
    ['"+" at 5', zoomInStep(5), 5],
    ['"-" near the floor', zoomOutStep(0.25), 0.1],
    ['slider 10', zoomFromSlider(10), 0.1],
    ['slider 500', zoomFromSlider(500), 5],
    ['a NaN zoom steps from 1', zoomInStep(Number.NaN), 1.2],
    ['fill at 0.1', zoomSliderFill(0.1), 0],
    ['fill at 5', zoomSliderFill(5), 1],
  ])('%s', (_name, value, expected) => {
    expect(value).toBeCloseTo(expected, 9);
  });
});

describe('connection menu placement', () => {
  const panel = deriveUiSizes(defaultUiPreferences()).addNodePanel;
  const place = (x: number, y: number, window = { width: 1280, height: 800 }, entries = 5) =>
    connectionMenuPlacement({
      menu: { x, y },
      pan: stagePoint(100, 40),
      zoom: 2,
      window,
      panel,
      entries,
      popupPadding: 8,
    });

  it.each([
    ['at the drop point, 80 px higher', 200, 200, { left: 500, top: 360 }],
    ['kept 72 px from the left and 16 px from the top', -300, -300, { left: 72, top: 16 }],
    ['kept inside the right and bottom edges', 2000, 2000, { left: 1280 - panel.width - 16 }],
  ])('%s', (_name, x, y, expected) => {
    expect(place(x, y)).toMatchObject(expected);
  });

  it('a window smaller than the menu keeps the minimums', () => {
    expect(place(2000, 2000, { width: 100, height: 100 })).toMatchObject({ left: 72, top: 16 });
  });

  it('no offered type still leaves room for one entry and at least 120 px of height', () => {
    expect(place(0, 0, undefined, 0).maxHeight).toBeGreaterThanOrEqual(120);
  });
});

describe('selection toolbar placement', () => {
  it.each([
    ['a same-group selection leaves room for the title', 'g', 'g', 56],
    ['other selections sit 16 units above', 'g', undefined, 16],
  ])('%s', (_name, first, second, offset) => {
    const anchor = selectionToolbarAnchor({
      selectedIds: ['a', 'b'],
      nodes: [node('a', 0, 0, first), node('b', 400, 200, second)],
      pan: stagePoint(10, 20),
      zoom: 2,
      getNodeWidth,
      getNodeHeight,
    });
    expect(anchor).toEqual({ left: 10 + 200 * 2, top: 20 + (-90 - offset) * 2, isSameGroup: offset === 56 });
  });
});
