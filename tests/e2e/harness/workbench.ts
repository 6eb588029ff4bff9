// The media workbench in the desktop host: opening it on a card and pressing its buttons.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';
import { steadyPoint } from './steady';
import { showView } from './workspace';
import { xinputFor } from './xinput';

export const WORKBENCH = '//div[@data-media-workbench-root="true"]';

/** A card's spot to press, or, while another card's bar covers it, an empty spot of the canvas. */
type CardSpot = { x: number; y: number; covered?: false } | { x: number; y: number; covered: true };

/**
 * Double-clicks a card (away from a video's play button) through the X server until its workbench
 * is open. Where the selected card's prompt bar lies over it, a click on empty canvas first clears
 * that selection, as a user would. The X server times both presses as they happen; WebDriver sends
 * a press only once a busy page has handled the last one, which can part them past the double-click time.
 */
export async function openWorkbench(app: DesktopApp, nodeId: string, centre: { x: number; y: number }): Promise<void> {
  await showView(app, { zoom: 0.5, centerX: centre.x, centerY: centre.y });
  const spotOf = () =>
    waitFor(
      async () =>
        (await app.driver.execute<CardSpot | null>(
          `const card = document.querySelector(arguments[0]);
           if (!card) return null;
           const box = card.getBoundingClientRect();
           const x = box.left + box.width * 0.25;
           const y = box.top + box.height * 0.3;
           // until the new view is drawn the card can still stand outside the window
           if (!(x > 0 && y > 0 && x < innerWidth && y < innerHeight)) return null;
           if (card.contains(document.elementFromPoint(x, y))) return { x, y };
           const stage = document.querySelector('[data-canvas-stage]');
           if (!stage) return null;
           const area = stage.getBoundingClientRect();
           for (let fy = 0.95; fy > 0.05; fy -= 0.1) {
             for (let fx = 0.05; fx < 1; fx += 0.1) {
               const ex = area.left + area.width * fx;
               const ey = area.top + area.height * fy;
               const hit = document.elementFromPoint(ex, ey);
               if (hit && stage.contains(hit) && !hit.closest(arguments[1])) return { x: ex, y: ey, covered: true };
             }
           }
           return null;`,
          [
            `[data-testid="canvas-node"][data-node-id="${nodeId}"]`,
            '[data-testid="canvas-node"], [data-prompt-bar], button, input, textarea, [contenteditable], path, line, circle',
          ],
        )) ?? undefined,
      'the card',
    );
  const input = await xinputFor(app);
  // the new view can still be moving the card: a spot read mid-move lands on whatever comes next
  const spotAtRest = async () => {
    let spot: CardSpot | undefined;
    await steadyPoint(async () => (spot = await spotOf()), 'the card at rest');
    return spot!;
  };
  for (let attempt = 0; attempt < 3; attempt += 1) {
    let spot = await spotAtRest();
    if (spot.covered) {
      await input.click(spot);
      spot = await waitFor(async () => {
        const next = await spotOf();
        return next.covered ? undefined : next;
      }, "the card clear of the selected card's bar");
    }
    await input.doubleClick(spot);
    const opened = await waitFor(
      async () => ((await app.driver.hasXPath(WORKBENCH)) ? true : undefined),
      'the workbench',
      2_000,
    ).catch(() => false);
    if (opened) return;
  }
  throw new Error('the media workbench did not open');
}

export const clickButton = (app: DesktopApp, label: string) =>
  app.driver.clickXPath(`${WORKBENCH}//button[normalize-space()='${label}']`);

/** Waits until the workbench's video shows its current frame (its length is known by then). */
export function waitForWorkbenchVideo(
  app: DesktopApp,
  what = 'the workbench video',
  timeoutMs?: number,
): Promise<true> {
  return waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        `const video = document.querySelector('[data-testid="media-workbench-video"] video');
         return !!video && video.readyState >= 2;`,
      )) || undefined,
    what,
    timeoutMs,
  );
}
