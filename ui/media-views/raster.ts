// Crop, rotate and flip of a picture on a fresh canvas, the PNG encoder they share, the crop ratio
// presets and the crop overlay's move and resize rules. No React here.

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type CropHandle = 'north-west' | 'north-east' | 'south-west' | 'south-east';

export type RasterOperation =
  | { type: 'crop'; rect: CropRect }
  /** Quarter turns only: the workbench turns left and right. */
  | { type: 'rotate'; degrees: 90 | -90 }
  | { type: 'flip'; axis: 'horizontal' | 'vertical' };

export interface EncodedPicture {
  blob: Blob;
  width: number;
  height: number;
  mimeType: 'image/png';
}

export type RasterSource = string | HTMLImageElement | HTMLCanvasElement;

export const RASTER_TEXTS = {
  encodeFailed: '无法编码图片处理结果',
  unreadable: '无法读取当前图片',
  noCanvas: '无法创建图片处理画布',
} as const;

export const FULL_CROP: CropRect = Object.freeze({ x: 0, y: 0, width: 1, height: 1 });
/** The overlay never makes a side smaller than this share of the picture. */
export const MIN_CROP_SIZE = 0.05;
/** The smallest share a crop keeps; also why x and y stop short of 1. */
const MIN_CROP_SHARE = 0.01;
const MAX_CROP_ORIGIN = 1 - MIN_CROP_SHARE;
const SAME_RATIO_TOLERANCE = 0.0001;

export type CropPresetId = 'original' | 'free' | '1:1' | '4:3' | '3:4' | '16:9' | '9:16';

export interface CropPreset {
  id: CropPresetId;
  label: string;
  /** null: the picture's own ratio ("original") or no ratio ("free"). */
  ratio: number | null;
}

export const CROP_PRESETS: readonly CropPreset[] = [
  { id: 'original', label: '原图', ratio: null },
  { id: 'free', label: '自由', ratio: null },
  { id: '1:1', label: '1:1', ratio: 1 },
  { id: '4:3', label: '4:3', ratio: 4 / 3 },
  { id: '3:4', label: '3:4', ratio: 3 / 4 },
  { id: '16:9', label: '16:9', ratio: 16 / 9 },
  { id: '9:16', label: '9:16', ratio: 9 / 16 },
];

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const isPositive = (value: number) => Number.isFinite(value) && value > 0;

/** The ratio the overlay holds for a preset: the picture's for "original", none for "free". */
export function presetAspectRatio(id: CropPresetId, pictureRatio: number): number | null {
  if (id === 'free') return null;
  if (id === 'original') return pictureRatio;
  return CROP_PRESETS.find((preset) => preset.id === id)?.ratio ?? null;
}

/** The largest centred rectangle of the target ratio inside a picture of ratio p, normalised. */
export function presetCropRect(pictureRatio: number, targetRatio: number | null): CropRect {
  const p = pictureRatio;
  const t = targetRatio ?? Number.NaN;
  if (!isPositive(p) || !isPositive(t) || Math.abs(p - t) < SAME_RATIO_TOLERANCE) return { ...FULL_CROP };
  if (p > t) return { x: (1 - t / p) / 2, y: 0, width: t / p, height: 1 };
  return { x: 0, y: (1 - p / t) / 2, width: 1, height: p / t };
}

/** A normalised rectangle as whole pixels of a W × H source, never past its edges and never empty. */
export function cropPixelRect(rect: CropRect, sourceWidth: number, sourceHeight: number) {
  const x = clamp(Number.isFinite(rect.x) ? rect.x : 0, 0, MAX_CROP_ORIGIN);
  const y = clamp(Number.isFinite(rect.y) ? rect.y : 0, 0, MAX_CROP_ORIGIN);
  const width = clamp(Number.isFinite(rect.width) ? rect.width : 1, MIN_CROP_SHARE, 1 - x);
  const height = clamp(Number.isFinite(rect.height) ? rect.height : 1, MIN_CROP_SHARE, 1 - y);
  // rounding the corner and the size apart could pass the edge by one pixel
  const left = Math.min(Math.round(x * sourceWidth), sourceWidth - 1);
  const top = Math.min(Math.round(y * sourceHeight), sourceHeight - 1);
  return {
    left,
    top,
    width: clamp(Math.round(width * sourceWidth), 1, sourceWidth - left),
    height: clamp(Math.round(height * sourceHeight), 1, sourceHeight - top),
  };
}

// Overlay gestures. Deltas and points are fractions of the picture box.

export function moveCropRect(start: CropRect, dx: number, dy: number): CropRect {
  return {
    ...start,
    x: clamp(start.x + dx, 0, 1 - start.width),
    y: clamp(start.y + dy, 0, 1 - start.height),
  };
}

