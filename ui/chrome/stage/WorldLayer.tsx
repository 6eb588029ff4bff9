// The layer that pans and zooms with the view: one transform for everything in world units. The
// inverse zoom is a CSS variable so handles can stay the same screen size without a redraw.
// While the view moves, and below a zoom where names cannot be read, one attribute on the layer
// gives the cards their plain look (stage.css); no card renders for it.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { StagePoint } from '../../canvas/geometry';
import { clock, DELAYS } from '../../foundation/clock';
import { DATA_ATTRIBUTES, TEST_IDS } from '../../foundation/testIds';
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

/** Below this zoom a card's name row is too small to read: cards keep their plain look at rest. */
export const PLAIN_LOOK_BELOW_ZOOM = 0.3;

/** Sets the plain-look attribute while the view moves (until it rests) and below the legible zoom. */
function usePlainLook(x: number, y: number, scale: number) {
  const layerRef = useRef<HTMLDivElement>(null);
  const moving = useRef(false);
  const rest = useRef<unknown>(null);
  const last = useRef<{ x: number; y: number; scale: number } | null>(null);
  const belowLegible = useRef(false);
  useLayoutEffect(() => {
    belowLegible.current = scale < PLAIN_LOOK_BELOW_ZOOM;
    const sync = () => {
      const layer = layerRef.current;
      if (!layer) return;
      const look = moving.current ? 'moving' : belowLegible.current ? 'far' : null;
      // an attribute written again, even unchanged, restyles every card below it
      if (layer.getAttribute(DATA_ATTRIBUTES.cardLook) === look) return;
      if (look) layer.setAttribute(DATA_ATTRIBUTES.cardLook, look);
      else layer.removeAttribute(DATA_ATTRIBUTES.cardLook);
    };
    const previous = last.current;
    last.current = { x, y, scale };
    if (previous && (previous.x !== x || previous.y !== y || previous.scale !== scale)) {
      moving.current = true;
      if (rest.current !== null) clock().clearTimeout(rest.current);
      rest.current = clock().setTimeout(() => {
        rest.current = null;
        moving.current = false;
        sync();
      }, DELAYS.viewGestureRest);
    }
    sync();
  }, [x, y, scale]);
  useEffect(
    () => () => {
      if (rest.current !== null) clock().clearTimeout(rest.current);
    },
    [],
  );
  return layerRef;
}

export function WorldLayer({ pan, zoom, isLight, svg, children }: WorldLayerProps) {
  const x = Number.isFinite(pan.x) ? pan.x : 0;
  const y = Number.isFinite(pan.y) ? pan.y : 0;
  const scale = Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
  const restingScale = useRestingValue(scale, INVERSE_ZOOM_REST_MS);
  const layerRef = usePlainLook(x, y, scale);
  const style = {
    transform: `translate(${x}px, ${y}px) scale(${scale})`,
    transformOrigin: '0 0',
    [INVERSE_ZOOM_VARIABLE]: String(1 / restingScale),
  } as CSSProperties;
  return (
    <div
      ref={layerRef}
      data-testid={TEST_IDS.canvasWorldLayer}
      className={`pointer-events-none absolute top-0 left-0 h-full w-full ${isLight ? 'text-neutral-700' : 'text-neutral-300'}`}
      style={style}
    >
      <svg className="pointer-events-none absolute top-0 left-0 h-full w-full overflow-visible">{svg}</svg>
      <div className="pointer-events-auto">{children}</div>
    </div>
  );
}
