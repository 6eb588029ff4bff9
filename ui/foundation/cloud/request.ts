// cloudRequest: the one wrapper of every cloud service call.
import { dispatchWindowEvent, WINDOW_EVENTS } from '../events';
import { isBillableCloudPath } from './billing';
import { CLOUD_ERROR_CODES, CLOUD_ERROR_TEXTS, CloudApiError, readCloudError } from './errors';
import { buildCloudRequestHeaders, type CloudRequestOptions } from './headers';
import { announceExpiredSession, tryDevelopmentSession, validateCloudSession } from './session';
import { cloudUrl, isDevelopmentSessionLoginEnabled } from './settings';
import { emitStarRefund } from './starEvents';

export const DEFAULT_CLOUD_LABEL = '云端请求';

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A 2xx answer with an empty body succeeds with null; any other body must be JSON. */
async function readJsonBody(response: Response): Promise<unknown> {
  const text = await response.text();
  return text.trim() === '' ? null : JSON.parse(text);
}

function discard(response: Response): void {
  response.body?.cancel().catch(() => undefined);
}

/**
 * Sends one cloud call. A refused login on a non-account path is recovered once where it can be
 * (development session, then a session check); a login that is really gone announces the expired
 * session and keeps every credential, so the user's work stays.
 */
export async function cloudRequest<T = unknown>(
  path: string,
  options: CloudRequestOptions = {},
  label: string = DEFAULT_CLOUD_LABEL,
): Promise<T> {
  const send = () => fetch(cloudUrl(path), { ...options, headers: buildCloudRequestHeaders(path, options) });
  let response = await send();
  let reauthorizedResend = false;

  if (response.status === 401 && !path.startsWith('/api/auth/')) {
    if (isDevelopmentSessionLoginEnabled() && (await tryDevelopmentSession())) {
      discard(response);
      response = await send();
    }
    if (response.status === 401) {
      const check = await validateCloudSession();
      if (check === 'valid') {
        discard(response);
        reauthorizedResend = true;
        response = await send();
      } else if (check === 'invalid') {
        announceExpiredSession();
      } else {
        discard(response);
        throw new CloudApiError({
          status: 503,
          code: CLOUD_ERROR_CODES.sessionValidationUnavailable,
          message: `${label}${CLOUD_ERROR_TEXTS.sessionValidationUnavailable}`,
        });
      }
    }
  }

  if (!response.ok) {
    if (response.status === 401 && reauthorizedResend) {
      discard(response);
      throw new CloudApiError({
        status: 401,
        code: CLOUD_ERROR_CODES.requestUnauthorized,
        message: `${label}${CLOUD_ERROR_TEXTS.requestUnauthorized}`,
      });
    }
    if (response.status === 402 && isBillableCloudPath(path)) dispatchWindowEvent(WINDOW_EVENTS.refreshStarBalance);
    throw await readCloudError(response, label);
  }

  const body = await readJsonBody(response);
  if (isRecord(body) && isRecord(body.zelkRefund)) {
    const refund = body.zelkRefund;
    emitStarRefund({ points: refund.points, balanceAfter: refund.balanceAfter });
  }
  if (isBillableCloudPath(path)) dispatchWindowEvent(WINDOW_EVENTS.refreshStarBalance);
  return body as T;
}
