// Clicks that wait for their target to settle: a click computed on a moving element lands beside it.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';

/**
 * Waits until the box a page script reads (as "left,top,width,height", or null while absent) is the
 * same on two reads 100 ms apart.
 */
export async function waitUntilAtRest(
  app: DesktopApp,
  boxScript: string,
  args: unknown[],
  what: string,
): Promise<void> {
  const boxOf = () => app.driver.execute<string | null>(boxScript, args);
  let last = await boxOf();
  await waitFor(async () => {
    await new Promise((resolve) => setTimeout(resolve, 100));
    const box = await boxOf();
    const steady = box !== null && box === last;
    last = box;
    return steady ? true : undefined;
  }, what);
}

/** Clicks the element once it has stopped moving: a sliding panel, an opening row or a view still being placed moves it. */
export async function clickWhenSteady(app: DesktopApp, selector: string): Promise<void> {
  await waitUntilAtRest(
    app,
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return [r.left, r.top, r.width, r.height].join(',');`,
    [selector],
    `${selector} to stop moving`,
  );
  await app.driver.click(selector);
}
