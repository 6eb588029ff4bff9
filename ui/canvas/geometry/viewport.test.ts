import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { clientPoint, stagePoint, stageToWorld, worldPoint } from './space';
import {
  clampNodeIntoView,
  clientToWorld,
  computeViewCenterWorld,
  NODE_IN_VIEW_PADDING,
  panFromViewport,
  resolveNativeDropPoint,
  viewportFromPan,
  zoomAboutPoint,
  zoomAtPoint,
} from './viewport';

const rect = { left: 40, top: 60, width: 1600, height: 900 };

describe('clientToWorld', () => {
  it('maps a client point through the stage corner, pan and zoom', () => {
    const point = clientToWorld({ client: clientPoint(340, 310), rect, pan: stagePoint(100, 50), scale: 2 });
    expect(point.stage).toEqual({ x: 300, y: 250 });
    expect(point.world).toEqual({ x: 100, y: 100 });
    expect(point.isInsideCanvas).toBe(true);
  });

  it.each([
    [40, 60, true],
    [1640, 960, true],
    [39, 60, false],
    [1641, 500, false],
  ])('(%i, %i) inside the stage: %s, edges included', (x, y, inside) => {
    expect(clientToWorld({ client: clientPoint(x, y), rect, pan: stagePoint(0, 0), scale: 1 }).isInsideCanvas).toBe(
      inside,
    );
  });

  it('stays finite for a zoom of 0', () => {
    const { world } = clientToWorld({ client: clientPoint(140, 160), rect, pan: stagePoint(0, 0), scale: 0 });
    expect(world).toEqual({ x: 100, y: 100 });
  });
});

describe('viewport and pan', () => {
  it('round-trips a viewport through the pan', () => {
    const stage = { width: 1600, height: 900 };
    const viewport = { zoom: 2, centerX: 120, centerY: -40 };
    const pan = panFromViewport(stage, viewport);
    expect(pan).toEqual({ x: 800 - 240, y: 450 + 80 });
    expect(viewportFromPan(stage, pan, 2)).toEqual(viewport);
  });

  it('without a stage size the view centre is the world point at the pan origin', () => {
    expect(computeViewCenterWorld(undefined, stagePoint(100, -50), 2)).toEqual({ x: -50, y: 25 });
  });
});

describe('resolveNativeDropPoint', () => {
  const metrics = {
    screenX: 200,
    screenY: 100,
    outerWidth: 1700,
    outerHeight: 1020,
    innerWidth: 1680,
    innerHeight: 980,
  };

  it('takes the host position as a client point', () => {
    expect(resolveNativeDropPoint({ x: 500, y: 400 }, rect)).toEqual({ x: 500, y: 400 });
    // outside the stage it stays outside, so the drop is ignored rather than moved
    expect(resolveNativeDropPoint({ x: 1700, y: 400 }, rect)).toEqual({ x: 1700, y: 400 });
  });

  it.each([
    ['the client reading when it is inside', { x: 500, y: 400 }, { x: 500, y: 400 }],
    ['minus the window position', { x: 1780, y: 400 }, { x: 1580, y: 300 }],
    ['minus the window position and frame', { x: 1850, y: 1080 }, { x: 1640, y: 950 }],
    ['the client reading when none is inside', { x: 5000, y: 5000 }, { x: 5000, y: 5000 }],
  ])('with screen metrics tries %s', (_name, position, expected) => {
    expect(resolveNativeDropPoint(position, rect, metrics)).toEqual(expected);
  });
});

describe('clampNodeIntoView', () => {
  const view = { canvas: { width: 1000, height: 800 }, pan: stagePoint(0, 0), scale: 1 };

  it('moves a node on the view edge in so that the padding remains', () => {
    const center = clampNodeIntoView({
      ...view,
      center: worldPoint(1000, 0),
      width: 320,
      height: 180,
      padding: NODE_IN_VIEW_PADDING,
    });
    expect(center).toEqual({ x: 1000 - 160 - 64, y: 90 + 64 });
  });

  it('centres a node wider than the view on that axis only', () => {
    const center = clampNodeIntoView({ ...view, center: worldPoint(50, 300), width: 2000, height: 100 });
    expect(center).toEqual({ x: 500, y: 300 });
  });

  it('follows pan and zoom', () => {
    const center = clampNodeIntoView({
      canvas: { width: 1000, height: 800 },
      pan: stagePoint(-1000, -800),
      scale: 2,
      center: worldPoint(0, 0),
      width: 100,
      height: 100,
    });
    // visible world: x 500..1000, y 400..800
    expect(center).toEqual({ x: 500 + 50 + 24, y: 400 + 50 + 24 });
  });

  it('puts a node without a finite position at the view centre', () => {
    expect(clampNodeIntoView({ ...view, center: worldPoint(Number.NaN, Number.NaN), width: 10, height: 10 })).toEqual({
      x: 500,
      y: 400,
    });
  });
});

describe('zoomAtPoint', () => {
  it.each([
    [1, 100, Math.exp(-0.5)],
    [1, -100, Math.exp(0.5)],
    // one coalesced 200 px flick: about 0.37, where a linear factor would reach 0 and snap to 0.1
    [1, 200, 0.36787944117],
    [0.12, 1000, 0.1],
    [4.5, -1000, 5],
    [0.05, 0, 0.1],
  ])('zoom %d with deltaY %i gives %d', (prevScale, deltaY, scale) => {
    expect(zoomAtPoint({ prevScale, prevPan: stagePoint(0, 0), mouse: stagePoint(0, 0), deltaY }).scale).toBeCloseTo(
      scale,
      10,
    );
  });

  it('keeps the world point under the cursor in place', () => {
    const coordinate = fc.double({ min: -5000, max: 5000, noNaN: true });
    fc.assert(
      fc.property(
        fc.double({ min: 0.1, max: 5, noNaN: true }),
        coordinate,
        coordinate,
        coordinate,
        coordinate,
        fc.double({ min: -2000, max: 2000, noNaN: true }),
        (prevScale, panX, panY, mouseX, mouseY, deltaY) => {
          const prevPan = stagePoint(panX, panY);
          const mouse = stagePoint(mouseX, mouseY);
          const before = stageToWorld(mouse, prevPan, prevScale);
          const { scale, pan } = zoomAtPoint({ prevScale, prevPan, mouse, deltaY });
          expect(scale).toBeGreaterThanOrEqual(0.1);
          expect(scale).toBeLessThanOrEqual(5);
          const after = stageToWorld(mouse, pan, scale);
          expect(after.x).toBeCloseTo(before.x, 6);
          expect(after.y).toBeCloseTo(before.y, 6);
        },
      ),
    );
  });

  it('zooming about the stage centre keeps the view centre', () => {
    const stage = { width: 1200, height: 700 };
    const pan = stagePoint(130, -70);
    const next = zoomAboutPoint(1, pan, stagePoint(600, 350), 1.2);
    const before = computeViewCenterWorld(stage, pan, 1);
    const after = computeViewCenterWorld(stage, next, 1.2);
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
  });
});
