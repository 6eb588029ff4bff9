// The stage's dot grid: one radial-gradient tile that scales and moves with the view.
import type { StagePoint } from '../../canvas/geometry';

export const STAGE_BACKGROUND = { dark: '#0a0a0a', light: '#f5f5f4' } as const;

export interface DotGridOptions {
  isLight: boolean;
  pan: StagePoint;
  zoom: number;
  dotOpacity: number;
  dotSize: number;
  dotSpacing: number;
}

const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

export function dotGridStyle({ isLight, pan, zoom, dotOpacity, dotSize, dotSpacing }: DotGridOptions) {
  const background = isLight ? STAGE_BACKGROUND.light : STAGE_BACKGROUND.dark;
  const dot = isLight ? '0,0,0' : '255,255,255';
  const tile = Math.max(finiteOr(dotSpacing * zoom, 0), 0.5);
  return {
    backgroundColor: background,
    backgroundImage: `radial-gradient(circle, rgba(${dot},${finiteOr(dotOpacity, 0)}) ${finiteOr(dotSize, 0)}px, ${background} ${finiteOr(dotSize, 0)}px)`,
    backgroundSize: `${tile}px ${tile}px`,
    backgroundPosition: `${finiteOr(pan.x, 0)}px ${finiteOr(pan.y, 0)}px`,
  };
}
