// A fetch stand-in for unit tests: answers by "METHOD /path" and records every request.
import { vi } from 'vitest';

export const TEST_CLOUD_BASE = 'https://cloud.test';

export type FakeHandler = (request: Request) => Response | Promise<Response>;

export function jsonAnswer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'content-type': 'application/json', ...headers },
  });
}

export interface FakeCloudFetch {
  /** Later handlers of the same route replace earlier ones; a list is answered in turn, the last one repeating. */
  on(route: string, ...handlers: FakeHandler[]): void;
  requests: Request[];
  paths(): string[];
  restore(): void;
}

export function installFakeCloudFetch(): FakeCloudFetch {
  vi.stubEnv('VITE_ZELK_CLOUD_BASE_URL', TEST_CLOUD_BASE);
  const routes = new Map<string, FakeHandler[]>();
  const requests: Request[] = [];
  const fetchStub = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = new Request(input, init);
    requests.push(request.clone());
    const url = new URL(request.url);
    const queue = routes.get(`${request.method} ${url.pathname}`);
    if (!queue) return jsonAnswer(404, { error: 'not_found', message: `no fake route ${url.pathname}` });
    const handler = queue.length > 1 ? queue.shift()! : queue[0];
    return handler(request);
  });
  vi.stubGlobal('fetch', fetchStub);
  return {
    on: (route, ...handlers) => void routes.set(route, handlers),
    requests,
    paths: () => requests.map((request) => `${request.method} ${new URL(request.url).pathname}`),
    restore: () => {
      vi.unstubAllGlobals();
      vi.unstubAllEnvs();
    },
  };
}

/** Records window events by name, in firing order. */
export function recordWindowEvents(names: readonly string[]): { fired: string[]; details: unknown[]; stop(): void } {
  const fired: string[] = [];
  const details: unknown[] = [];
  const listeners = names.map((name) => {
    const listener = (event: Event) => {
      fired.push(name);
      details.push((event as CustomEvent).detail);
    };
    window.addEventListener(name, listener);
    return () => window.removeEventListener(name, listener);
  });
  return { fired, details, stop: () => listeners.forEach((remove) => remove()) };
}
