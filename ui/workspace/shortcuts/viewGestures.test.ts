import { describe, expect, it } from 'vitest';
import { stagePoint, stageToWorld } from '../../canvas/geometry/space';
import { zoomAtPoint } from '../../canvas/geometry/viewport';
import {
  assistantWidthFromDrag,
  pinchView,
  resolveStageWheel,
  wheelDeltaPixels,
  zoomAboutStageCenter,
} from './viewGestures';

const stage = { width: 1000, height: 600 };

describe('key zoom', () => {
  it.each([
    [4.5, 1.2, 5],
    [0.11, 0.8, 0.1],
    [1, 1.2, 1.2],
  ])('zoom %d × %d gives %d, the world point at the stage centre kept', (zoom, factor, expected) => {
    const pan = stagePoint(120, -40);
    const result = zoomAboutStageCenter(zoom, pan, stage, factor);
    expect(result.zoom).toBeCloseTo(expected, 10);
    const centre = stagePoint(500, 300);
    const before = stageToWorld(centre, pan, zoom);
    const after = stageToWorld(centre, result.pan, result.zoom);
    expect(after.x).toBeCloseTo(before.x, 8);
    expect(after.y).toBeCloseTo(before.y, 8);
  });
});

describe('wheel', () => {
  it.each([
    ['pixels as they are', { deltaX: 3, deltaY: -200, deltaMode: 0 }, { x: 3, y: -200 }],
    ['lines of 16 px', { deltaX: 0, deltaY: 3, deltaMode: 1 }, { x: 0, y: 48 }],
    ['pages of the stage’s size', { deltaX: 1, deltaY: -1, deltaMode: 2 }, { x: 1000, y: -600 }],
  ])('deltas in %s', (_name, event, expected) => {
    expect(wheelDeltaPixels(event, stage)).toEqual(expected);
  });

  it('one 200 px Ctrl+wheel from zoom 1 gives about 0.37, not the 0.1 floor', () => {
    const { y } = wheelDeltaPixels({ deltaX: 0, deltaY: 200, deltaMode: 0 }, stage);
    const { scale } = zoomAtPoint({ prevScale: 1, prevPan: stagePoint(0, 0), mouse: stagePoint(10, 10), deltaY: y });
    expect(scale).toBeCloseTo(0.37, 2);
  });
});

describe('resolveStageWheel', () => {
  const mouse = stagePoint(40, 50);
  const base = { insideScrollingList: false, pinchActive: false, mouse, stage };
  const wheel = (extra: Partial<{ ctrlKey: boolean; metaKey: boolean; deltaMode: number }> = {}) => ({
    deltaX: 5,
    deltaY: 2,
    deltaMode: 0,
    ctrlKey: false,
    metaKey: false,
    ...extra,
  });
  it.each([
    [
      'a scrolling list keeps the wheel',
      wheel({ ctrlKey: true }),
      { ...base, insideScrollingList: true },
      { kind: 'scrollList' },
    ],
    ['nothing more during a pinch', wheel(), { ...base, pinchActive: true }, { kind: 'none' }],
    ['Ctrl zooms at the pointer', wheel({ ctrlKey: true }), base, { kind: 'zoom', deltaY: 2, mouse }],
    [
      'Meta zooms too, lines in pixels',
      wheel({ metaKey: true, deltaMode: 1 }),
      base,
      { kind: 'zoom', deltaY: 32, mouse },
    ],
    ['otherwise the view pans against the wheel', wheel(), base, { kind: 'pan', dx: -5, dy: -2 }],
  ])('%s', (_name, event, options, expected) => {
    expect(resolveStageWheel(event, options)).toEqual(expected);
  });
});

describe('pinch', () => {
  const start = { zoom: 1, pan: stagePoint(0, 0) };
  it.each([
    [2, 2],
    [0.01, 0.1], // max(0.05, scale) then the interactive floor
    [undefined, 1],
    [10, 5],
  ])('scale %s gives zoom %d', (scale, expected) => {
    expect(pinchView(start, scale, stagePoint(0, 0)).zoom).toBeCloseTo(expected, 10);
  });

  it('keeps the gesture’s point fixed relative to the start', () => {
    const point = stagePoint(300, 200);
    const result = pinchView({ zoom: 2, pan: stagePoint(50, 70) }, 1.5, point);
    expect(stageToWorld(point, result.pan, result.zoom)).toEqual(stageToWorld(point, stagePoint(50, 70), 2));
  });
});

describe('assistant width', () => {
  it.each([
    [360, 900, 800, 460],
    [360, 900, 1200, 280],
    [700, 900, 100, 800],
  ])('from %d, press at %d, pointer at %d: %d', (startWidth, pressX, pointerX, expected) => {
    expect(assistantWidthFromDrag(startWidth, pressX, pointerX)).toBe(expected);
  });
});
