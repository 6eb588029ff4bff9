// The layer that pans and zooms with the view: one transform for everything in world units. The
// inverse zoom is a CSS variable so handles can stay the same screen size without a redraw.
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import type { StagePoint } from '../../canvas/geometry';
import { TEST_IDS } from '../../foundation/testIds';
import { INVERSE_ZOOM_VARIABLE } from '../../node-card/inverseZoom';

export interface WorldLayerProps {
  pan: StagePoint;
  zoom: number;
  isLight: boolean;
  /** Drawn into the layer's SVG: edges and connection curves. */
  svg: ReactNode;
  children: ReactNode;
}

export { INVERSE_ZOOM_VARIABLE };

/**
 * How long the zoom must rest before the screen-sized parts follow it. Every card inherits the
 * variable, so each change restyles the whole canvas; during a zoom gesture those parts scale with
 * the world and catch up once, when it ends.
 */
export const INVERSE_ZOOM_REST_MS = 250;

function useRestingValue(value: number, restMs: number): number {
  const [resting, setResting] = useState(value);
  useEffect(() => {
    if (value === resting) return undefined;
    const timer = setTimeout(() => setResting(value), restMs);
    return () => clearTimeout(timer);
  }, [value, resting, restMs]);
  return resting;
}

export function WorldLayer({ pan, zoom, isLight, svg, children }: WorldLayerProps) {
  const x = Number.isFinite(pan.x) ? pan.x : 0;
  const y = Number.isFinite(pan.y) ? pan.y : 0;
  const scale = Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
  const restingScale = useRestingValue(scale, INVERSE_ZOOM_REST_MS);
  const style = {
    transform: `translate(${x}px, ${y}px) scale(${scale})`,
    transformOrigin: '0 0',
    [INVERSE_ZOOM_VARIABLE]: String(1 / restingScale),
  } as CSSProperties;
  return (
    <div
      data-testid={TEST_IDS.canvasWorldLayer}
      className={`pointer-events-none absolute top-0 left-0 h-full w-full ${isLight ? 'text-neutral-700' : 'text-neutral-300'}`}
      style={style}
    >
      <svg className="pointer-events-none absolute top-0 left-0 h-full w-full overflow-visible">{svg}</svg>
      <div className="pointer-events-auto">{children}</div>
    </div>
  );
}
