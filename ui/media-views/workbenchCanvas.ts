// The workbench's pictures on canvases: the composite of the node's picture with its visible layers,
// and a still frame of its video.
import { clock, DELAYS } from '../foundation/clock';
import { drawLayersOnCanvas } from './mediaLayers';
import { readMediaAsDataUrl } from '../media/mediaBytes';
import { SEEK_TOLERANCE_SECONDS, WORKBENCH_TEXTS, type PictureSize } from './workbenchRules';
import type { DoodleLayer } from '../canvas/records/drawing';

/** A side used when neither the picture, the known size nor the node give one. */
const FALLBACK_SIDE = 1024;

export interface CompositeInput {
  /** The node's display address; without it there is nothing to compose. */
  baseAddress: string | null | undefined;
  mimeType?: string;
  naturalSize: PictureSize | null;
  nodeSize: Partial<PictureSize>;
  /** Drawn over the base, bottom of the stack first; hidden ones are left out. */
  layers?: readonly DoodleLayer[];
  /** Injected for tests; the media reader otherwise. */
  readAsDataUrl?: (reference: string, mimeType?: string) => Promise<string>;
}

function loadImage(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.onload = () => resolve(picture);
    picture.onerror = () => reject(new Error(WORKBENCH_TEXTS.composeUnreadable));
    picture.src = address;
  });
}

const side = (...candidates: (number | undefined)[]) =>
  Math.max(1, Math.round(candidates.find((value) => !!value && value > 0) ?? FALLBACK_SIDE));

export async function composeWorkbenchCanvas(input: CompositeInput): Promise<HTMLCanvasElement | null> {
  if (!input.baseAddress) return null;
  const read = input.readAsDataUrl ?? readMediaAsDataUrl;
  let picture: HTMLImageElement;
  try {
    picture = await loadImage(await read(input.baseAddress, input.mimeType || 'image/png'));
  } catch {
    throw new Error(WORKBENCH_TEXTS.composeUnreadable);
  }
  const canvas = document.createElement('canvas');
  canvas.width = side(picture.naturalWidth, input.naturalSize?.width, input.nodeSize.width);
  canvas.height = side(picture.naturalHeight, input.naturalSize?.height, input.nodeSize.height);
  const context = canvas.getContext('2d');
  if (!context) throw new Error(WORKBENCH_TEXTS.composeNoCanvas);
  context.drawImage(picture, 0, 0, canvas.width, canvas.height);
  await drawLayersOnCanvas(context, input.layers);
  return canvas;
}

/** The node's visible picture, base and visible layers, as a PNG data URL; null without a base. */
export async function composeNodePicture(input: CompositeInput): Promise<string | null> {
  const canvas = await composeWorkbenchCanvas(input);
  return canvas ? canvas.toDataURL('image/png') : null;
}

/** Seeks when the time is another one, waiting for the seek at most a short while. */
async function seekForFrame(video: HTMLVideoElement, seconds: number | undefined): Promise<void> {
  if (seconds === undefined || !Number.isFinite(seconds)) return;
  const duration = Number.isFinite(video.duration) ? video.duration : seconds;
  const target = Math.min(Math.max(0, seconds), Math.max(0, duration));
  if (Math.abs(target - video.currentTime) <= SEEK_TOLERANCE_SECONDS) return;
  video.pause();
  await new Promise<void>((resolve) => {
    const timer = clock().setTimeout(finish, DELAYS.workbenchStillFrameSeek);
    function finish() {
      clock().clearTimeout(timer);
      video.removeEventListener('seeked', finish);
      resolve();
    }
    video.addEventListener('seeked', finish);
    video.currentTime = target;
  });
}

const HAVE_CURRENT_DATA = 2;

export async function drawStillFrame(
  video: HTMLVideoElement | null,
  seconds?: number,
): Promise<{ dataUrl: string; width: number; height: number }> {
  if (!video || video.readyState < HAVE_CURRENT_DATA || !video.videoWidth || !video.videoHeight) {
    throw new Error(WORKBENCH_TEXTS.frameNotReady);
  }
  await seekForFrame(video, seconds);
  const canvas = document.createElement('canvas');
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(WORKBENCH_TEXTS.frameUnreadable);
  context.drawImage(video, 0, 0, canvas.width, canvas.height);
  return { dataUrl: canvas.toDataURL('image/png'), width: canvas.width, height: canvas.height };
}
