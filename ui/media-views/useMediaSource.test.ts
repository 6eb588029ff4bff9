import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { useMediaSource, type MediaSourceOptions } from './useMediaSource';
import { blobForObjectUrl, createMediaObjectUrl } from '../foundation/objectUrls';

const media = vi.hoisted(() => ({
  previewUrls: [] as string[],
  previewRequests: 0,
  storeBlob: null as Blob | null,
  download: null as null | ((onProgress: (loaded: number, total: number) => void) => Promise<Blob>),
}));

vi.mock('../media/mediaReferences', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../media/mediaReferences')>()),
  fetchVideoPreviewUrl: async () => media.previewUrls[media.previewRequests++] ?? 'https://preview/last',
}));
vi.mock('../media/browserMediaStore', () => ({
  getBrowserMediaObjectUrl: async () => (media.storeBlob ? createMediaObjectUrl(media.storeBlob) : null),
}));
vi.mock('../media/remoteMedia', () => ({
  downloadRemoteMediaCached: (_url: string, options: { onProgress: (loaded: number, total: number) => void }) =>
    media.download!(options.onProgress),
}));

/** A manual clock that also tells how many timers are still pending. */
function trackedClock() {
  const manual = createManualClock();
  const live = new Set<unknown>();
  const tracked = {
    ...manual,
    setTimeout(callback: () => void, ms: number) {
      const handle: unknown = manual.setTimeout(() => {
        live.delete(handle);
        callback();
      }, ms);
      live.add(handle);
      return handle;
    },
    clearTimeout(handle: unknown) {
      live.delete(handle);
      manual.clearTimeout(handle);
    },
    pending: () => live.size,
  };
  return tracked;
}

let time: ReturnType<typeof trackedClock>;
beforeEach(() => {
  time = trackedClock();
  setClock(time);
  media.previewUrls = [];
  media.previewRequests = 0;
  media.storeBlob = null;
  media.download = null;
});
afterEach(() => {
  cleanup();
  setClock(null);
});

const base: MediaSourceOptions = { currentProjectId: 'p1', nodeId: 'n1', content: '', mediaKind: 'video' };
const mount = (options: Partial<MediaSourceOptions>) =>
  renderHook((props: MediaSourceOptions) => useMediaSource(props), { initialProps: { ...base, ...options } });
const advance = (ms: number) => act(() => time.advance(ms));

describe('useMediaSource retries', () => {
  it('retries an asset address after 180, 360 and 720 ms, then sets the flag', () => {
    const asset = 'asset://localhost/%2Ftmp%2Fa.mp4';
    const { result } = mount({ content: asset });
    expect(result.current.effectiveMediaSrc).toBe(asset);
    for (const [delay, attempt] of [
      [180, 1],
      [360, 2],
      [720, 3],
    ]) {
      act(() => result.current.schedulePreviewRetry('video'));
      act(() => result.current.schedulePreviewRetry('video')); // a second failure adds no timer
      expect(time.pending()).toBe(1);
      advance(delay - 1);
      expect(result.current.mediaRetryAttempt).toBe(attempt - 1);
      advance(1);
      expect(result.current.effectiveMediaSrc).toBe(`${asset}#zelkRetry=${attempt}`);
    }
    act(() => result.current.schedulePreviewRetry('video'));
    expect(result.current.videoLoadFailed).toBe(true);
    expect(result.current.imageLoadFailed).toBe(false);
    expect(time.pending()).toBe(0);
  });

  it.each(['data:image/png;base64,AA', 'blob:zelk://localhost/1'])('fails %s at once', (content) => {
    const { result } = mount({ content, mediaKind: 'image' });
    expect(result.current.shouldRetryPreview).toBe(false);
    act(() => result.current.schedulePreviewRetry('image'));
    expect(result.current.imageLoadFailed).toBe(true);
    expect(time.pending()).toBe(0);
  });

  it('appends to an existing fragment with "&"', () => {
    const { result } = mount({ content: 'https://x/a.mp4#t=1' });
    for (const delay of [180, 360]) {
      act(() => result.current.schedulePreviewRetry('video'));
      advance(delay);
    }
    expect(result.current.effectiveMediaSrc).toBe('https://x/a.mp4#t=1&zelkRetry=2');
  });

  it('starts clean on a new node id and leaves no timer on unmount', () => {
    const { result, rerender, unmount } = mount({ content: 'https://x/a.mp4' });
    act(() => result.current.schedulePreviewRetry('video'));
    advance(180);
    act(() => result.current.schedulePreviewRetry('audio'));
    rerender({ ...base, content: 'https://x/a.mp4', nodeId: 'n2' });
    expect(time.pending()).toBe(0);
    expect(result.current.mediaRetryAttempt).toBe(0);
    expect(result.current.effectiveMediaSrc).toBe('https://x/a.mp4');
    act(() => result.current.schedulePreviewRetry('video'));
    unmount();
    expect(time.pending()).toBe(0);
  });

  it('a load clears the flag and cancels the pending retry', () => {
    const { result } = mount({ content: 'https://x/a.mp4' });
    act(() => result.current.schedulePreviewRetry('video'));
    act(() => result.current.markPreviewLoaded('video'));
    expect(time.pending()).toBe(0);
    advance(1000);
    expect(result.current.mediaRetryAttempt).toBe(0);
  });

  it('a picture that loads at once draws its card no second time', () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return useMediaSource({ ...base, content: 'asset://localhost/%2Ftmp%2Fa.png', mediaKind: 'image' });
    });
    const drawn = renders;
    act(() => result.current.markPreviewLoaded('image'));
    expect(renders).toBe(drawn);
  });
});

