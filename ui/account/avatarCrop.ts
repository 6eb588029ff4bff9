// The geometry of the round avatar editor: the picture always covers the 300 px circle.

export const AVATAR_CROP = {
  circle: 300,
  output: 512,
  minZoom: 1,
  maxZoom: 3,
  zoomStep: 0.01,
  jpegQuality: 0.92,
} as const;

export interface Size {
  width: number;
  height: number;
}

export interface Offset {
  x: number;
  y: number;
}

/** The scale at which the picture just covers the circle. */
export const coverScale = ({ width, height }: Size) =>
  Math.max(AVATAR_CROP.circle / width, AVATAR_CROP.circle / height);

export const clampZoom = (zoom: number) =>
  Math.min(AVATAR_CROP.maxZoom, Math.max(AVATAR_CROP.minZoom, Number.isFinite(zoom) ? zoom : AVATAR_CROP.minZoom));

export function shownSize(natural: Size, zoom: number): Size & { scale: number } {
  const scale = coverScale(natural) * zoom;
  return { width: natural.width * scale, height: natural.height * scale, scale };
}

const clampAxis = (value: number, shown: number) => {
  const limit = Math.max(0, (shown - AVATAR_CROP.circle) / 2);
  const clamped = Math.min(limit, Math.max(-limit, value));
  return clamped === 0 ? 0 : clamped;
};

export const clampOffset = (offset: Offset, shown: Size): Offset => ({
  x: clampAxis(offset.x, shown.width),
  y: clampAxis(offset.y, shown.height),
});

/** Where the picture's top left corner sits inside the circle. */
export const picturePosition = (offset: Offset, shown: Size) => ({
  left: (AVATAR_CROP.circle - shown.width) / 2 + offset.x,
  top: (AVATAR_CROP.circle - shown.height) / 2 + offset.y,
});

/** The square of the source picture that the circle shows, in natural pixels. */
export function sourceSquare(natural: Size, zoom: number, offset: Offset) {
  const shown = shownSize(natural, zoom);
  const { left, top } = picturePosition(offset, shown);
  return {
    x: Math.max(0, -left / shown.scale),
    y: Math.max(0, -top / shown.scale),
    side: Math.min(AVATAR_CROP.circle / shown.scale, natural.width, natural.height),
  };
}
