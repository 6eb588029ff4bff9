import { describe, expect, it } from 'vitest';
import {
  disabledTrimControls,
  dragHandle,
  formatTrimTime,
  markerPercent,
  stripLayout,
  timeAtPointer,
} from './trimTimeline';

describe('formatTrimTime', () => {
  it.each([
    [0, '00:00.0'],
    [5.25, '00:05.3'],
    [59.94, '00:59.9'],
    // the rest rounds to 60.0: it carries into the minutes
    [59.96, '01:00.0'],
    [119.97, '02:00.0'],
    [65, '01:05.0'],
    [3600, '60:00.0'],
    [6000, '100:00.0'],
    [-1, '00:00.0'],
    [Number.NaN, '00:00.0'],
    [Number.POSITIVE_INFINITY, '00:00.0'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTrimTime(seconds)).toBe(text);
  });
});

describe('timeAtPointer', () => {
  const box = { left: 100, width: 400 };
  it.each([
    ['a quarter along', 200, box, 8, 2],
    ['left of the strip', 20, box, 8, 0],
    ['right of the strip', 900, box, 8, 8],
    ['no box', 200, null, 8, 0],
    ['a box of no width', 200, { left: 100, width: 0 }, 8, 0],
    ['no duration yet', 200, box, 0, 0],
  ])('%s', (_name, x, strip, duration, expected) => {
    expect(timeAtPointer(x, strip, duration)).toBe(expected);
  });
});

describe('dragHandle', () => {
  const range = { startSeconds: 2, endSeconds: 6 };
  it.each([
    ['the start inside the range', 'start', 3, range, 10, [3, 6], 3],
    ['the start past the end stops 0.1 s before it', 'start', 9, range, 10, [5.9, 6], 5.9],
    ['the start left of the strip', 'start', -4, range, 10, [0, 6], 0],
    ['the end to the far left stops 0.1 s after the start', 'end', 0, range, 10, [2, 2.1], 2.05],
    ['the end beyond the right edge', 'end', 12, range, 10, [2, 10], 9.95],
    ['the end inside the range shows the frame before the cut', 'end', 5, range, 10, [2, 5], 4.95],
    // the clamp comes after the gap rule, so the handles may come closer
    ['the end of a video shorter than the gap', 'end', 0.02, { startSeconds: 0, endSeconds: 0.05 }, 0.05, [0, 0.05], 0],
  ] as const)('%s', (_name, handle, pointer, working, duration, [start, end], seek) => {
    const step = dragHandle(handle, pointer, working, duration);
    expect(step.range.startSeconds).toBeCloseTo(start, 9);
    expect(step.range.endSeconds).toBeCloseTo(end, 9);
    expect(step.seekSeconds).toBeCloseTo(seek, 9);
  });
});

describe('strip layout', () => {
  it('places the range, the playhead and the markers as shares of the duration', () => {
    expect(stripLayout({ startSeconds: 2, endSeconds: 6 }, 12, 8)).toEqual({
      startPercent: 25,
      endPercent: 75,
      playheadPercent: 100,
      selectedSeconds: 4,
    });
    expect(stripLayout({ startSeconds: 3, endSeconds: 1 }, -1, 8)).toMatchObject({
      playheadPercent: 0,
      selectedSeconds: 0,
    });
    expect(markerPercent(4, 8)).toBe(50);
    expect(markerPercent(20, 8)).toBe(100);
  });

  it('spans the whole strip while the duration is unknown', () => {
    expect(stripLayout({ startSeconds: 0, endSeconds: 0 }, 3, 0)).toEqual({
      startPercent: 0,
      endPercent: 100,
      playheadPercent: 0,
      selectedSeconds: 0,
    });
    expect(markerPercent(4, 0)).toBe(0);
  });
});

describe('disabledTrimControls', () => {
  const all = (value: boolean) => ({ close: value, preview: value, stillFrame: value, reset: value, complete: value });
  it.each([
    ['0.1 s selected', { isProcessing: false, duration: 8, selectedSeconds: 0.1 }, all(false)],
    [
      '0.09 s selected',
      { isProcessing: false, duration: 8, selectedSeconds: 0.09 },
      { ...all(false), preview: true, complete: true },
    ],
    ['while processing', { isProcessing: true, duration: 8, selectedSeconds: 4 }, all(true)],
    [
      'no duration yet',
      { isProcessing: false, duration: 0, selectedSeconds: 0 },
      { ...all(false), preview: true, stillFrame: true, complete: true },
    ],
  ])('%s', (_name, input, expected) => {
    expect(disabledTrimControls(input)).toEqual(expected);
  });
});