describe('useMediaSource addresses', () => {
  it.each([
    ['', null],
    ['browser-media://missing.png', null],
    ['javascript:alert(1)', null],
    ['asset://trusted-id', null],
    ['assets/../../etc/passwd', null],
    ['https://x/a.png', 'https://x/a.png'],
  ])('%s resolves to %s in a browser', (content, expected) => {
    expect(mount({ content, mediaKind: 'image' }).result.current.resolvedMediaSrc).toBe(expected);
  });

  it('prefers the runtime preview', () => {
    const { result } = mount({ content: 'assets/images/a.png', runtimePreviewUrl: 'blob:zelk://localhost/r' });
    expect(result.current.resolvedMediaSrc).toBe('blob:zelk://localhost/r');
  });

  it('shows a stored record through an object URL it revokes on unmount', async () => {
    media.storeBlob = new Blob(['x'], { type: 'image/png' });
    const { result, unmount } = mount({ content: 'browser-media://1-a.png', mediaKind: 'image' });
    await waitFor(() => expect(result.current.resolvedMediaSrc).toMatch(/^blob:/));
    const url = result.current.resolvedMediaSrc!;
    expect(blobForObjectUrl(url)).toBe(media.storeBlob);
    unmount();
    expect(blobForObjectUrl(url)).toBeNull();
  });

  it('in a browser fetches a remote video preview twice more before the load retries begin', async () => {
    media.previewUrls = ['https://preview/1', 'https://preview/2', 'https://preview/3'];
    const { result } = mount({ content: 'https://cdn/v.mp4', preferStableWebPreview: true });
    expect(result.current.isPreparingStableWebPreview).toBe(true);
    for (const expected of ['https://preview/1', 'https://preview/2', 'https://preview/3']) {
      await waitFor(() => expect(result.current.resolvedMediaSrc).toBe(expected));
      act(() => result.current.schedulePreviewRetry('video'));
    }
    expect(media.previewRequests).toBe(3);
    advance(180);
    expect(result.current.effectiveMediaSrc).toBe('https://preview/3#zelkRetry=1');
  });

  it('without the preference a remote video goes to the element directly', () => {
    const { result } = mount({ content: 'https://cdn/v.mp4' });
    expect(result.current.resolvedMediaSrc).toBe('https://cdn/v.mp4');
    expect(media.previewRequests).toBe(0);
  });

  it('reports download progress, and a failed download resets the load retries', async () => {
    let fail: (error: Error) => void = () => {};
    media.download = (onProgress) =>
      new Promise<Blob>((_resolve, reject) => {
        fail = reject;
        onProgress(10, 0);
        onProgress(20, 0);
      });
    const { result } = mount({ content: 'https://cdn/a.png', mediaKind: 'image', preferStableWebPreview: true });
    await waitFor(() => expect(result.current.stableWebPreviewProgress).toBe(6));
    await act(async () => fail(new Error('gone')));
    expect(result.current.stableWebPreviewError).toBe('gone');
    expect(result.current.stableWebPreviewProgress).toBeNull();
    expect(result.current.isPreparingStableWebPreview).toBe(false);
    expect(result.current.resolvedMediaSrc).toBe('https://cdn/a.png');
  });
});
