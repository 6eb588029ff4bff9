// Proving that an address renders, and measuring it for a node, with the web view's own image,
// video and audio elements.
import { clock, DELAYS, sleep } from '../foundation/clock';
import { MEDIA_IMPORT_MESSAGES, MediaImportError } from './mediaImportErrors';
import { formatReducedRatio, type MediaKind } from './mediaKinds';
import {
  DEFAULT_AUDIO_NODE_HEIGHT,
  DEFAULT_NODE_HEIGHT,
  DEFAULT_NODE_WIDTH,
  IMPORTED_MEDIA_LONGEST_SIDE,
  MEDIA_TARGET_SHORT_SIDE,
  fitMediaDisplaySize,
  type MediaSize,
} from '../canvas/mediaSize';

export interface MediaMeasurement {
  width: number;
  height: number;
  duration?: number;
  aspectRatio?: string;
}

/** A natural size of 0 (an image without intrinsic size) counts as 16 × 9. */
const FALLBACK_SIDES = { width: 16, height: 9 };

export function defaultMediaSize(kind: MediaKind): MediaSize {
  return { width: DEFAULT_NODE_WIDTH, height: kind === 'audio' ? DEFAULT_AUDIO_NODE_HEIGHT : DEFAULT_NODE_HEIGHT };
}

/** Node size of measured media: sides raised to at least 16 × 9, fitted to 180 with a 600 cap. */
export function importedMediaNodeSize(width: number, height: number): MediaSize {
  return fitMediaDisplaySize(
    Math.max(FALLBACK_SIDES.width, width),
    Math.max(FALLBACK_SIDES.height, height),
    MEDIA_TARGET_SHORT_SIDE,
    IMPORTED_MEDIA_LONGEST_SIDE,
  );
}

type LoadedElement = HTMLImageElement | HTMLMediaElement;

/**
 * Loads `url` into a fresh element and answers `read(element)` at the first of `events`; an error
 * event or the load time-out rejects. Video and audio elements let go of the media afterwards.
 */
function loadIntoElement<T>(url: string, kind: MediaKind, events: string[], read: (element: LoadedElement) => T) {
  return new Promise<T>((resolve, reject) => {
    const element: LoadedElement =
      kind === 'image' ? document.createElement('img') : document.createElement(kind === 'video' ? 'video' : 'audio');
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      clock().clearTimeout(timer);
      for (const event of events) element.removeEventListener(event, onLoad);
      element.removeEventListener('error', onError);
      try {
        outcome();
      } finally {
        if (element instanceof HTMLMediaElement) {
          element.removeAttribute('src');
          element.load();
        }
      }
    };
    const onLoad = () =>
      finish(() => {
        try {
          resolve(read(element));
        } catch (error) {
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      });
    const onError = () => finish(() => reject(new Error(`media element error: ${url}`)));
    const timer = clock().setTimeout(
      () => finish(() => reject(new Error(`media element timed out: ${url}`))),
      DELAYS.mediaElementLoad,
    );
    for (const event of events) element.addEventListener(event, onLoad);
    element.addEventListener('error', onError);
    if (element instanceof HTMLMediaElement) {
      element.preload = 'metadata';
      if (element instanceof HTMLVideoElement) {
        element.muted = true;
        element.playsInline = true;
      }
    }
    element.src = url;
  });
}

/** Settles once the address renders; every failure is "asset-resolve-failed". */
export async function probeMediaRender(url: string, kind: MediaKind): Promise<void> {
  if (!url) throw new MediaImportError('asset-resolve-failed', MEDIA_IMPORT_MESSAGES.emptyUrl);
  const events = kind === 'image' ? ['load'] : ['loadeddata', 'loadedmetadata', 'canplay'];
  try {
    await loadIntoElement(url, kind, events, () => undefined);
  } catch (error) {
    throw new MediaImportError('asset-resolve-failed', `${MEDIA_IMPORT_MESSAGES.previewRenderFailed} ${url}`, {
      cause: error,
    });
  }
}

function measuredSize(width: number, height: number): MediaMeasurement {
  const w = width > 0 ? width : FALLBACK_SIDES.width;
  const h = height > 0 ? height : FALLBACK_SIDES.height;
  return { ...importedMediaNodeSize(w, h), aspectRatio: formatReducedRatio(w, h) };
}

export function measureImportedMedia(url: string, kind: MediaKind): Promise<MediaMeasurement> {
  if (kind === 'audio') return Promise.resolve(defaultMediaSize('audio'));
  if (kind === 'image') {
    return loadIntoElement(url, kind, ['load'], (element) => {
      const image = element as HTMLImageElement;
      return measuredSize(image.naturalWidth, image.naturalHeight);
    });
  }
  return loadIntoElement(url, kind, ['loadedmetadata'], (element) => {
    const video = element as HTMLVideoElement;
    const size = measuredSize(video.videoWidth, video.videoHeight);
    return Number.isFinite(video.duration) ? { ...size, duration: video.duration } : size;
  });
}

/** With `retry`, a failed measurement is tried again after each of the retry waits; the last error is passed on. */
export async function measureWithRetries(url: string, kind: MediaKind, retry: boolean): Promise<MediaMeasurement> {
  const waits = retry ? DELAYS.mediaMeasureRetries : [];
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await measureImportedMedia(url, kind);
    } catch (error) {
      if (attempt >= waits.length) throw error;
      await sleep(waits[attempt]);
    }
  }
}
