import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { installFakePlayback, type FakePlayback } from './testing/fakePlayback';
import { cachePoster, clearPosterCache, formatVideoTime, POSTER_CACHE_LIMIT, readCachedPoster } from './videoPlayback';
import { VideoPlayer, type VideoPlayerProps } from './VideoPlayer';

let playback: FakePlayback;
let time: ReturnType<typeof createManualClock>;
beforeEach(() => {
  playback = installFakePlayback();
  time = createManualClock();
  setClock(time);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  playback.restore();
  setClock(null);
  clearPosterCache();
});

function mountPlayer(props: Partial<VideoPlayerProps> = {}, duration = 10) {
  const view = render(<VideoPlayer src="asset://localhost/a.mp4" testId="player" {...props} />);
  const video = view.container.querySelector('video')!;
  act(() => playback.load(video, duration));
  return { ...view, video, controls: within(view.container) };
}
const within = (root: HTMLElement) => ({
  button: (label: string) => root.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!,
});

describe('VideoPlayer playback', () => {
  it('holds playback inside the range and restarts from its start near the end', () => {
    const onCurrentTimeChange = vi.fn();
    const { video, controls } = mountPlayer({
      playbackRange: { startSeconds: 2, endSeconds: 5 },
      onCurrentTimeChange,
    });
    fireEvent.click(controls.button('播放视频'));
    act(() => playback.setTime(video, 5));
    expect(video.paused).toBe(true);
    expect(video.currentTime).toBe(2);
    expect(onCurrentTimeChange).toHaveBeenLastCalledWith(2);

    act(() => playback.setTime(video, 4.97));
    fireEvent.click(controls.button('播放视频'));
    expect(video.currentTime).toBe(2);
    expect(video.paused).toBe(false);
  });

  it('shows a real frame of a video that does not autoplay', () => {
    expect(mountPlayer({}, 4).video.currentTime).toBe(0.04);
    cleanup();
    expect(mountPlayer({ autoPlay: true }, 4).video.currentTime).toBe(0);
  });

  it('starting a second video pauses the first; an audio element keeps playing', () => {
    const first = mountPlayer({ src: 'asset://localhost/1.mp4' });
    const second = mountPlayer({ src: 'asset://localhost/2.mp4' });
    const audio = document.createElement('audio');
    void audio.play();
    fireEvent.click(first.controls.button('播放视频'));
    expect(first.video.paused).toBe(false);
    fireEvent.click(second.controls.button('播放视频'));
    expect(first.video.paused).toBe(true);
    expect(second.video.paused).toBe(false);
    expect(audio.paused).toBe(false);
  });

  it.each<[string, boolean, (ui: ReturnType<typeof mountPlayer>) => void, number, boolean]>([
    ['mute and unmute', false, (ui) => [0, 1].forEach(() => fireEvent.click(muteButton(ui))), 1, false],
    ['mute once', false, (ui) => fireEvent.click(muteButton(ui)), 1, true],
    ['slider to 0, then unmute', false, (ui) => (slide(ui, 0), fireEvent.click(muteButton(ui))), 0.7, false],
    ['slider to 0.4', true, (ui) => slide(ui, 0.4), 0.4, false],
    ['unmute a player that starts muted', true, (ui) => fireEvent.click(muteButton(ui)), 0.7, false],
  ])('volume: %s', (_name, initiallyMuted, act_, volume, muted) => {
    const ui = mountPlayer({ initiallyMuted });
    act_(ui);
    expect(ui.video.volume).toBe(volume);
    expect(ui.video.muted).toBe(muted);
  });
});

const muteButton = (ui: ReturnType<typeof mountPlayer>) =>
  ui.container.querySelector<HTMLButtonElement>('[aria-label="静音"], [aria-label="打开声音"]')!;
function slide(ui: ReturnType<typeof mountPlayer>, value: number) {
  fireEvent.mouseEnter(muteButton(ui).parentElement!);
  fireEvent.change(screen.getByLabelText('视频音量'), { target: { value: String(value) } });
}

