// The media workbench in the desktop host: opening it on a card and pressing its buttons.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';
import { callWorkspace } from './workspace';

export const WORKBENCH = '//div[@data-media-workbench-root="true"]';

/** Double-clicks a card (away from a video's play button) with W3C pointer actions until its workbench is open. */
export async function openWorkbench(app: DesktopApp, nodeId: string, centre: { x: number; y: number }): Promise<void> {
  await callWorkspace(app, 'showViewport', { zoom: 0.5, centerX: centre.x, centerY: centre.y });
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const card = await waitFor(
      async () =>
        (await app.driver.execute<{ x: number; y: number } | null>(
          `const card = document.querySelector(arguments[0]);
           if (!card) return null;
           const box = card.getBoundingClientRect();
           const x = box.left + box.width * 0.25;
           const y = box.top + box.height * 0.3;
           // until the new view is drawn the card can still stand outside the window
           return x > 0 && y > 0 && x < innerWidth && y < innerHeight ? { x, y } : null;`,
          [`[data-testid="canvas-node"][data-node-id="${nodeId}"]`],
        )) ?? undefined,
      'the card',
    );
    await app.driver.doubleClick(card);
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
