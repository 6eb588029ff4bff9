import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, DELAYS, setClock } from '../../foundation/clock';
import { createSaveScheduler, type SaveScheduler } from './saveScheduler';

describe('the save scheduler', () => {
  let time: ReturnType<typeof createManualClock>;
  let scheduler: SaveScheduler;
  let runs: Array<[kind: 'autosave' | 'mirror', at: number]>;
  /** What ran, mirror first where both ran at once. */
  const ran = () => runs.slice().sort(([a, at], [b, bt]) => at - bt || b.localeCompare(a));
  let project: string;

  beforeEach(() => {
    time = createManualClock(1_000);
    setClock(time);
    runs = [];
    project = 'a';
    scheduler = createSaveScheduler({
      isOpen: () => true,
      canvasKey: () => project,
      autosave: () => runs.push(['autosave', time.now()]),
      mirror: () => runs.push(['mirror', time.now()]),
    });
  });
  afterEach(() => {
    scheduler.dispose();
    setClock(null);
  });

  /** A pan whose frames come this far apart, for this long; answers when its last frame came. */
  function pan(frameGap: number, duration: number): number {
    for (let elapsed = 0; elapsed < duration; elapsed += frameGap) {
      scheduler.noteViewChange();
      time.advance(frameGap);
    }
    scheduler.noteViewChange();
    return time.now();
  }

  it.each([
    ['smooth frames', 16],
    ['frames late enough for the mirror', 120],
    ['frames late enough for both timers, as under load', 250],
  ])('writes nothing while a pan runs with %s, then once both, after the view has rested', (_, gap) => {
    const last = pan(gap, 3_000);
    expect(runs).toEqual([]);
    time.advance(DELAYS.saveAfterViewRest);
    expect(ran()).toEqual([
      ['mirror', last + DELAYS.saveAfterViewRest],
      ['autosave', last + DELAYS.saveAfterViewRest],
    ]);
  });

  it('holds an edit made mid-pan until the view has rested, and saves an edit alone at its usual delays', () => {
    const start = time.now();
    scheduler.noteChange();
    time.advance(DELAYS.autosave);
    expect(ran()).toEqual([
      ['mirror', start + DELAYS.projectMirror],
      ['autosave', start + DELAYS.autosave],
    ]);
    runs = [];
    pan(40, 400);
    scheduler.noteChange();
    const last = pan(40, 400);
    time.advance(DELAYS.saveAfterViewRest - 1);
    expect(runs).toEqual([]);
    time.advance(1);
    expect(ran()).toEqual([
      ['mirror', last + DELAYS.saveAfterViewRest],
      ['autosave', last + DELAYS.saveAfterViewRest],
    ]);
  });

  it('does not hold the next project by a pan of the last one', () => {
    pan(40, 200);
    project = 'b';
    scheduler.noteProjectChange();
    time.advance(DELAYS.projectSwitchWindow);
    const start = time.now();
    scheduler.noteChange();
    time.advance(DELAYS.autosave);
    expect(ran()).toEqual([
      ['mirror', start + DELAYS.projectMirror],
      ['autosave', start + DELAYS.autosave],
    ]);
  });
});
