// The 64 bars of an audio player: a stable pattern from the address at once, and the real peaks
// once the file is decoded. Decoding is heavy (a long file costs hundreds of MB while it runs), so
// the page decodes one file at a time, at a low rate, and keeps the bars of every address it did.
import { isWebAddress } from './mediaSourceRules';
import { ASSET_PROTOCOL_PREFIX } from '../media/mediaReferences';
import { readMediaBytes } from '../media/mediaBytes';
import { shellFiles } from '../projects/shellFiles';
import { blobForObjectUrl } from '../foundation/objectUrls';

export const WAVEFORM_BAR_COUNT = 64;
export const WAVEFORM_MAX_BYTES = 24 * 1024 * 1024;
/** Enough resolution for 64 bars; a third of the memory of decoding at the device rate. */
export const WAVEFORM_DECODE_RATE = 8_000;
/** Samples looked at per bar and channel, whatever the file's length. */
const SAMPLES_PER_BAR = 160;
const MIN_BAR = 0.08;

export const WAVEFORM_MESSAGES = {
  fetchFailed: 'waveform fetch failed: ',
  tooLarge: 'waveform source is too large',
  noDecoder: 'waveform decoder unavailable',
} as const;

export function placeholderWaveform(address: string): number[] {
  let hash = 0;
  for (let index = 0; index < address.length; index += 1) hash = (Math.imul(hash, 31) + address.charCodeAt(index)) | 0;
  return Array.from(
    { length: WAVEFORM_BAR_COUNT },
    (_, bar) => 0.18 + Math.abs(Math.sin((bar + 1) * 0.73 + hash * 0.0001)) * 0.38,
  );
}

/** Peaks of the first two channels in 64 blocks, scaled to the loudest and kept in [0.08, 1]. */
export function waveformPeaks(channels: readonly Float32Array[], length: number): number[] {
  const used = channels.slice(0, 2);
  const block = Math.max(1, Math.floor(length / WAVEFORM_BAR_COUNT));
  const step = Math.max(1, Math.floor(block / SAMPLES_PER_BAR));
  const peaks = Array.from({ length: WAVEFORM_BAR_COUNT }, (_, bar) => {
    let peak = 0;
    const end = Math.min(length, (bar + 1) * block);
    for (let sample = bar * block; sample < end; sample += step) {
      for (const channel of used) peak = Math.max(peak, Math.abs(channel[sample] ?? 0));
    }
    return peak;
  });
  const loudest = Math.max(0.001, ...peaks);
  return peaks.map((peak) => Math.min(1, Math.max(MIN_BAR, peak / loudest)));
}

const abortError = () => new DOMException('The waveform decode was aborted.', 'AbortError');
const throwIfAborted = (signal: AbortSignal) => {
  if (signal.aborted) throw abortError();
};
const tooLarge = () => new Error(WAVEFORM_MESSAGES.tooLarge);
const withoutFragment = (address: string) => address.split('#')[0];

/** A web body read up to the cap: a server that hides or misstates its length is stopped there. */
async function fetchCapped(address: string, signal: AbortSignal): Promise<Uint8Array> {
  const response = await fetch(address, { signal });
  if (!response.ok) throw new Error(`${WAVEFORM_MESSAGES.fetchFailed}${response.status}`);
  if (Number(response.headers.get('Content-Length') ?? 0) > WAVEFORM_MAX_BYTES) {
    void response.body?.cancel().catch(() => {});
    throw tooLarge();
  }
  if (!response.body) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > WAVEFORM_MAX_BYTES) {
      void reader.cancel().catch(() => {});
      throw tooLarge();
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    bytes.set(part, offset);
    offset += part.byteLength;
  }
  return bytes;
}

/**
 * The page's policy lets no fetch read local, `blob:` or `data:` addresses: those go through the
 * media reader, with the size known before anything is read.
 */
async function localSize(address: string): Promise<number> {
  const blob = blobForObjectUrl(address);
  if (blob) return blob.size;
  if (address.startsWith('data:')) return Math.floor((address.length - address.indexOf(',') - 1) * 0.75);
  if (address.startsWith(ASSET_PROTOCOL_PREFIX)) {
    const path = decodeURIComponent(address.slice(ASSET_PROTOCOL_PREFIX.length).split('?')[0]);
    return (await shellFiles.stat(path)).size;
  }
  return 0;
}

async function waveformBytes(address: string, projectId: string, signal: AbortSignal): Promise<Uint8Array> {
  if (isWebAddress(address)) return fetchCapped(address, signal);
  if ((await localSize(address)) > WAVEFORM_MAX_BYTES) throw tooLarge();
  throwIfAborted(signal);
  const bytes = await readMediaBytes(address, projectId);
  if (bytes.byteLength > WAVEFORM_MAX_BYTES) throw tooLarge();
  return bytes;
}

type OfflineContextClass = new (channels: number, length: number, sampleRate: number) => OfflineAudioContext;

function decodeAudio(bytes: Uint8Array): Promise<AudioBuffer> {
  const scope = globalThis as {
    OfflineAudioContext?: OfflineContextClass;
    webkitOfflineAudioContext?: OfflineContextClass;
  };
  const Context = scope.OfflineAudioContext ?? scope.webkitOfflineAudioContext;
  if (!Context) return Promise.reject(new Error(WAVEFORM_MESSAGES.noDecoder));
  // the decoder resamples to the context's rate; it takes its own copy of the bytes
  const context = new Context(1, 1, WAVEFORM_DECODE_RATE);
  return context.decodeAudioData(bytes.slice().buffer);
}

const decodedBars = new Map<string, number[]>();
let decodeQueue: Promise<unknown> = Promise.resolve();

/** Runs after every decode that was asked for earlier; an abort while waiting skips the work. */
function oneAtATime<T>(signal: AbortSignal, work: () => Promise<T>): Promise<T> {
  const turn = decodeQueue.then(() => {
    throwIfAborted(signal);
    return work();
  });
  decodeQueue = turn.catch(() => {});
  return turn;
}

export function decodeWaveform(address: string, signal: AbortSignal, projectId = ''): Promise<number[]> {
  const key = withoutFragment(address);
  const known = decodedBars.get(key);
  if (known) return Promise.resolve(known);
  return oneAtATime(signal, async () => {
    const bytes = await waveformBytes(key, projectId, signal);
    throwIfAborted(signal);
    const buffer = await decodeAudio(bytes);
    throwIfAborted(signal);
    const channels = Array.from({ length: Math.min(2, buffer.numberOfChannels) }, (_, index) =>
      buffer.getChannelData(index),
    );
    const bars = waveformPeaks(channels, buffer.length);
    decodedBars.set(key, bars);
    return bars;
  });
}

export function forgetDecodedWaveforms(): void {
  decodedBars.clear();
}
