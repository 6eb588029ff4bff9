import { describe, expect, it, vi } from 'vitest';
import { createManualClock } from '../foundation/clock';
import { FakeThumbnailCanvas, FakeThumbnailVideo, type FakeVideoBehaviour } from './testing/fakeThumbnailElements';
import { startThumbnailJob, thumbnailTimes } from './videoThumbnails';

const flush = async () => {
  for (let index = 0; index < 60; index += 1) await Promise.resolve();
};

function job(
  behaviour: FakeVideoBehaviour,
  options: { source?: string; duration?: number; context?: boolean; tainted?: boolean } = {},
) {
  const clock = createManualClock();
  const video = new FakeThumbnailVideo(behaviour);
  const canvases: FakeThumbnailCanvas[] = [];
  const onThumbnails = vi.fn();
  const cancel = startThumbnailJob(
    options.source ?? 'asset://localhost/%2Fw%2Fp1%2Fassets%2Fvideos%2Fa.mp4',
    options.duration ?? 4,
    {
      createVideo: () => video,
      createCanvas: (width, height) => {
        const canvas = new FakeThumbnailCanvas(width, height, options.context ?? true, options.tainted ?? false);
        canvases.push(canvas);
        return canvas;
      },
      clock,
    },
    onThumbnails,
  );
  return { clock, video, canvases, onThumbnails, cancel };
}

describe('the thumbnail job', () => {
  it('hands over ten letterboxed JPEG frames at once and lets go of the video', async () => {
    const run = job({ width: 320, height: 240 });
    await flush();

    expect(run.onThumbnails).toHaveBeenCalledTimes(1);
    const thumbnails = run.onThumbnails.mock.calls[0][0] as string[];
    expect(thumbnails).toHaveLength(10);
    expect(thumbnails.every((url) => url.startsWith('data:image/jpeg'))).toBe(true);
    expect(run.video.seeks).toEqual(thumbnailTimes(4));
    expect(run.video.seeks[0]).toBeCloseTo(0.2, 9);
    expect(run.video.seeks[9]).toBeCloseTo(3.8, 9);
    const [canvas] = run.canvases;
    expect([canvas.width, canvas.height]).toEqual([144, 81]);
    // a 4:3 frame in a 16:9 box: full height, bars left and right
    expect(canvas.drawn[0].box).toEqual([18, 0, 108, 81]);
    expect(new Set(canvas.encodings.map(String))).toEqual(new Set(['image/jpeg,0.72']));
    expect(run.video.muted && run.video.playsInline && run.video.preload === 'auto').toBe(true);
    expect(run.video.released).toBe(true);
    expect(run.video.listenerCount()).toBe(0);
  });

  it('takes every frame at most 0.05 s before the end and never before 0', () => {
    expect(thumbnailTimes(1).at(-1)).toBeCloseTo(0.95, 9);
    expect(thumbnailTimes(0.04)).toEqual(Array(10).fill(0));
  });

  it.each<[string, FakeVideoBehaviour, { tainted?: boolean }, number]>([
    ['a load that never answers', { stall: 'load' }, {}, 3_500],
    ['a seek that never answers', { width: 320, height: 180, stallSeekAt: 4 }, {}, 3_500],
    ['a video that fails to load', { error: 'load' }, {}, 0],
    ['a video that fails to seek', { error: 'seek' }, {}, 0],
    ['a frame that cannot be read back', { width: 320, height: 180 }, { tainted: true }, 0],
  ])('empties the strip for %s', async (_name, behaviour, options, wait) => {
    const run = job(behaviour, options);
    await flush();
    if (wait > 0) {
      run.clock.advance(wait - 1);
      await flush();
      expect(run.onThumbnails).not.toHaveBeenCalled();
      run.clock.advance(1);
      await flush();
    }
    expect(run.onThumbnails.mock.calls).toEqual([[[]]]);
    expect(run.video.released).toBe(true);
  });

  it('hands over nothing once cancelled, and lets go of the video at once', async () => {
    const run = job({ width: 320, height: 180, stallSeekAt: 2 });
    await flush();
    run.cancel();
    expect(run.video.released).toBe(true);
    expect(run.video.listenerCount()).toBe(0);
    run.clock.advance(10_000);
    await flush();
    expect(run.onThumbnails).not.toHaveBeenCalled();
  });

  it('keeps what is shown when no 2D context can be had', async () => {
    const run = job({ width: 320, height: 180 }, { context: false });
    await flush();
    expect(run.onThumbnails).not.toHaveBeenCalled();
    expect(run.video.seeks).toEqual([]);
  });

  it.each([
    ['', 4],
    ['asset://localhost/%2Fa.mp4', 0],
    ['asset://localhost/%2Fa.mp4', Number.NaN],
  ])('empties the strip without loading for source "%s" and duration %s', (source, duration) => {
    const run = job({ width: 1, height: 1 }, { source, duration });
    expect(run.onThumbnails.mock.calls).toEqual([[[]]]);
    expect(run.video.src).toBe('');
  });

  it.each([
    ['https://cdn.example/v.mp4', 'anonymous'],
    ['HTTP://127.0.0.1:8787/media/v.mp4', 'anonymous'],
    ['asset://localhost/%2Fw%2Fp1%2Fassets%2Fvideos%2Fa.mp4', 'anonymous'],
    ['data:video/mp4;base64,AAAA', null],
    ['blob:zelk://localhost/5f0c', null],
    ['zelk://localhost/media/v.mp4', null],
  ])('loads %s with crossOrigin %s', (source, expected) => {
    expect(job({ stall: 'load' }, { source }).video.crossOrigin).toBe(expected);
  });
});
