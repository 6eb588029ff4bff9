// Headers of every cloud call: the bearer token, the caller's headers, and an operation id on
// billable submissions.
import { randomBase36, randomUuid } from '../ids';
import { now } from '../clock';
import { getCloudToken } from '../cloudToken';
import { isBillableCloudPath } from './billing';

export const REQUEST_ID_HEADER = 'X-Zelk-Request-Id';

/** "zelk-" and a UUID; without a UUID source, "zelk-", the time in base 36, "-" and 10 random characters. */
export function createOperationId(): string {
  const uuid = randomUuid();
  return uuid ? `zelk-${uuid}` : `zelk-${now().toString(36)}-${randomBase36(10)}`;
}

export function hasCloudToken(): boolean {
  return getCloudToken() !== '';
}

export function buildCloudAuthHeaders(): Record<string, string> {
  const token = getCloudToken();
  return token ? { Authorization: `Bearer ${token}` } : {};
}

export interface CloudRequestOptions extends RequestInit {
  method?: string;
}

/** Built anew for every attempt, so an attempt without a caller-given id carries a fresh one. */
export function buildCloudRequestHeaders(path: string, options: CloudRequestOptions = {}): Headers {
  const headers = new Headers(buildCloudAuthHeaders());
  // Headers compares names without regard to case, so the caller's names override ours in any spelling.
  new Headers(options.headers).forEach((value, name) => headers.set(name, value));
  const method = (options.method ?? 'GET').toUpperCase();
  if (method !== 'GET' && isBillableCloudPath(path) && !headers.has(REQUEST_ID_HEADER)) {
    headers.set(REQUEST_ID_HEADER, createOperationId());
  }
  return headers;
}
