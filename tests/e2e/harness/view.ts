// The view a test asks for is queued and drawn a frame or more later (on a busy machine, after
// several reads): a point measured before then lands where the card was under the last view.

export interface CanvasView {
  zoom: number;
  centerX: number;
  centerY: number;
}

/** True once the world layer's transform puts `view` at the stage's centre. Runs in the page. */
export function viewIsDrawn(view: CanvasView): boolean {
  const stage = document.querySelector('[data-testid="canvas-stage"]');
  const layer = document.querySelector('[data-testid="canvas-world-layer"]');
  if (!stage || !layer) return false;
  const drawn = new DOMMatrix(getComputedStyle(layer).transform);
  const { width, height } = stage.getBoundingClientRect();
  return (
    Math.abs(drawn.a - view.zoom) < 1e-3 &&
    Math.abs(drawn.e - (width / 2 - view.centerX * view.zoom)) < 0.5 &&
    Math.abs(drawn.f - (height / 2 - view.centerY * view.zoom)) < 0.5
  );
}
