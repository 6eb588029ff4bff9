// Clicks that wait for their target to settle: a click computed on a moving element lands beside it.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';

/** Clicks the element once it has stopped moving: a sliding panel, an opening row or a view still being placed moves it. */
export async function clickWhenSteady(app: DesktopApp, selector: string): Promise<void> {
  const boxOf = () =>
    app.driver.execute<string | null>(
      `const el = document.querySelector(arguments[0]);
       if (!el) return null;
       const r = el.getBoundingClientRect();
       return [r.left, r.top, r.width, r.height].join(',');`,
      [selector],
    );
  let last = await boxOf();
  await waitFor(async () => {
    await new Promise((resolve) => setTimeout(resolve, 100));
    const box = await boxOf();
    const steady = box !== null && box === last;
    last = box;
    return steady ? true : undefined;
  }, `${selector} to stop moving`);
  await app.driver.click(selector);
}
