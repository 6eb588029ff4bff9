// Small request helpers the media clients share: a relay call that reads its JSON answer, and the
// headers of a cloud JSON submit.
import { REQUEST_ID_HEADER } from '../../foundation/cloud';
import { describeHttpError } from './errors';
import { readJsonLoosely, relayFetch } from './relayFetch';

/** One relay call; a failure status becomes the relay's error text under `label`. */
export async function relayJsonRequest(url: string, init: RequestInit, label: string): Promise<unknown> {
  const response = await relayFetch(url, init);
  if (!response.ok) throw await describeHttpError(response, label);
  return readJsonLoosely(response);
}

/** A JSON body, the operation id when there is one, and any extra headers. */
export function cloudJsonHeaders(operationId?: string, extra: Record<string, string> = {}): Record<string, string> {
  return {
    'Content-Type': 'application/json',
    ...(operationId ? { [REQUEST_ID_HEADER]: operationId } : {}),
    ...extra,
  };
}
