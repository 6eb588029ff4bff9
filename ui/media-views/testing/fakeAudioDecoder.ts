// Test support: an offline audio context whose decodes the test settles by hand.
import { vi } from 'vitest';

/** A decoder that hands out the buffers the test gives it, in the order it is asked. */
export function installFakeDecoder() {
  const requests: { rate: number; bytes: number; settle: (channels: Float32Array[] | Error) => void }[] = [];
  class FakeOfflineAudioContext {
    constructor(
      _channels: number,
      _length: number,
      readonly sampleRate: number,
    ) {}
    decodeAudioData(buffer: ArrayBuffer) {
      return new Promise((resolve, reject) => {
        requests.push({
          rate: this.sampleRate,
          bytes: buffer.byteLength,
          settle: (channels) =>
            channels instanceof Error
              ? reject(channels)
              : resolve({
                  numberOfChannels: channels.length,
                  length: channels[0].length,
                  getChannelData: (index: number) => channels[index],
                }),
        });
      });
    }
  }
  vi.stubGlobal('OfflineAudioContext', FakeOfflineAudioContext);
  return requests;
}
