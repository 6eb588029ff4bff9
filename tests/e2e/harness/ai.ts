// Calls the generation clients through the handles the page installs under automation only, in
// either engine, and reads the stand-in's recorded requests and charges.
import type { Page } from 'playwright-core';
import type { DesktopApp } from './desktop';
import type { LocalCloud } from './localcloud';

/** The end of a client call in the page: its value, or the error's name and text. */
export type Settled<T = unknown> = { ok: true; value: T } | { ok: false; name: string; message: string };

// Runs inside the page. `path` is "ai.<module>.<function>" or "media.<module>.<function>"; an
// argument `{ $bytes: base64, type }` becomes a Blob, so binary input travels as text.
const surfaceCall = `async function surfaceCall(path, args) {
  const roots = { ai: '__ZELK_AI_AUTOMATION__', media: '__ZELK_MEDIA_AUTOMATION__' };
  const [root, ...names] = path.split('.');
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let i = 0; i < 400 && !window[roots[root]]; i += 1) await wait(25);
  let owner = window[roots[root]];
  if (!owner) throw new Error('no automation handle ' + root + ' in this page');
  const fnName = names.pop();
  for (const name of names) owner = owner[name];
  const decoded = args.map((arg) =>
    arg && typeof arg === 'object' && typeof arg.$bytes === 'string'
      ? new Blob([Uint8Array.from(atob(arg.$bytes), (c) => c.charCodeAt(0))], { type: arg.type })
      : arg,
  );
  return owner[fnName](...decoded);
}`;

const settle = `.then((value) => ({ ok: true, value: value === undefined ? null : value }),
  (error) => ({ ok: false, name: String((error && error.name) || ''), message: String((error && error.message) || error) }))`;

export function callInDesktop<T>(app: DesktopApp, path: string, ...args: unknown[]): Promise<Settled<T>> {
  return app.driver.executeAsync<Settled<T>>(
    `const [path, args, done] = arguments; (${surfaceCall})(path, args)${settle}.then(done);`,
    [path, args],
  );
}

export function callInBrowser<T>(page: Page, path: string, ...args: unknown[]): Promise<Settled<T>> {
  return page.evaluate(`(${surfaceCall})(${JSON.stringify(path)}, ${JSON.stringify(args)})${settle}`) as Promise<
    Settled<T>
  >;
}

/** The value of a call that must succeed. */
export function valueOf<T>(settled: Settled<T>): T {
  if (!settled.ok) throw new Error(`the call failed in the page: ${settled.name}: ${settled.message}`);
  return settled.value;
}

export interface RecordedRequest {
  method: string;
  path: string;
  status: number;
  headers: Record<string, string>;
  idempotencyKey?: string;
  body?: unknown;
  fields?: Array<{ name: string; size: number; filename?: string; contentType?: string; value?: string }>;
}

export async function recordedRequests(cloud: LocalCloud, path: string): Promise<RecordedRequest[]> {
  return (
    (await cloud.call(`/__test__/requests?path=${encodeURIComponent(path)}`)).body as { items: RecordedRequest[] }
  ).items;
}

export interface Charge {
  account: string;
  requestId: string;
  type: 'consume' | 'refund';
  stars: number;
}

export async function chargesFor(cloud: LocalCloud, requestId: string): Promise<Charge[]> {
  const { items } = (await cloud.call('/__test__/charges')).body as { items: Charge[] };
  return items.filter((item) => item.requestId === requestId);
}

export interface StandInJob {
  id: string;
  kind: string;
  state: string;
  taskId: string;
  submissions: number;
  charged: number;
  refunded: number;
  result: unknown;
}

export async function jobsOf(cloud: LocalCloud): Promise<StandInJob[]> {
  return ((await cloud.call('/__test__/jobs')).body as { items: StandInJob[] }).items;
}
