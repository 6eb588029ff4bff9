// How the generation clients reach an own relay: the fetch, the path join, the abort timer and
// the request headers.
import { clock, DELAYS } from '../../foundation/clock';
import { isDesktopShell } from '../../shell';
import { shellFetch } from '../../shell/http';

/**
 * Inside the desktop shell a relay is reached through the host's HTTP service (relays send no CORS
 * headers, and only hosts of the HTTP scope are reachable); in a browser page through its own fetch.
 */
export function relayFetch(url: string, init: RequestInit = {}): Promise<Response> {
  return isDesktopShell() ? shellFetch(url, init) : fetch(url, init);
}

const DUPLICATE_VERSION_PREFIXES = ['/v1', '/v8', '/api/v3'];

/** A base that already ends in the path's version prefix keeps only one (case-sensitive, as relays are). */
export function joinApiPath(base: string, path: string): string {
  const root = base.trim().replace(/\/+$/, '');
  const tail = path.startsWith('/') ? path : `/${path}`;
  for (const prefix of DUPLICATE_VERSION_PREFIXES) {
    if (root.endsWith(prefix) && tail.startsWith(`${prefix}/`)) return root + tail.slice(prefix.length);
  }
  return root + tail;
}

export const TIMEOUT_ERROR_NAME = 'TimeoutError';

/** An abort signal that fires on the app's clock with a `TimeoutError` reason. */
export function timeoutSignal(ms: number = DELAYS.generationRequest): AbortSignal {
  const controller = new AbortController();
  clock().setTimeout(() => controller.abort(new DOMException('signal timed out', TIMEOUT_ERROR_NAME)), ms);
  return controller.signal;
}

export const IDEMPOTENCY_KEY_HEADER = 'Idempotency-Key';

/** The bearer key, a JSON content type when asked for, and the idempotency key when there is one. */
export function relayHeaders(
  apiKey: string,
  options: { json?: boolean; idempotencyKey?: string } = {},
): Record<string, string> {
  const headers: Record<string, string> = { Authorization: `Bearer ${apiKey}` };
  if (options.json) headers['Content-Type'] = 'application/json';
  if (options.idempotencyKey) headers[IDEMPOTENCY_KEY_HEADER] = options.idempotencyKey;
  return headers;
}

/** The answer's JSON, or undefined when the body is empty or no JSON (an HTML error page, say). */
export async function readJsonLoosely(response: Response): Promise<unknown> {
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}
