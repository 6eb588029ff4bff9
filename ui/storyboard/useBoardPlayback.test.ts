import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { createStoryboardBoard } from './storyboardDocument';
import { useBoardPlayback } from './useBoardPlayback';
import type { StoryboardBoard } from '../canvas/records/storyboard';

const board = (id: string, durationMs: number): StoryboardBoard => ({
  ...createStoryboardBoard({ w: 4, h: 4 }, id, 'data:x', () => 'data:blank'),
  id,
  durationMs,
});

function setup(durations: number[]) {
  const manual = createManualClock();
  setClock(manual);
  const boardsRef = { current: durations.map((ms, index) => board(`b${index + 1}`, ms)) };
  const hook = renderHook(() => useBoardPlayback(boardsRef));
  const advance = (ms: number) => act(() => manual.advance(ms));
  return { hook, boardsRef, advance };
}

afterEach(() => setClock(null));

describe('board playback', () => {
  it('shows 2 s, 0.25 s and 1 s boards for their durations, then stops without looping', () => {
    const { hook, advance } = setup([2000, 250, 1000]);
    act(() => hook.result.current.start('b1'));
    const seen: [number, string | null][] = [];
    for (const step of [1999, 1, 249, 1, 999, 1, 5000]) {
      advance(step);
      seen.push([step, hook.result.current.shownId]);
    }
    expect(seen.map(([, id]) => id)).toEqual(['b1', 'b2', 'b2', 'b3', 'b3', null, null]);
  });

  it('ends when the shown board was deleted meanwhile, and stops on request', () => {
    const { hook, boardsRef, advance } = setup([500, 500]);
    act(() => hook.result.current.start('b2'));
    boardsRef.current = boardsRef.current.filter((entry) => entry.id !== 'b2');
    advance(500);
    expect(hook.result.current.shownId).toBeNull();
    act(() => hook.result.current.start('gone'));
    expect(hook.result.current.shownId).toBe('b1');
    act(() => hook.result.current.stop());
    advance(5000);
    expect(hook.result.current.shownId).toBeNull();
  });
});
