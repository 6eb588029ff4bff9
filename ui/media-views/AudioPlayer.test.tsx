import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { dispatchWindowEvent, WINDOW_EVENTS } from '../foundation/events';
import { AudioPlayer, formatAudioTime } from './AudioPlayer';
import { installFakeDecoder } from './testing/fakeAudioDecoder';
import { installFakePlayback, type FakePlayback } from './testing/fakePlayback';
import { forgetDecodedWaveforms, placeholderWaveform } from './waveform';
import { createMediaObjectUrl } from '../foundation/objectUrls';

let playback: FakePlayback;
let decoder: ReturnType<typeof installFakeDecoder>;
beforeEach(() => {
  playback = installFakePlayback();
  decoder = installFakeDecoder();
  setClock(createManualClock());
  forgetDecodedWaveforms();
});
afterEach(() => {
  cleanup();
  playback.restore();
  vi.unstubAllGlobals();
  setClock(null);
});

const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const blobAddress = () => createMediaObjectUrl(new Blob([new Uint8Array(8)]));
const waveform = (root: HTMLElement) => root.querySelector<HTMLElement>('[data-waveform-source]')!;
const barHeights = (root: HTMLElement) =>
  Array.from(root.querySelectorAll<HTMLElement>('[data-waveform-bar]'), (bar) => bar.style.height);
const expectedHeights = (bars: number[]) => bars.map((bar) => `${Math.max(2, bar * 12)}px`);

describe('AudioPlayer waveform', () => {
  it('shows the placeholder at once and the decoded bars once they arrive', async () => {
    const src = blobAddress();
    const { container } = render(<AudioPlayer src={src} isLight={false} />);
    expect(waveform(container).getAttribute('data-waveform-source')).toBe('fallback');
    expect(barHeights(container)).toEqual(expectedHeights(placeholderWaveform(src)));
    await flush();
    await act(async () => decoder[0].settle([new Float32Array(64)]));
    expect(waveform(container).getAttribute('data-waveform-source')).toBe('decoded');
    expect(waveform(container).getAttribute('aria-label')).toBe('音频波形');
    expect(barHeights(container)).toEqual(Array(64).fill('2px'));
  });

  it('an address change discards the old decode', async () => {
    const first = blobAddress();
    const second = blobAddress();
    const view = render(<AudioPlayer src={first} isLight />);
    await flush();
    view.rerender(<AudioPlayer src={second} isLight />);
    await act(async () => decoder[0].settle([new Float32Array(64).fill(0.5)]));
    expect(waveform(view.container).getAttribute('data-waveform-source')).toBe('fallback');
    expect(barHeights(view.container)).toEqual(expectedHeights(placeholderWaveform(second)));
    await flush();
    await act(async () => decoder[1].settle([new Float32Array(64)])); // the new address's turn
    expect(waveform(view.container).getAttribute('data-waveform-source')).toBe('decoded');
  });

  it('keeps the placeholder for a corrupt file', async () => {
    const { container } = render(<AudioPlayer src={blobAddress()} isLight />);
    await flush();
    await act(async () => decoder[0].settle(new Error('EncodingError')));
    expect(waveform(container).getAttribute('data-waveform-source')).toBe('fallback');
  });
});

describe('AudioPlayer playback', () => {
  const muteButton = () => screen.getByRole('button', { name: /静音/ });
  const slide = (value: number) => {
    fireEvent.mouseEnter(muteButton().parentElement!);
    fireEvent.change(screen.getByLabelText('音量'), { target: { value: String(value) } });
  };

  it.each<[string, () => void, number]>([
    ['mute at 0.5 and unmute', () => (slide(0.5), fireEvent.click(muteButton()), fireEvent.click(muteButton())), 0.5],
    ['mute at 0.5', () => (slide(0.5), fireEvent.click(muteButton())), 0],
    ['drag to 0, unmute', () => (slide(0.6), slide(0), fireEvent.click(muteButton())), 0.6],
    ['drag to 0 from 0.1, unmute', () => (slide(0.1), slide(0), fireEvent.click(muteButton())), 0.2],
    ['untouched', () => {}, 0.8],
  ])('volume: %s', (_name, steps, volume) => {
    const { container } = render(<AudioPlayer src="https://x/a.mp3" isLight />);
    act(() => playback.load(container.querySelector('audio')!, 10));
    steps();
    expect(container.querySelector('audio')!.volume).toBe(volume);
  });

  it('keeps playing when a video starts', () => {
    const { container } = render(<AudioPlayer src="https://x/a.mp3" isLight />);
    const audio = container.querySelector('audio')!;
    fireEvent.click(screen.getByRole('button', { name: '播放音频' }));
    act(() => dispatchWindowEvent(WINDOW_EVENTS.videoPlaybackStarted, { playerId: 'other' }));
    expect(audio.paused).toBe(false);
    expect(screen.getByRole('button', { name: '暂停音频' })).not.toBeNull();
  });

  it.each([
    [0, '0:00'],
    [65.4, '1:05'],
    [Number.POSITIVE_INFINITY, '0:00'],
    [-3, '0:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatAudioTime(seconds)).toBe(text);
  });
});
