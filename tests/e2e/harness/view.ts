import { waitFor } from './processes';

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

/**
 * The view the root holds (queued or shown) when it is not `view`, else null. Runs in the page. A
 * project put in place after the ask can bring its own view, and a view applied before the stage
 * reports a new size is drawn for the old one; the ask is then made again.
 */
export function heldView(view: CanvasView): string | null {
  const held = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read().viewport;
  const same =
    Math.abs(held.zoom - view.zoom) < 1e-3 &&
    Math.abs(held.centerX - view.centerX) < 0.5 &&
    Math.abs(held.centerY - view.centerY) < 0.5;
  return same ? null : JSON.stringify(held);
}

/** What a harness can do in its page to show a view: ask for it, and read whether it is drawn or held. */
export interface ViewPage {
  ask(view: CanvasView): Promise<void>;
  isDrawn(view: CanvasView): Promise<boolean>;
  held(view: CanvasView): Promise<string | null>;
}

/**
 * Asks for the view and waits until it is drawn, asking again only while the root holds another
 * one (an ask still waiting for its frame is never reset). A wait that runs out says what was held.
 */
export async function showViewUntilDrawn(page: ViewPage, view: CanvasView, timeoutMs?: number): Promise<void> {
  await page.ask(view);
  let held: string | null = null;
  await waitFor(
    async () => {
      if (await page.isDrawn(view)) return true;
      held = await page.held(view);
      if (held) await page.ask(view);
      return undefined;
    },
    `the view ${JSON.stringify(view)} to be drawn`,
    timeoutMs,
  ).catch((error: unknown) => {
    throw new Error(
      `${error instanceof Error ? error.message : String(error)}; the root held ${held ?? 'the asked view, not yet drawn'}`,
      { cause: error },
    );
  });
}
