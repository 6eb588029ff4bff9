// The canvas toolbar's zoom controls: buttons step by 0.2, the slider runs 10 to 500 (percent).
import { MAX_INTERACTIVE_ZOOM, MIN_INTERACTIVE_ZOOM } from '../../canvas/geometry';

export const ZOOM_BUTTON_STEP = 0.2;
export const ZOOM_SLIDER_MIN = 10;
export const ZOOM_SLIDER_MAX = 500;

const clampZoom = (zoom: number) =>
  Math.min(MAX_INTERACTIVE_ZOOM, Math.max(MIN_INTERACTIVE_ZOOM, Number.isFinite(zoom) ? zoom : 1));

const current = (zoom: number) => (Number.isFinite(zoom) ? zoom : 1);

export const zoomOutStep = (zoom: number) => clampZoom(current(zoom) - ZOOM_BUTTON_STEP);
export const zoomInStep = (zoom: number) => clampZoom(current(zoom) + ZOOM_BUTTON_STEP);
export const zoomFromSlider = (value: number) => clampZoom(value / 100);

/** How far the slider's track is filled, 0 to 1. */
export function zoomSliderFill(zoom: number): number {
  const fill = (zoom * 100 - ZOOM_SLIDER_MIN) / (ZOOM_SLIDER_MAX - ZOOM_SLIDER_MIN);
  return Number.isFinite(fill) ? Math.min(1, Math.max(0, fill)) : 0;
}

export const zoomPercentText = (zoom: number) => `${Math.round((Number.isFinite(zoom) ? zoom : 1) * 100)}%`;
