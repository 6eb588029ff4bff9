import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { FakeThumbnailCanvas, FakeThumbnailVideo, type FakeVideoBehaviour } from './testing/fakeThumbnailElements';
import { VideoTrimEditor, type VideoTrimEditorProps } from './VideoTrimEditor';

const READY = 'asset://localhost/%2Fw%2Fp1%2Fassets%2Fvideos%2Fready.mp4';
const STALLED = 'asset://localhost/%2Fw%2Fp1%2Fassets%2Fvideos%2Fstalled.mp4';
const behaviours: Record<string, FakeVideoBehaviour> = {
  [READY]: { width: 320, height: 180 },
  [STALLED]: { stall: 'load' },
};

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  clock = createManualClock();
  setClock(clock);
  const create = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation(((tag: string) => {
    if (tag === 'canvas') return new FakeThumbnailCanvas(144, 81);
    if (tag !== 'video') return create(tag);
    const video = new FakeThumbnailVideo({ stall: 'load' });
    // the behaviour follows the address the job gives it
    let chosen: FakeThumbnailVideo = video;
    return new Proxy(video, {
      set(_target, key, value) {
        if (key === 'src' && value) chosen = new FakeThumbnailVideo(behaviours[value as string] ?? { error: 'load' });
        Reflect.set(chosen, key, value);
        return true;
      },
      get(_target, key) {
        const member = Reflect.get(chosen, key) as unknown;
        return typeof member === 'function' ? (member as (...args: unknown[]) => unknown).bind(chosen) : member;
      },
    });
  }) as typeof document.createElement);
});
afterEach(() => {
  setClock(null);
  vi.restoreAllMocks();
});

const flush = () =>
  act(async () => {
    for (let index = 0; index < 60; index += 1) await Promise.resolve();
  });

