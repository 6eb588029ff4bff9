// The annotated copy of an image or video node: its picture (or current frame) with the note's
// strokes burnt in, as a PNG data URL.
import { readMediaAsDataUrl } from '../media/mediaBytes';
import { paintNoteStrokes } from './notePainting';
import { fallbackSurfaceSize, mapNoteStrokesToSource, NOTE_EXPORT_MESSAGES, type NoteMediaKind } from './notes';
import type { NoteStroke } from '../canvas/records/drawing';

const HAVE_CURRENT_DATA = 2;
const isWebAddress = (address: string) => /^https?:\/\//i.test(address);

interface PictureSource {
  element: CanvasImageSource;
  width: number;
  height: number;
}

function frameOf(video: HTMLVideoElement): PictureSource | null {
  if (video.readyState < HAVE_CURRENT_DATA || !video.videoWidth || !video.videoHeight) return null;
  return { element: video, width: video.videoWidth, height: video.videoHeight };
}

function loadFirstFrame(address: string): Promise<PictureSource> {
  return new Promise((resolve, reject) => {
    const video = document.createElement('video');
    video.muted = true;
    video.playsInline = true;
    video.crossOrigin = 'anonymous';
    video.preload = 'auto';
    video.onloadeddata = () => {
      const frame = frameOf(video);
      if (frame) resolve(frame);
      else reject(new Error(NOTE_EXPORT_MESSAGES.videoUnreadable));
    };
    video.onerror = () => reject(new Error(NOTE_EXPORT_MESSAGES.videoUnreadable));
    video.src = address;
  });
}

function loadPicture(address: string): Promise<PictureSource> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.crossOrigin = 'anonymous';
    picture.onload = () =>
      resolve({ element: picture, width: picture.naturalWidth || 1, height: picture.naturalHeight || 1 });
    picture.onerror = () => reject(new Error(NOTE_EXPORT_MESSAGES.imageUnreadable));
    picture.src = address;
  });
}

/**
 * A local picture is read through the media reader and drawn from its bytes: the page may not read
 * local addresses back from a canvas otherwise. A web picture loads as it is, CORS permitting.
 */
async function readPicture(address: string): Promise<PictureSource> {
  if (isWebAddress(address)) return loadPicture(address);
  let inline: string;
  try {
    inline = await readMediaAsDataUrl(address);
  } catch {
    throw new Error(NOTE_EXPORT_MESSAGES.imageUnreadable);
  }
  return loadPicture(inline);
}

export interface AnnotatedCopyInput {
  kind: NoteMediaKind;
  address: string;
  strokes: readonly NoteStroke[];
  /** The card's own player; its current frame is used when it has one. */
  video?: HTMLVideoElement | null;
  /** The drawing surface's layout size; absent or empty: derived from the output size. */
  surface?: { width: number; height: number } | null;
}

export async function renderAnnotatedCopy(input: AnnotatedCopyInput): Promise<string> {
  const source =
    input.kind === 'video'
      ? ((input.video && frameOf(input.video)) ?? (await loadFirstFrame(input.address)))
      : await readPicture(input.address);
  const width = Math.max(1, Math.round(source.width));
  const height = Math.max(1, Math.round(source.height));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(NOTE_EXPORT_MESSAGES.noCanvas);
  context.drawImage(source.element, 0, 0, width, height);
  const surface =
    input.surface && input.surface.width > 0 && input.surface.height > 0
      ? input.surface
      : fallbackSurfaceSize({ width, height });
  const mapping = mapNoteStrokesToSource({
    sourceWidth: width,
    sourceHeight: height,
    drawingSurfaceWidth: surface.width,
    drawingSurfaceHeight: surface.height,
    fit: input.kind === 'video' ? 'cover' : 'contain',
  });
  paintNoteStrokes(context, input.strokes, mapping);
  // a picture the page may not read throws a SecurityError here
  return canvas.toDataURL('image/png');
}
