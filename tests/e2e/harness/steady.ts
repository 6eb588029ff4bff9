// Clicks that wait for their target to settle: a click computed on a moving element lands beside it.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';
import type { Button, XInput } from './xinput';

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

export interface Point {
  x: number;
  y: number;
}

// The middle of the part of an element (CSS, or XPath when it starts with "/") that takes the
// pointer, brought into view as a wheel over its list would; null while it is absent or covered.
const hitPointScript = `
  const [target] = arguments;
  const el = target.startsWith('/')
    ? document.evaluate(target, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue
    : document.querySelector(target);
  if (!el) return null;
  el.scrollIntoView({ block: 'nearest' });
  const r = el.getBoundingClientRect();
  const hits = [];
  for (let i = 1; i < 8; i += 1)
    for (let j = 1; j < 8; j += 1) {
      const point = { x: r.left + (r.width * i) / 8, y: r.top + (r.height * j) / 8 };
      const hit = document.elementFromPoint(point.x, point.y);
      if (hit && el.contains(hit)) hits.push(point);
    }
  if (hits.length === 0) return null;
  const ys = hits.map((p) => p.y).sort((a, b) => a - b);
  const y = ys[Math.floor(ys.length / 2)];
  const row = hits.filter((p) => p.y === y).map((p) => p.x).sort((a, b) => a - b);
  return { x: row[Math.floor(row.length / 2)], y };`;

export function hitPointOf(app: DesktopApp, target: string): Promise<Point | null> {
  return app.driver.execute<Point | null>(hitPointScript, [target]);
}

/** The point `find` answers once it is the same on three reads 100 ms apart. */
export async function steadyPoint(find: () => Promise<Point | null>, what: string, timeoutMs = 30_000): Promise<Point> {
  const seen: (Point | null)[] = [];
  return waitFor(
    async () => {
      seen.push(await find());
      const [a, b, c] = seen.slice(-3);
      const steady = !!a && !!b && !!c && a.x === c.x && a.y === c.y && b.x === c.x && b.y === c.y;
      if (!steady) await new Promise((resolve) => setTimeout(resolve, 100));
      return steady ? c : undefined;
    },
    what,
    timeoutMs,
  );
}

/** The element's hit point once it is at rest and uncovered. */
export function steadyHitPoint(
  app: DesktopApp,
  target: string,
  what = `${target} at rest and uncovered`,
): Promise<Point> {
  return steadyPoint(() => hitPointOf(app, target), what);
}

/** Clicks an element through the X server once it is at rest and nothing covers it. */
export async function clickByHand(app: DesktopApp, input: XInput, target: string, button?: Button): Promise<void> {
  await input.click(await steadyHitPoint(app, target), button);
}