const isWest = (handle: CropHandle) => handle.endsWith('west');
const isNorth = (handle: CropHandle) => handle.startsWith('north');

export function resizeCropRectFree(start: CropRect, handle: CropHandle, dx: number, dy: number): CropRect {
  let left = start.x;
  let top = start.y;
  let right = start.x + start.width;
  let bottom = start.y + start.height;
  if (isWest(handle)) left = clamp(left + dx, 0, right - MIN_CROP_SIZE);
  else right = clamp(right + dx, left + MIN_CROP_SIZE, 1);
  if (isNorth(handle)) top = clamp(top + dy, 0, bottom - MIN_CROP_SIZE);
  else bottom = clamp(bottom + dy, top + MIN_CROP_SIZE, 1);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/**
 * A corner dragged at a fixed ratio (box pixels width / height = ratio) around the opposite corner.
 * The axis that moved more leads; nothing changes when no allowed size fits beside the anchor.
 */
export function resizeCropRectAtRatio(
  start: CropRect,
  handle: CropHandle,
  pointer: { x: number; y: number },
  ratio: number,
  box: { width: number; height: number },
): CropRect {
  if (!isPositive(ratio) || !isPositive(box.width) || !isPositive(box.height)) return start;
  const west = isWest(handle);
  const north = isNorth(handle);
  const anchorX = west ? start.x + start.width : start.x;
  const anchorY = north ? start.y + start.height : start.y;
  const px = clamp(pointer.x, 0, 1);
  const py = clamp(pointer.y, 0, 1);
  const candidateWidth = Math.max(0, west ? anchorX - px : px - anchorX);
  const candidateHeight = Math.max(0, north ? anchorY - py : py - anchorY);
  const g = (ratio * box.height) / box.width;
  const minHeight = Math.max(MIN_CROP_SIZE, MIN_CROP_SIZE / g);
  const spaceY = north ? anchorY : 1 - anchorY;
  const spaceX = west ? anchorX : 1 - anchorX;
  const maxHeight = Math.min(spaceY, spaceX / g);
  if (minHeight > maxHeight) return start;
  const widthLeads = Math.abs(candidateWidth - start.width) > Math.abs(candidateHeight - start.height) * g;
  const height = clamp(widthLeads ? candidateWidth / g : candidateHeight, minHeight, maxHeight);
  const width = height * g;
  return {
    x: west ? anchorX - width : anchorX,
    y: north ? anchorY - height : anchorY,
    width,
    height,
  };
}

// Raster work (needs a canvas).

function createCanvas(width: number, height: number) {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  const context = canvas.getContext('2d');
  if (!context) throw new Error(RASTER_TEXTS.noCanvas);
  return { canvas, context };
}

export function canvasToPngBlob(canvas: HTMLCanvasElement): Promise<EncodedPicture> {
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) return reject(new Error(RASTER_TEXTS.encodeFailed));
      resolve({ blob, width: canvas.width, height: canvas.height, mimeType: 'image/png' });
    }, 'image/png');
  });
}

function loadPicture(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.decoding = 'async';
    picture.onload = () => resolve(picture);
    picture.onerror = () => reject(new Error(RASTER_TEXTS.unreadable));
    picture.src = address;
  });
}

function sourceSize(source: HTMLImageElement | HTMLCanvasElement) {
  if (source instanceof HTMLCanvasElement)
    return { width: Math.max(1, source.width), height: Math.max(1, source.height) };
  return {
    width: Math.max(1, source.naturalWidth || source.width),
    height: Math.max(1, source.naturalHeight || source.height),
  };
}

export async function transformImageRaster(source: RasterSource, operation: RasterOperation): Promise<EncodedPicture> {
  const picture = typeof source === 'string' ? await loadPicture(source) : source;
  const { width, height } = sourceSize(picture);
  if (operation.type === 'crop') {
    const area = cropPixelRect(operation.rect, width, height);
    const { canvas, context } = createCanvas(area.width, area.height);
    context.drawImage(picture, area.left, area.top, area.width, area.height, 0, 0, area.width, area.height);
    return canvasToPngBlob(canvas);
  }
  if (operation.type === 'rotate') {
    const { canvas, context } = createCanvas(height, width);
    context.translate(canvas.width / 2, canvas.height / 2);
    context.rotate((operation.degrees * Math.PI) / 180);
    context.drawImage(picture, -width / 2, -height / 2, width, height);
    return canvasToPngBlob(canvas);
  }
  const { canvas, context } = createCanvas(width, height);
  if (operation.axis === 'horizontal') {
    context.translate(width, 0);
    context.scale(-1, 1);
  } else {
    context.translate(0, height);
    context.scale(1, -1);
  }
  context.drawImage(picture, 0, 0, width, height);
  return canvasToPngBlob(canvas);
}
