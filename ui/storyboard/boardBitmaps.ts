// Board pictures on canvases: the blank board, refitting into a new size, decoding any stored
// reference into something drawable, and the encoders. Bytes come from the caller's reader, so a
// surface never draws a cross-origin image and stays readable.
import { dataUrlToBytes } from '../foundation/dataUrl';
import { fitInside } from './editorView';
import type { CanvasSize } from '../canvas/records/storyboard';

export const BOARD_BACKGROUND = '#ffffff';
export const PNG_MIME = 'image/png';

/** Reads a picture's bytes from any media reference (the root's media reader). */
export type PictureReader = (reference: string) => Promise<Uint8Array | Blob>;

export function createBoardCanvas(size: CanvasSize): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = size.w;
  canvas.height = size.h;
  return canvas;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext('2d');
  if (!context) throw new Error('2d canvas is not available');
  return context;
}

export function fillWhite(canvas: HTMLCanvasElement): void {
  const context = context2d(canvas);
  context.save();
  context.globalCompositeOperation = 'source-over';
  context.globalAlpha = 1;
  context.fillStyle = BOARD_BACKGROUND;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.restore();
}

/** Draws the picture scaled to fit whole and centred. */
export function drawFitted(canvas: HTMLCanvasElement, picture: ImageBitmap | HTMLCanvasElement): void {
  const box = fitInside({ width: picture.width, height: picture.height }, { w: canvas.width, h: canvas.height });
  context2d(canvas).drawImage(picture, box.x, box.y, box.width, box.height);
}

const blankCache = new Map<string, string>();

/** The PNG of a white board; the same size always gives the same bytes, so it is made once. */
export function renderBlankBoard(size: CanvasSize): string {
  const key = `${size.w}x${size.h}`;
  let cached = blankCache.get(key);
  if (!cached) {
    const canvas = createBoardCanvas(size);
    fillWhite(canvas);
    cached = canvas.toDataURL(PNG_MIME);
    blankCache.set(key, cached);
  }
  return cached;
}

/** A stored picture as a drawable bitmap; null when it is missing or cannot be read or decoded. */
export async function decodePicture(reference: string | undefined, read: PictureReader): Promise<ImageBitmap | null> {
  if (!reference) return null;
  try {
    const bytes = reference.startsWith('data:') ? dataUrlToBytes(reference) : await read(reference);
    const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart]);
    return await createImageBitmap(blob);
  } catch (error) {
    console.warn('Storyboard picture could not be read:', error);
    return null;
  }
}

/** A white board of the size with the picture (when there is one) fitted and centred, as PNG. */
export function renderRefitted(picture: ImageBitmap | null, size: CanvasSize): string {
  const canvas = createBoardCanvas(size);
  fillWhite(canvas);
  if (picture) drawFitted(canvas, picture);
  return canvas.toDataURL(PNG_MIME);
}

/** The drawing redrawn on a white board of the new size, fitted and centred; blank when unreadable. */
export async function refitBoardBitmap(
  drawing: string | undefined,
  size: CanvasSize,
  read: PictureReader,
): Promise<string> {
  const picture = await decodePicture(drawing, read);
  try {
    return renderRefitted(picture, size);
  } finally {
    picture?.close();
  }
}

/** A copy taken now, so the caller may keep drawing while the copy is encoded. */
export function copyCanvas(source: HTMLCanvasElement, onWhite = false): HTMLCanvasElement {
  const copy = createBoardCanvas({ w: source.width, h: source.height });
  if (onWhite) fillWhite(copy);
  context2d(copy).drawImage(source, 0, 0);
  return copy;
}

/** PNG bytes of a canvas, encoded without holding up input; the canvas is released afterwards. */
export function encodePng(canvas: HTMLCanvasElement, release = true): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (release) canvas.width = canvas.height = 0;
      if (blob) resolve(blob);
      else reject(new Error('the board could not be encoded'));
    }, PNG_MIME);
  });
}

export function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('the board could not be read'));
    reader.readAsDataURL(blob);
  });
}
