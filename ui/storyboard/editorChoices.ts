import type { CanvasSize } from '../canvas/records/storyboard';
// The fixed choices of the editor's top bar: canvas sizes by ratio and the colour palette.

export interface CanvasSizePreset extends CanvasSize {
  ratio: string;
  label: string;
}

const sizePreset = (ratio: string, w: number, h: number): CanvasSizePreset => ({ ratio, label: `${w} x ${h}`, w, h });

export const CANVAS_SIZE_PRESETS: readonly CanvasSizePreset[] = [
  sizePreset('16:9', 1920, 1080),
  sizePreset('2.39:1', 2048, 858),
  sizePreset('1:1', 1080, 1080),
  sizePreset('9:16', 1080, 1920),
  sizePreset('4:3', 1440, 1080),
  sizePreset('3:4', 1080, 1440),
  sizePreset('3:2', 1620, 1080),
  sizePreset('2:3', 1080, 1620),
];

/** The ratio shown for a size: its preset's, else 16:9. */
export function canvasRatioLabel(size: CanvasSize): string {
  return CANVAS_SIZE_PRESETS.find((preset) => preset.w === size.w && preset.h === size.h)?.ratio ?? '16:9';
}

/** Six rows of nineteen, light to dark. */
export const COLOR_PALETTE: readonly (readonly string[])[] = [
  '#f99a96 #f07fa9 #c782cf #b29adb #9ba7dc #8dc9ea #73c8e7 #78d4dc #79c8bb #a5d4a1 #c7dda7 #eef39a #fff29a #ffd97a #ffc47d #ffa58d #b9a79c #b0c0c5 #ffffff',
  '#f2615b #ef3f7a #ad4fbd #7f5abf #6375c7 #47a9e9 #2eb0df #31b9ca #3aaea2 #62b86b #9bc96b #d5e449 #ffec3d #ffc432 #ffa22b #ff7047 #9e7869 #78909b #b5b5b5',
  '#f73d36 #ed1164 #9c27b0 #673ab7 #3f51b5 #2598db #0aa7d8 #17b5c6 #0d9a8d #4caf50 #8bc34a #cddc39 #ffeb13 #ffc107 #ff9800 #ff5722 #795548 #607d8b #9e9e9e',
  '#c8272d #c2185b #7b1fa2 #512da8 #394b96 #2385b4 #0795ac #0c8177 #076352 #388e3c #689f38 #afb42b #c8b51f #a66f05 #c46b00 #d73619 #573b32 #455a64 #666666',
  '#8f1c33 #880e4f #4a135f #2d256f #243e69 #176170 #08666d #07584c #003f2f #1b4d21 #3f5f22 #585f19 #5d4c0f #5f3a0d #783100 #7a161a #382422 #263238 #333333',
  '#3d0715 #3f0625 #16051f #0a0b25 #0d2030 #062f33 #033333 #022d28 #001d14 #0f1f0d #1f240b #2d2508 #352507 #3f2608 #4a1b00 #3f0508 #1d1715 #111111 #000000',
].map((row) => row.split(' '));

export type Guides = { grid: boolean; center: boolean; thirds: boolean };
export const NO_GUIDES: Guides = { grid: false, center: false, thirds: false };
/** Grid lines every this many canvas pixels. */
export const GUIDE_GRID_STEP = 120;