describe('VideoPlayer capture and controls', () => {
  it('asks the caller for the last frame of a 10 s video at 9.95 s', () => {
    const onCaptureFrame = vi.fn(async () => {});
    const { controls, video } = mountPlayer({ onCaptureFrame });
    fireEvent.click(controls.button('截取静帧'));
    fireEvent.click(screen.getByRole('menuitem', { name: '截取尾帧' }));
    expect(onCaptureFrame).toHaveBeenCalledWith(9.95, video);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('shows a failed capture for 3.6 s, with the fallback text for an empty error', async () => {
    const { controls } = mountPlayer({ onCaptureFrame: () => Promise.reject(new Error('')) });
    fireEvent.click(controls.button('截取静帧'));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: '截取当前帧' })));
    expect(screen.getByRole('alert').textContent).toBe('静帧图片节点创建失败');
    act(() => time.advance(3599));
    expect(screen.queryByRole('alert')).not.toBeNull();
    act(() => time.advance(1));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers no capture without a caller', () => {
    expect(mountPlayer().controls.button('截取静帧')).toBeNull();
  });

  it('hides the controls after the pointer rests, but not while a popup is open', () => {
    const ui = mountPlayer();
    const bar = ui.container.querySelector<HTMLElement>('[data-media-control]')!;
    act(() => time.advance(2200));
    expect(bar.style.opacity).toBe('0');
    fireEvent.mouseMove(ui.getByTestId('player'));
    expect(bar.style.opacity).toBe('1');
    act(() => time.advance(1700));
    expect(bar.style.opacity).toBe('0');
    fireEvent.mouseEnter(muteButton(ui).parentElement!);
    act(() => time.advance(5000));
    expect(bar.style.opacity).toBe('1');
  });

  it('keeps canvas events inside the controls', () => {
    const onMouseDown = vi.fn();
    const view = render(
      <div onMouseDown={onMouseDown} onWheel={onMouseDown}>
        <VideoPlayer src="asset://localhost/a.mp4" />
      </div>,
    );
    const bar = view.container.querySelector('[data-media-control]')!;
    fireEvent.mouseDown(bar);
    fireEvent.wheel(bar);
    expect(onMouseDown).not.toHaveBeenCalled();
  });
});

describe('VideoPlayer poster', () => {
  it('is drawn when the frame size arrives only after the first frame', () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage() {} } as never);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/jpeg;base64,BBBB');
    const { video } = mountPlayer();
    // loadeddata and seeked came with a frame but no size yet: nothing to draw
    fireEvent.seeked(video);
    expect(video.getAttribute('poster')).toBeNull();
    for (const [name, value] of [
      ['videoWidth', 640],
      ['videoHeight', 360],
      ['readyState', HTMLMediaElement.HAVE_CURRENT_DATA],
    ] as const) {
      Object.defineProperty(video, name, { configurable: true, value });
    }
    fireEvent(video, new Event('resize'));
    expect(video.getAttribute('poster')).toBe('data:image/jpeg;base64,BBBB');
  });
});

describe('VideoPlayer failures', () => {
  it.each([
    ['before it loaded', false],
    ['after it was shown and played', true],
  ])('a video that fails %s shows the retry layer, over its poster when it has one', (_, shownFirst) => {
    const src = 'asset://localhost/fails.mp4';
    if (shownFirst) cachePoster(src, 'data:image/jpeg;base64,AAAA');
    const view = render(<VideoPlayer src={src} testId="player" />);
    const video = view.container.querySelector('video')!;
    if (shownFirst) {
      act(() => playback.load(video, 10));
      fireEvent.click(within(view.container).button('播放视频'));
    }
    fireEvent.error(video);
    const retry = screen.getByRole('button', { name: '重试视频预览' });
    expect(within(view.container).button('播放视频')?.closest('[data-media-control]')).not.toBeNull();
    expect(view.container.querySelector('img')?.getAttribute('src') ?? null).toBe(
      shownFirst ? 'data:image/jpeg;base64,AAAA' : null,
    );
    fireEvent.click(retry);
    expect(screen.getByText('正在载入视频')).toBeTruthy();
    act(() => playback.load(video, 10));
    expect(screen.queryByText('正在载入视频')).toBeNull();
    expect(screen.queryByRole('button', { name: '重试视频预览' })).toBeNull();
  });
});

describe('poster cache and times', () => {
  it('drops the least recently used poster at the 25th address', () => {
    for (let index = 0; index < POSTER_CACHE_LIMIT; index += 1) cachePoster(`v${index}`, `p${index}`);
    expect(readCachedPoster('v0')).toBe('p0'); // read: v1 is now the oldest
    cachePoster('v24', 'p24');
    expect(readCachedPoster('v1')).toBeUndefined();
    expect(readCachedPoster('v0')).toBe('p0');
    expect(readCachedPoster('v24')).toBe('p24');
  });

  it.each([
    [0, '00:00'],
    [9.95, '00:09'],
    [75, '01:15'],
    [3725, '62:05'],
    [Number.NaN, '00:00'],
    [-1, '00:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatVideoTime(seconds)).toBe(text);
  });
});
