import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import {
  createThumbnailScheduler,
  MAX_RUNNING_THUMBNAIL_CAPTURES,
  thumbnailAttemptSource,
  type ThumbnailRequest,
} from './videoThumbnails';

const DELAYS = [180, 360, 720];
const manual = createManualClock();
beforeEach(() => setClock(manual));
afterEach(() => setClock(null));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Captures that the test settles by hand, with the loads per source and the peak of parallel loads. */
function fakeCaptures() {
  const pending = new Map<string, (picture: string | null) => void>();
  const loads: string[] = [];
  let peak = 0;
  return {
    loads,
    peak: () => peak,
    running: () => [...pending.keys()],
    settle(src: string, picture: string | null) {
      const resolve = pending.get(src);
      if (!resolve) throw new Error(`no capture of ${src}`);
      pending.delete(src);
      resolve(picture);
    },
    capture: (src: string) => {
      loads.push(src);
      const result = new Promise<string | null>((resolve) => pending.set(src, resolve));
      peak = Math.max(peak, pending.size);
      return {
        result,
        cancel: () => {
          pending.get(src)?.(null);
          pending.delete(src);
        },
      };
    },
  };
}

/** A scheduler driven the way the hook drives it: the assets still without a result, after every result. */
function harness(requests: ThumbnailRequest[]) {
  const captures = fakeCaptures();
  const results: Record<string, string | null> = {};
  let wanted = requests;
  const scheduler = createThumbnailScheduler({
    capture: captures.capture,
    retryDelays: DELAYS,
    onResult: (assetId, picture) => {
      results[assetId] = picture;
      scheduler.update(wanted.filter((request) => !(request.assetId in results)));
    },
  });
  const update = (next: ThumbnailRequest[]) => {
    wanted = next;
    scheduler.update(next.filter((request) => !(request.assetId in results)));
  };
  update(requests);
  return { captures, results, update };
}
const video = (id: string, shouldRetry = true): ThumbnailRequest => ({
  assetId: id,
  src: `asset://localhost/p/assets/videos/${id}.mp4`,
  shouldRetry,
});

describe('thumbnail attempt sources', () => {
  it.each([
    ['asset://localhost/a.mp4', 0, 'asset://localhost/a.mp4'],
    ['asset://localhost/a.mp4', 1, 'asset://localhost/a.mp4#thumbRetry=1'],
    ['https://x/a.mp4#t=2', 2, 'https://x/a.mp4#t=2&thumbRetry=2'],
    ['data:video/mp4;base64,AA', 3, 'data:video/mp4;base64,AA'],
    ['blob:zelk://localhost/1', 1, 'blob:zelk://localhost/1'],
  ])('%s, attempt %i', (src, attempt, expected) => {
    expect(thumbnailAttemptSource(src, attempt)).toBe(expected);
  });
});

describe('thumbnail captures', () => {
  it('retries a project file after 180, 360 and 720 ms, then records nothing', async () => {
    const { captures, results } = harness([video('a')]);
    const src = video('a').src;
    for (const [index, delay] of DELAYS.entries()) {
      captures.settle(thumbnailAttemptSource(src, index), null);
      await flush();
      manual.advance(delay - 1);
      expect(captures.loads).toHaveLength(index + 1);
      manual.advance(1);
    }
    captures.settle(thumbnailAttemptSource(src, 3), null);
    await flush();
    expect(captures.loads).toHaveLength(4);
    expect(results).toEqual({ a: null });
  });

  it('does not retry other sources', async () => {
    const { captures, results } = harness([video('a', false)]);
    captures.settle(video('a').src, null);
    await flush();
    manual.advance(2_000);
    expect([captures.loads.length, results]).toEqual([1, { a: null }]);
  });

  it('loads each video once while the others finish, never more than three at once', async () => {
    const ids = ['a', 'b', 'c', 'd', 'e'];
    const { captures, results } = harness(ids.map((id) => video(id)));
    expect(captures.running()).toHaveLength(MAX_RUNNING_THUMBNAIL_CAPTURES);
    for (const id of ids) {
      captures.settle(video(id).src, `data:image/jpeg;base64,${id}`);
      await flush();
    }
    expect(Object.keys(results)).toEqual(ids);
    expect(captures.loads).toEqual(ids.map((id) => video(id).src));
    expect(captures.peak()).toBe(MAX_RUNNING_THUMBNAIL_CAPTURES);
  });

  it('stops the capture of a removed asset or a changed source and frees its place', async () => {
    const { captures, results, update } = harness([video('a'), video('b'), video('c'), video('d')]);
    const moved = { ...video('b'), src: 'blob:zelk://localhost/b' };
    update([moved, video('c'), video('d')]);
    await flush();
    expect(captures.running().sort()).toEqual([moved.src, video('c').src, video('d').src].sort());
    expect(results).toEqual({});
  });
});
