// A fetch stand-in for the generation client tests: answers by "METHOD /path?query", records each
// request, and rejects with the signal's reason on abort as the page's fetch does.
import { vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';

export const CLOUD_BASE = 'https://cloud.test';
export const RELAY_BASE = 'https://relay.test/v1';

export type Handler = (request: Request) => Response | Promise<Response>;

export const json = (status: number, body: unknown, headers: Record<string, string> = {}) =>
  new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json', ...headers },
  });

/** Never answers: the request waits for its abort timer. */
export const hang: Handler = () => new Promise<Response>(() => undefined);

export const networkFailure: Handler = () => {
  throw new TypeError('Failed to fetch');
};

export interface FakeFetch {
  /** Handlers of one route answer in turn, the last one repeating. */
  on(route: string, ...handlers: Handler[]): void;
  requests: Request[];
  routes(): string[];
}

export function installFakeFetch(): FakeFetch {
  vi.stubEnv('VITE_ZELK_CLOUD_BASE_URL', CLOUD_BASE);
  const table = new Map<string, Handler[]>();
  const requests: Request[] = [];
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = new Request(input, init);
    requests.push(request.clone());
    const url = new URL(request.url);
    const queue = table.get(`${request.method} ${url.pathname}${url.search}`);
    if (!queue) return json(404, { error: 'not_found' });
    const handler = queue.length > 1 ? queue.shift()! : queue[0];
    const signal = init?.signal;
    if (!signal) return handler(request);
    if (signal.aborted) throw signal.reason;
    return Promise.race([
      handler(request),
      new Promise<never>((_, reject) => signal.addEventListener('abort', () => reject(signal.reason))),
    ]);
  });
  return {
    on: (route, ...handlers) => void table.set(route, handlers),
    requests,
    routes: () => requests.map((r) => `${r.method} ${new URL(r.url).pathname}${new URL(r.url).search}`),
  };
}

export type ManualClock = ReturnType<typeof createManualClock>;

export function installManualClock(): ManualClock {
  const clock = createManualClock(1_000_000);
  setClock(clock);
  return clock;
}

export function restoreFakes(): void {
  setClock(null);
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
}

// One turn of the event loop without the 1 ms floor of a timer: promise chains of the fake fetch and
// its response bodies settle within a few of these.
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

/**
 * Runs the manual clock until the promise settles; its outcome is returned, never thrown. Time
 * jumps straight to the next pending timer, so a 900 s deadline costs one turn per timer, not one
 * per second; with no timer pending it moves `stepMs`.
 */
export async function runClock<T>(
  clock: ManualClock,
  promise: Promise<T>,
  stepMs = 1_000,
  limitMs = 2_000_000,
): Promise<{ value?: T; error?: unknown }> {
  let settled: { value?: T; error?: unknown } | undefined;
  promise.then(
    (value) => (settled = { value }),
    (error: unknown) => (settled = { error }),
  );
  const start = clock.now();
  for (let turns = 0; turns < 100_000 && clock.now() - start <= limitMs; turns++) {
    for (let i = 0; i < 5; i++) await flush();
    if (settled) return settled;
    const next = clock.nextDue();
    clock.advance(next === undefined ? stepMs : Math.max(0, next - clock.now()));
  }
  throw new Error('the call did not settle');
}
