import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { fitViewportToNodesInArea, getNodesBounds } from './bounds';
import { stagePoint } from './space';
import { panAfterStageResize, panFromViewport, viewportFromPan, visibleStageArea } from './viewport';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number): CanvasNode => ({ id, type: 'text', x, y, width: 300, height: 200 });

// a 1600 × 1000 window: the stage fills it, the header's logo ends 96 px down, the rail 88 px in
const stageRect = { left: 0, top: 0, width: 1600, height: 1000 };
const header = { left: 16, top: 16, width: 300, height: 80 };
const rail = { left: 16, top: 380, width: 72, height: 240 };

describe('visibleStageArea', () => {
  it.each([
    ['no chrome', {}, { left: 0, top: 0, width: 1600, height: 1000 }],
    ['header and rail', { top: [header], left: [rail] }, { left: 88, top: 96, width: 1512, height: 904 }],
    // a stage that starts below the window's top only loses what the chrome covers of it
    ['header above the stage', { top: [{ ...header, top: -200 }] }, { left: 0, top: 0, width: 1600, height: 1000 }],
    [
      'chrome wider than the stage',
      { left: [{ ...rail, width: 5000 }] },
      { left: 1600, top: 0, width: 0, height: 1000 },
    ],
  ])('%s', (_name, overlays, area) => {
    expect(visibleStageArea(stageRect, overlays)).toEqual(area);
  });
});

describe('fitViewportToNodesInArea', () => {
  const onScreen = (
    nodes: CanvasNode[],
    stage: { width: number; height: number },
    area: ReturnType<typeof visibleStageArea>,
  ) => {
    const viewport = fitViewportToNodesInArea({ targetNodes: nodes, stage, area, getNodeWidth, getNodeHeight });
    const pan = panFromViewport(stage, viewport);
    const bounds = getNodesBounds(nodes, getNodeWidth, getNodeHeight)!;
    return {
      viewport,
      left: pan.x + bounds.left * viewport.zoom,
      right: pan.x + bounds.right * viewport.zoom,
      top: pan.y + bounds.top * viewport.zoom,
      bottom: pan.y + bounds.bottom * viewport.zoom,
    };
  };

  it.each([
    ['one card', [node('a', 0, 0)]],
    ['a wide row', [node('a', -3000, 0), node('b', 3000, 0)]],
    ['a tall column', [node('a', 0, -2000), node('b', 0, 2000)]],
  ])('%s lands inside the area the header and rail leave, centred in it', (_name, nodes) => {
    const area = visibleStageArea(stageRect, { top: [header], left: [rail] });
    const box = onScreen(nodes, stageRect, area);
    expect(box.left).toBeGreaterThanOrEqual(area.left);
    expect(box.top).toBeGreaterThanOrEqual(area.top);
    expect(box.right).toBeLessThanOrEqual(area.left + area.width + 1e-9);
    expect(box.bottom).toBeLessThanOrEqual(area.top + area.height + 1e-9);
    expect((box.left + box.right) / 2).toBeCloseTo(area.left + area.width / 2, 6);
    expect((box.top + box.bottom) / 2).toBeCloseTo(area.top + area.height / 2, 6);
  });

  it('takes its zoom from the visible size, and no nodes give the default view', () => {
    const area = { left: 88, top: 96, width: 1512, height: 904 };
    const nodes = [node('a', -3000, 0), node('b', 3000, 0)];
    // 6300 wide plus 80 of padding each side
    expect(onScreen(nodes, stageRect, area).viewport.zoom).toBeCloseTo(1512 / 6460, 9);
    expect(fitViewportToNodesInArea({ targetNodes: [], stage: stageRect, area, getNodeWidth, getNodeHeight })).toEqual({
      zoom: 1,
      centerX: 0,
      centerY: 0,
    });
  });
});

describe('panAfterStageResize', () => {
  it.each([
    [
      { width: 800, height: 600 },
      { width: 1600, height: 1000 },
    ],
    [
      { width: 1600, height: 1000 },
      { width: 800, height: 600 },
    ],
    [
      { width: 800, height: 600 },
      { width: 800, height: 900 },
    ],
  ])('keeps the world point at the centre from %o to %o', (previous, next) => {
    const pan = stagePoint(-120, 75);
    const zoom = 0.8;
    const before = viewportFromPan(previous, pan, zoom);
    const after = viewportFromPan(next, panAfterStageResize(previous, next, pan), zoom);
    expect(after.centerX).toBeCloseTo(before.centerX, 9);
    expect(after.centerY).toBeCloseTo(before.centerY, 9);
  });
});
