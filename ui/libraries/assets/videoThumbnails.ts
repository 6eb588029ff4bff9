// Still frames of the library's videos as JPEG data URLs. A capture goes on while its asset and
// source stay, and at most three load at once: restarting every capture whenever one finished
// loaded n videos about n²/2 times.
import { clock, DELAYS } from '../../foundation/clock';

export interface ThumbnailRequest {
  assetId: string;
  src: string;
  /** Retries are for project files that may still be written. */
  shouldRetry: boolean;
}

export interface FrameCapture {
  result: Promise<string | null>;
  cancel(): void;
}

export type CaptureFrame = (src: string) => FrameCapture;

export const MAX_RUNNING_THUMBNAIL_CAPTURES = 3;
const JPEG_QUALITY = 0.82;

/** Attempt 0 and data or blob addresses load unchanged; a retry is marked so no cache answers it. */
export function thumbnailAttemptSource(src: string, attempt: number): string {
  if (attempt === 0 || src.startsWith('data:') || src.startsWith('blob:')) return src;
  return `${src}${src.includes('#') ? '&' : '#'}thumbRetry=${attempt}`;
}

function drawFrame(video: HTMLVideoElement): string | null {
  try {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(video, 0, 0, canvas.width, canvas.height);
    const picture = canvas.toDataURL('image/jpeg', JPEG_QUALITY);
    return picture.startsWith('data:image/') ? picture : null;
  } catch {
    // a frame of another origin taints the canvas
    return null;
  }
}

/** One hidden video loads the source and gives its first frame, or nothing. */
export function captureVideoFrame(src: string): FrameCapture {
  const video = document.createElement('video');
  video.preload = 'metadata';
  video.muted = true;
  video.playsInline = true;
  // the loopback media server answers CORS for the app, so the frame can be read back
  video.crossOrigin = 'anonymous';
  let settle: (picture: string | null) => void = () => undefined;
  const result = new Promise<string | null>((resolve) => (settle = resolve));
  let done = false;
  const finish = (picture: string | null) => {
    if (done) return;
    done = true;
    clock().clearTimeout(timer);
    video.removeEventListener('loadeddata', onFrame);
    video.removeEventListener('canplay', onFrame);
    video.removeEventListener('resize', onFrame);
    video.removeEventListener('error', onError);
    try {
      video.pause();
    } catch {
      // nothing plays: pausing is only a courtesy before unloading
    }
    video.removeAttribute('src');
    video.load();
    settle(picture);
  };
  // WebKitGTK can report a frame before it knows the frame's size, and a frame drawn then is blank:
  // the size arrives with "resize"
  const onFrame = () => {
    if (video.videoWidth > 0 && video.videoHeight > 0) finish(drawFrame(video));
  };
  const onError = () => finish(null);
  video.addEventListener('loadeddata', onFrame);
  video.addEventListener('canplay', onFrame);
  video.addEventListener('resize', onFrame);
  video.addEventListener('error', onError);
  const timer = clock().setTimeout(() => finish(null), DELAYS.assetThumbnailCapture);
  video.src = src;
  return { result, cancel: () => finish(null) };
}

interface CaptureJob extends ThumbnailRequest {
  retries: number;
  running: boolean;
  cancelled: boolean;
  stop?: () => void;
}

export interface ThumbnailSchedulerOptions {
  capture: CaptureFrame;
  retryDelays: readonly number[];
  onResult(assetId: string, picture: string | null): void;
  maxRunning?: number;
}

export function createThumbnailScheduler(options: ThumbnailSchedulerOptions) {
  const { capture, onResult } = options;
  const maxRunning = options.maxRunning ?? MAX_RUNNING_THUMBNAIL_CAPTURES;
  const jobs = new Map<string, CaptureJob>();
  let running = 0;

  const release = (job: CaptureJob) => {
    jobs.delete(job.assetId);
    if (job.running) running -= 1;
    job.running = false;
  };
  const finish = (job: CaptureJob, picture: string | null) => {
    release(job);
    onResult(job.assetId, picture);
    pump();
  };
  const attempt = (job: CaptureJob) => {
    const frame = capture(thumbnailAttemptSource(job.src, job.retries));
    job.stop = frame.cancel;
    void frame.result.then((picture) => {
      if (job.cancelled) return;
      if (picture || !job.shouldRetry || job.retries >= options.retryDelays.length) return finish(job, picture);
      const delay = options.retryDelays[job.retries]!;
      job.retries += 1;
      const timer = clock().setTimeout(() => attempt(job), delay);
      job.stop = () => clock().clearTimeout(timer);
    });
  };
  function pump() {
    for (const job of jobs.values()) {
      if (running >= maxRunning) return;
      if (job.running) continue;
      job.running = true;
      running += 1;
      attempt(job);
    }
  }
  const cancel = (job: CaptureJob) => {
    job.cancelled = true;
    job.stop?.();
    release(job);
  };

  return {
    /** The assets that still want a picture; captures of others, or of a changed source, stop. */
    update(requests: readonly ThumbnailRequest[]) {
      const wanted = new Map(requests.map((request) => [request.assetId, request]));
      for (const job of [...jobs.values()]) {
        if (wanted.get(job.assetId)?.src !== job.src) cancel(job);
      }
      for (const request of requests) {
        if (!jobs.has(request.assetId)) {
          jobs.set(request.assetId, { ...request, retries: 0, running: false, cancelled: false });
        }
      }
      pump();
    },
    dispose() {
      for (const job of [...jobs.values()]) cancel(job);
    },
  };
}
