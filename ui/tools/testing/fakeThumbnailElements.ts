// Test support: a hidden video that answers loads and seeks as told, and a canvas that records
// what is drawn, for the thumbnail job. Imported by the tests of this folder only.
import type { ThumbnailCanvas, ThumbnailVideo } from '../videoThumbnails';

/** How a video answers: frames of this size, an error, or silence for its first load or a seek. */
export type FakeVideoBehaviour =
  { width: number; height: number; stallSeekAt?: number } | { error: 'load' | 'seek' } | { stall: 'load' };

export class FakeThumbnailVideo implements ThumbnailVideo {
  muted = false;
  preload = '';
  playsInline = false;
  crossOrigin: string | null = null;
  readyState = 0;
  videoWidth = 0;
  videoHeight = 0;
  seeks: number[] = [];
  released = false;
  private source = '';
  private time = 0;
  private readonly listeners = new Map<string, Set<() => void>>();

  constructor(private readonly behaviour: FakeVideoBehaviour) {}

  get src() {
    return this.source;
  }
  set src(value: string) {
    this.source = value;
    const behaviour = this.behaviour;
    if ('stall' in behaviour) return;
    queueMicrotask(() => {
      if ('error' in behaviour && behaviour.error === 'load') return this.emit('error');
      if ('width' in behaviour) [this.videoWidth, this.videoHeight] = [behaviour.width, behaviour.height];
      this.readyState = 1;
      this.emit('loadedmetadata');
    });
  }

  get currentTime() {
    return this.time;
  }
  set currentTime(value: number) {
    this.time = value;
    this.seeks.push(value);
    const behaviour = this.behaviour;
    if ('width' in behaviour && behaviour.stallSeekAt === this.seeks.length - 1) return;
    queueMicrotask(() => this.emit('error' in behaviour ? 'error' : 'seeked'));
  }

  addEventListener(type: string, listener: () => void) {
    if (!this.listeners.has(type)) this.listeners.set(type, new Set());
    this.listeners.get(type)!.add(listener);
  }
  removeEventListener(type: string, listener: () => void) {
    this.listeners.get(type)?.delete(listener);
  }
  listenerCount(): number {
    return [...this.listeners.values()].reduce((sum, set) => sum + set.size, 0);
  }
  pause() {}
  removeAttribute(name: string) {
    if (name === 'src') this.source = '';
  }
  load() {
    if (this.source === '') this.released = true;
  }
  private emit(type: string) {
    for (const listener of [...(this.listeners.get(type) ?? [])]) listener();
  }
}

export interface DrawnFrame {
  at: number;
  box: [number, number, number, number];
}

export class FakeThumbnailCanvas implements ThumbnailCanvas<FakeThumbnailVideo> {
  drawn: DrawnFrame[] = [];
  encodings: Array<[string, number]> = [];
  constructor(
    readonly width: number,
    readonly height: number,
    private readonly hasContext = true,
    private readonly tainted = false,
  ) {}
  getContext() {
    if (!this.hasContext) return null;
    return {
      fillStyle: '' as unknown,
      fillRect: () => undefined,
      drawImage: (video: FakeThumbnailVideo, dx: number, dy: number, dw: number, dh: number) =>
        void this.drawn.push({ at: video.currentTime, box: [dx, dy, dw, dh] }),
    };
  }
  toDataURL(type: string, quality: number) {
    // a frame of a video loaded without CORS cannot be read back
    if (this.tainted) throw new DOMException('The operation is insecure.', 'SecurityError');
    this.encodings.push([type, quality]);
    return `data:image/jpeg;base64,frame${this.drawn.at(-1)?.at ?? 'none'}`;
  }
}
