import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { APP_LOCAL_DATA, installFakeStorageShell } from '../projects/fakeStorageShell';
import { initFileStorage, resetStorageLocationForTests } from '../projects/storageLocation';
import { resolveMediaAddress } from './mediaSourceRules';
import { installFakeDecoder } from './testing/fakeAudioDecoder';
import {
  decodeWaveform,
  forgetDecodedWaveforms,
  placeholderWaveform,
  WAVEFORM_DECODE_RATE,
  WAVEFORM_MAX_BYTES,
  WAVEFORM_MESSAGES,
  waveformPeaks,
} from './waveform';
import { createMediaObjectUrl } from '../foundation/objectUrls';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const blobAddress = (size = 16) => createMediaObjectUrl(new Blob([new Uint8Array(size)]));

let decoder: ReturnType<typeof installFakeDecoder>;
beforeEach(() => {
  decoder = installFakeDecoder();
  forgetDecodedWaveforms();
});
afterEach(() => vi.unstubAllGlobals());

describe('placeholderWaveform', () => {
  it('is the same for the same address and differs between addresses', () => {
    const bars = placeholderWaveform('https://x/a.mp3');
    expect(bars).toHaveLength(64);
    expect(placeholderWaveform('https://x/a.mp3')).toEqual(bars);
    expect(placeholderWaveform('https://x/b.mp3')).not.toEqual(bars);
    expect(Math.min(...bars)).toBeGreaterThanOrEqual(0.18);
    expect(Math.max(...bars)).toBeLessThanOrEqual(0.56);
  });
});

describe('waveformPeaks', () => {
  it('gives silence the floor of 0.08', () => {
    expect(waveformPeaks([new Float32Array(6400)], 6400)).toEqual(Array(64).fill(0.08));
  });

  it('scales to the loudest block over the first two channels only', () => {
    const left = new Float32Array(640).fill(0.1);
    const right = new Float32Array(640);
    right[5] = -0.5; // block 0
    const third = new Float32Array(640).fill(1);
    const bars = waveformPeaks([left, right, third], 640);
    expect(bars[0]).toBe(1);
    expect(bars[1]).toBeCloseTo(0.2);
  });

  it('copes with fewer samples than bars', () => {
    expect(waveformPeaks([Float32Array.from([0.5, 1])], 2).slice(0, 3)).toEqual([0.5, 1, 0.08]);
  });
});

describe('decodeWaveform', () => {
  it('decodes the bytes behind a blob address at 8 kHz and keeps the bars per address', async () => {
    const address = blobAddress(32);
    const result = decodeWaveform(`${address}#zelkRetry=1`, new AbortController().signal);
    await flush();
    expect(decoder).toHaveLength(1);
    expect(decoder[0]).toMatchObject({ rate: WAVEFORM_DECODE_RATE, bytes: 32 });
    decoder[0].settle([new Float32Array(64)]);
    expect(await result).toEqual(Array(64).fill(0.08));
    await decodeWaveform(address, new AbortController().signal);
    expect(decoder).toHaveLength(1);
  });

  it('refuses a web file whose length is above 24 MiB without reading its body', async () => {
    let pulled = false;
    const body = new ReadableStream({ pull: () => void (pulled = true) }, { highWaterMark: 0 });
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(body, { headers: { 'Content-Length': String(30 * 1024 * 1024) } })),
    );
    await expect(decodeWaveform('https://x/long.mp3', new AbortController().signal)).rejects.toThrow(
      WAVEFORM_MESSAGES.tooLarge,
    );
    expect(pulled).toBe(false);
    expect(decoder).toHaveLength(0);
  });

  it('names the status of a failed web fetch', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('', { status: 404 })),
    );
    await expect(decodeWaveform('https://x/gone.mp3', new AbortController().signal)).rejects.toThrow(
      'waveform fetch failed: 404',
    );
  });

  it('refuses a blob above 24 MiB before reading it', async () => {
    const address = createMediaObjectUrl(new Blob([new Uint8Array(WAVEFORM_MAX_BYTES + 1)]));
    await expect(decodeWaveform(address, new AbortController().signal)).rejects.toThrow(WAVEFORM_MESSAGES.tooLarge);
    expect(decoder).toHaveLength(0);
  });

  it('decodes one file at a time, and an abort while waiting skips the decode', async () => {
    const first = decodeWaveform(blobAddress(), new AbortController().signal);
    const waiting = new AbortController();
    const second = decodeWaveform(blobAddress(), waiting.signal);
    const third = decodeWaveform(blobAddress(), new AbortController().signal);
    await flush();
    expect(decoder).toHaveLength(1);
    waiting.abort();
    decoder[0].settle(new Error('corrupt'));
    await expect(first).rejects.toThrow('corrupt');
    await expect(second).rejects.toMatchObject({ name: 'AbortError' });
    await flush();
    expect(decoder).toHaveLength(2);
    decoder[1].settle([new Float32Array(64).fill(0.3)]);
    expect(await third).toEqual(Array(64).fill(1));
  });

  it.each([
    ['is read through the project reader', 100, 1],
    ['above 24 MiB is refused from its size alone', WAVEFORM_MAX_BYTES + 1, 0],
  ])('on the desktop, project audio %s', async (_name, size, decodes) => {
    resetStorageLocationForTests();
    const fake = installFakeStorageShell();
    try {
      await initFileStorage();
      fake.files.set(`${APP_LOCAL_DATA}/workspace/1/assets/audio/a.mp3`, new Uint8Array(size));
      const address = resolveMediaAddress('1', 'assets/audio/a.mp3')!;
      expect(address.startsWith('asset://localhost/')).toBe(true);
      const fetchSpy = vi.fn();
      vi.stubGlobal('fetch', fetchSpy);
      const result = decodeWaveform(address, new AbortController().signal, '1');
      if (decodes) {
        await vi.waitFor(() => expect(decoder).toHaveLength(1));
        expect(decoder[0].bytes).toBe(size);
        decoder[0].settle([new Float32Array(64).fill(0.2)]);
        expect(await result).toEqual(Array(64).fill(1));
      } else {
        await expect(result).rejects.toThrow(WAVEFORM_MESSAGES.tooLarge);
        expect(decoder).toHaveLength(0);
      }
      expect(fetchSpy).not.toHaveBeenCalled();
    } finally {
      fake.uninstall();
    }
  });
});
