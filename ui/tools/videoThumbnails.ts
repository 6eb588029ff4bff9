// The trim editor's thumbnail strip: one hidden video and one small canvas, one seek at a time,
// ten JPEG frames handed over together. Elements and the clock are injected so the job runs
// without a browser in tests.
import { DELAYS, type Clock } from '../foundation/clock';
import { ASSET_PROTOCOL_PREFIX } from '../media/mediaReferences';

export const THUMBNAIL_COUNT = 10;
export const THUMBNAIL_WIDTH = 144;
export const THUMBNAIL_HEIGHT = 81;
export const THUMBNAIL_JPEG_QUALITY = 0.72;
/** The last frame is taken this far before the end: a seek to the very end may show nothing. */
export const THUMBNAIL_END_LEAD_SECONDS = 0.05;
const THUMBNAIL_BACKGROUND = '#111';
const HAVE_METADATA = 1;

export const THUMBNAIL_FAILURES = {
  failed: 'Video thumbnail failed',
  timedOut: (event: string) => `Video ${event} timed out`,
} as const;

/** The part of a video element the job uses. */
export interface ThumbnailVideo {
  muted: boolean;
  preload: string;
  playsInline: boolean;
  crossOrigin: string | null;
  src: string;
  readonly readyState: number;
  currentTime: number;
  readonly videoWidth: number;
  readonly videoHeight: number;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
  pause(): void;
  removeAttribute(name: string): void;
  load(): void;
}

export interface ThumbnailContext<V> {
  fillStyle: unknown;
  fillRect(x: number, y: number, width: number, height: number): void;
  drawImage(image: V, dx: number, dy: number, dw: number, dh: number): void;
}

export interface ThumbnailCanvas<V> {
  getContext(kind: '2d'): ThumbnailContext<V> | null;
  toDataURL(type: string, quality: number): string;
}

export interface ThumbnailJobDeps<V extends ThumbnailVideo> {
  createVideo(): V;
  createCanvas(width: number, height: number): ThumbnailCanvas<V>;
  clock: Clock;
}

/**
 * Frames of web and local-file videos are read back only from a CORS load; the host's media
 * server answers CORS for the app, so project files get it too.
 */
export function thumbnailCrossOrigin(source: string): 'anonymous' | undefined {
  return /^https?:/i.test(source) || source.startsWith(ASSET_PROTOCOL_PREFIX) ? 'anonymous' : undefined;
}

/** The middle of each tenth of the video, at most the lead before the end and never below 0. */
export function thumbnailTimes(duration: number): number[] {
  return Array.from({ length: THUMBNAIL_COUNT }, (_, index) =>
    Math.max(0, Math.min(((index + 0.5) / THUMBNAIL_COUNT) * duration, duration - THUMBNAIL_END_LEAD_SECONDS)),
  );
}

const CANCELLED = Symbol('cancelled');

/**
 * Makes the thumbnails of `source` and hands them to `onThumbnails`: all ten, or an empty list
 * when the video cannot be loaded or seeked in time. Nothing is handed over after the returned
 * cancel function ran, nor when no 2D context can be had (the strip keeps what it shows).
 */
export function startThumbnailJob<V extends ThumbnailVideo>(
  source: string,
  duration: number,
  deps: ThumbnailJobDeps<V>,
  onThumbnails: (thumbnails: string[]) => void,
): () => void {
  if (!source || !(duration > 0)) {
    onThumbnails([]);
    return () => undefined;
  }
  let cancelled = false;
  let released = false;
  const aborts = new Set<() => void>();
  const video = deps.createVideo();
  video.muted = true;
  video.preload = 'auto';
  video.playsInline = true;
  const crossOrigin = thumbnailCrossOrigin(source);
  if (crossOrigin) video.crossOrigin = crossOrigin;
  video.src = source;

  // the element lets go of the media, so a long video is not kept open after its strip is made
  const release = () => {
    if (released) return;
    released = true;
    video.pause();
    video.removeAttribute('src');
    video.load();
  };

  const waitFor = (event: string) =>
    new Promise<void>((resolve, reject) => {
      const settle = (finish: () => void) => {
        video.removeEventListener(event, onEvent);
        video.removeEventListener('error', onError);
        deps.clock.clearTimeout(timer);
        aborts.delete(abort);
        finish();
      };
      const onEvent = () => settle(resolve);
      const onError = () => settle(() => reject(new Error(THUMBNAIL_FAILURES.failed)));
      const abort = () => settle(() => reject(CANCELLED));
      video.addEventListener(event, onEvent);
      video.addEventListener('error', onError);
      const timer = deps.clock.setTimeout(
        () => settle(() => reject(new Error(THUMBNAIL_FAILURES.timedOut(event)))),
        DELAYS.videoThumbnailEvent,
      );
      aborts.add(abort);
    });

  const run = async () => {
    if (video.readyState < HAVE_METADATA) await waitFor('loadedmetadata');
    const canvas = deps.createCanvas(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    const context = canvas.getContext('2d');
    if (!context) return;
    const thumbnails: string[] = [];
    for (const time of thumbnailTimes(duration)) {
      if (cancelled) return;
      video.currentTime = time;
      await waitFor('seeked');
      context.fillStyle = THUMBNAIL_BACKGROUND;
      context.fillRect(0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
      const width = Math.max(1, video.videoWidth);
      const height = Math.max(1, video.videoHeight);
      // letterboxed: a frame of another shape keeps its proportions
      const scale = Math.min(THUMBNAIL_WIDTH / width, THUMBNAIL_HEIGHT / height);
      const drawnWidth = width * scale;
      const drawnHeight = height * scale;
      context.drawImage(
        video,
        (THUMBNAIL_WIDTH - drawnWidth) / 2,
        (THUMBNAIL_HEIGHT - drawnHeight) / 2,
        drawnWidth,
        drawnHeight,
      );
      thumbnails.push(canvas.toDataURL('image/jpeg', THUMBNAIL_JPEG_QUALITY));
    }
    if (!cancelled) onThumbnails(thumbnails);
  };

  void run()
    .catch(() => {
      if (!cancelled) onThumbnails([]);
    })
    .finally(release);

  return () => {
    cancelled = true;
    for (const abort of [...aborts]) abort();
    release();
  };
}

/** The job's elements in a page. */
export function browserThumbnailDeps(clock: Clock): ThumbnailJobDeps<HTMLVideoElement> {
  return {
    createVideo: () => document.createElement('video'),
    createCanvas: (width, height) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      return canvas;
    },
    clock,
  };
}
