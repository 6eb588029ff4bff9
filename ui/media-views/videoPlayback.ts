// Plain rules of the video player: the page's poster cache, time texts, where play starts and
// which moments the capture menu asks for.

/** Posters kept for the page; the least recently used goes first. */
export const POSTER_CACHE_LIMIT = 24;
export const POSTER_MAX_WIDTH = 480;
export const POSTER_JPEG_QUALITY = 0.72;
/** Play within this much of the range end starts over from the range start. */
export const RANGE_END_TOLERANCE_SECONDS = 0.05;
/** A paused video at 0 shows this moment, since many files start black. */
export const FIRST_FRAME_SECONDS = 0.08;
export const MUTED_UNMUTE_VOLUME = 0.7;

export interface PlaybackRange {
  startSeconds: number;
  endSeconds: number;
}

const posters = new Map<string, string>();

export function readCachedPoster(address: string): string | undefined {
  const poster = posters.get(address);
  if (poster === undefined) return undefined;
  posters.delete(address);
  posters.set(address, poster);
  return poster;
}

export function cachePoster(address: string, poster: string): void {
  posters.delete(address);
  posters.set(address, poster);
  while (posters.size > POSTER_CACHE_LIMIT) posters.delete(posters.keys().next().value!);
}

export function clearPosterCache(): void {
  posters.clear();
}

/** "mm:ss", minutes not wrapped at an hour; "00:00" for values that are not times. */
export function formatVideoTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '00:00';
  const whole = Math.floor(seconds);
  return `${String(Math.floor(whole / 60)).padStart(2, '0')}:${String(whole % 60).padStart(2, '0')}`;
}

/** Where a press on play starts: the range start after the end was reached, else nowhere new. */
export function playRestartTime(
  range: PlaybackRange | null | undefined,
  duration: number,
  currentTime: number,
  ended: boolean,
): number | null {
  const start = range?.startSeconds ?? 0;
  const end = range?.endSeconds ?? duration;
  if (ended || (Number.isFinite(end) && end > start && currentTime >= end - RANGE_END_TOLERANCE_SECONDS)) return start;
  return null;
}

export type CaptureChoice = 'first' | 'last' | 'current';

export const CAPTURE_CHOICES: readonly { choice: CaptureChoice; label: string }[] = [
  { choice: 'first', label: '截取首帧' },
  { choice: 'last', label: '截取尾帧' },
  { choice: 'current', label: '截取当前帧' },
];

export function captureTime(choice: CaptureChoice, duration: number, currentTime: number): number {
  if (choice === 'first') return 0;
  if (choice === 'last') return Math.max(0, duration - RANGE_END_TOLERANCE_SECONDS);
  return currentTime;
}

/** Random where the platform offers UUIDs, else time plus six base-36 characters. */
export function createPlayerId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `video-${Date.now()}-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;
}

/** The poster's drawing size: at most 480 px wide, sides at least 1. */
export function posterSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, POSTER_MAX_WIDTH / width);
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

/** A JPEG poster of the element's current frame, or null when the frame cannot be read back. */
export function drawPoster(video: HTMLVideoElement): string | null {
  if (!video.videoWidth || !video.videoHeight) return null;
  const size = posterSize(video.videoWidth, video.videoHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  try {
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) return null;
    context.drawImage(video, 0, 0, size.width, size.height);
    // a cross-origin frame taints the canvas and reading it back throws
    return canvas.toDataURL('image/jpeg', POSTER_JPEG_QUALITY);
  } catch {
    return null;
  }
}

export interface VideoFrame {
  dataUrl: string;
  width: number;
  height: number;
}

/** Seeks the element to a moment and reads that frame as a full-size PNG. */
export async function captureVideoFrame(video: HTMLVideoElement, seconds: number): Promise<VideoFrame> {
  if (Math.abs(video.currentTime - seconds) > 0.001) {
    await new Promise<void>((resolve, reject) => {
      const done = (event: Event) => {
        video.removeEventListener('seeked', done);
        video.removeEventListener('error', done);
        if (event.type === 'error') reject(new Error(VIDEO_FRAME_TEXTS.unreadable));
        else resolve();
      };
      video.addEventListener('seeked', done);
      video.addEventListener('error', done);
      video.currentTime = seconds;
    });
  }
  const width = video.videoWidth;
  const height = video.videoHeight;
  if (!width || !height) throw new Error(VIDEO_FRAME_TEXTS.unreadable);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(VIDEO_FRAME_TEXTS.unreadable);
  context.drawImage(video, 0, 0, width, height);
  return { dataUrl: canvas.toDataURL('image/png'), width, height };
}

export const VIDEO_FRAME_TEXTS = {
  unreadable: '无法读取当前视频帧',
} as const;