function editor(overrides: Partial<VideoTrimEditorProps> = {}) {
  const props: VideoTrimEditorProps = {
    source: READY,
    duration: 8,
    currentTime: 1,
    startSeconds: 2,
    endSeconds: 6,
    isProcessing: false,
    stillFrameMarkers: [],
    onChange: vi.fn(),
    onSeek: vi.fn(),
    onPreview: vi.fn(),
    onReset: vi.fn(),
    onComplete: vi.fn(),
    onCreateStillFrame: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  const view = render(<VideoTrimEditor {...props} />);
  const strip = button('裁剪开始点').parentElement!;
  vi.spyOn(strip, 'getBoundingClientRect').mockReturnValue({ left: 100, width: 400 } as DOMRect);
  return {
    props,
    view,
    strip,
    rerender: (next: Partial<VideoTrimEditorProps>) => view.rerender(<VideoTrimEditor {...props} {...next} />),
  };
}

const thumbnails = () => [...document.querySelectorAll('img')].map((image) => image.getAttribute('src'));
// by its label or its text; role queries are slow in this document
const button = (name: string) => {
  const found = [...document.querySelectorAll('button')].find(
    (element) => element.getAttribute('aria-label') === name || element.textContent === name,
  );
  if (!found) throw new Error(`no button ${name}`);
  return found;
};

describe('the thumbnail strip', () => {
  it('shows the ten frames, keeps them while a new source loads, and empties when it times out', async () => {
    const { rerender } = editor();
    await flush();
    expect(thumbnails()).toHaveLength(10);
    expect(thumbnails().every((src) => src?.startsWith('data:image/jpeg'))).toBe(true);

    rerender({ source: STALLED });
    await flush();
    expect(thumbnails()).toHaveLength(10);
    act(() => clock.advance(3_500));
    await flush();
    expect(thumbnails()).toEqual([]);
  });

  it('has no frames without a duration', async () => {
    editor({ duration: 0 });
    await flush();
    expect(thumbnails()).toEqual([]);
  });
});

describe('pointer handling', () => {
  it('drags the end handle with every window move and stops at release', () => {
    const { props } = editor();
    const handle = button('裁剪结束点');
    fireEvent.pointerDown(handle, { clientX: 400 });
    fireEvent.pointerMove(window, { clientX: 450 });
    // past the right edge: the end of the video
    fireEvent.pointerMove(window, { clientX: 700 });
    fireEvent.pointerUp(window, { clientX: 700 });
    fireEvent.pointerMove(window, { clientX: 200 });

    expect(props.onChange).toHaveBeenNthCalledWith(1, 2, 6);
    expect(props.onChange).toHaveBeenNthCalledWith(2, 2, 7);
    expect(props.onChange).toHaveBeenLastCalledWith(2, 8);
    expect(props.onChange).toHaveBeenCalledTimes(3);
    expect((props.onSeek as ReturnType<typeof vi.fn>).mock.calls.map(([time]) => time)).toEqual([5.95, 6.95, 7.95]);
  });

  it('builds each move on the last one before the host answers, and follows new props', () => {
    const { props, rerender } = editor();
    const changes = (props.onChange as ReturnType<typeof vi.fn>).mock.calls;
    fireEvent.pointerDown(button('裁剪开始点'), { clientX: 300 });
    // far right: at most 0.1 s before the working end, which the props still hold at 6
    fireEvent.pointerMove(window, { clientX: 480 });
    fireEvent.pointerUp(window);
    fireEvent.pointerDown(button('裁剪结束点'), { clientX: 100 });
    fireEvent.pointerUp(window);
    expect(changes[0]).toEqual([4, 6]);
    expect(changes[1][0]).toBeCloseTo(5.9, 9);
    // the end stops 0.1 s after the start of the last drag, not the props' 2
    expect(changes[2][1]).toBeCloseTo(6, 9);

    rerender({ startSeconds: 3, endSeconds: 7 });
    fireEvent.pointerDown(button('裁剪结束点'), { clientX: 100 });
    fireEvent.pointerUp(window);
    expect(changes[3]).toEqual([3, 3.1]);
  });

  it('seeks on a strip press outside the handles, not on a handle press, and keeps presses in the panel', () => {
    const outside = vi.fn();
    document.addEventListener('pointerdown', outside);
    document.addEventListener('wheel', outside);
    const { props, strip } = editor();
    fireEvent.pointerDown(strip, { clientX: 200 });
    fireEvent.pointerMove(strip, { clientX: 300 });
    expect(props.onSeek).toHaveBeenCalledTimes(1);
    expect(props.onSeek).toHaveBeenCalledWith(2);

    fireEvent.pointerDown(button('裁剪开始点'), { clientX: 200 });
    fireEvent.pointerUp(window);
    expect(props.onSeek).toHaveBeenCalledTimes(2);
    expect(props.onChange).toHaveBeenCalledWith(2, 6);

    fireEvent.wheel(screen.getByTestId('video-trim-editor'));
    expect(outside).not.toHaveBeenCalled();
    document.removeEventListener('pointerdown', outside);
    document.removeEventListener('wheel', outside);
  });

  it('seeks to 0 while the duration is unknown', () => {
    const { props, strip } = editor({ duration: 0, startSeconds: 0, endSeconds: 0 });
    fireEvent.pointerDown(strip, { clientX: 300 });
    expect(props.onSeek).toHaveBeenCalledWith(0);
    expect(button('裁剪结束点').style.left).toBe('100%');
  });
});

describe('the panel', () => {
  it('reads out the range and the markers and calls each button', () => {
    const { props } = editor({ startSeconds: 5.25, endSeconds: 65, duration: 100, stillFrameMarkers: [50, 120] });
    expect(screen.getByText('00:05.3 – 01:05.0 · 00:59.8')).toBeTruthy();
    const markers = [...document.querySelectorAll('[title^="已导出静帧"]')] as HTMLElement[];
    expect(markers.map((marker) => [marker.title, marker.style.left])).toEqual([
      ['已导出静帧 00:50.0', '50%'],
      ['已导出静帧 02:00.0', '100%'],
    ]);
    for (const [name, callback] of [
      ['预览片段', props.onPreview],
      ['静帧', props.onCreateStillFrame],
      ['还原', props.onReset],
      ['生成片段', props.onComplete],
      ['关闭裁剪', props.onClose],
    ] as const) {
      fireEvent.click(button(name));
      expect(callback).toHaveBeenCalledTimes(1);
    }
    const panel = screen.getByTestId('video-trim-editor');
    expect(panel.hasAttribute('data-media-control')).toBe(true);
    expect(panel.style.zIndex).toBe('10040');
  });

  it.each([
    ['0.09 s', 0.09, ['预览片段', '生成片段']],
    ['0.1 s', 0.1, []],
  ])('with %s selected disables only what needs a clip', (_name, length, expected) => {
    editor({ startSeconds: 1, endSeconds: 1 + length });
    const disabled = ['预览片段', '静帧', '还原', '生成片段', '关闭裁剪'].filter((name) => button(name).disabled);
    expect(disabled).toEqual(expected);
  });

  it('disables the buttons while processing but still moves the range', () => {
    const { props, strip } = editor({ isProcessing: true });
    expect(['预览片段', '静帧', '还原', '关闭裁剪'].every((name) => button(name).disabled)).toBe(true);
    expect(button('处理中').disabled).toBe(true);
    fireEvent.pointerDown(strip, { clientX: 300 });
    fireEvent.pointerDown(button('裁剪开始点'), { clientX: 150 });
    fireEvent.pointerUp(window);
    expect(props.onSeek).toHaveBeenCalledWith(4);
    expect(props.onChange).toHaveBeenCalledWith(1, 6);
  });
});
