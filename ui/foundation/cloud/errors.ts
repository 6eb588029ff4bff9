// The one error type of failed cloud calls, and the reader that turns a failed answer into it.

export interface CloudApiErrorInit {
  message: string;
  status: number;
  code?: string;
  retryAfterMs?: number;
  payload?: unknown;
}

export class CloudApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly retryAfterMs?: number;
  readonly payload?: unknown;

  constructor(init: CloudApiErrorInit) {
    super(init.message);
    this.name = 'CloudApiError';
    this.status = init.status;
    this.code = init.code || 'cloud_api_error';
    if (init.retryAfterMs !== undefined) this.retryAfterMs = init.retryAfterMs;
    if (init.payload !== undefined) this.payload = init.payload;
  }
}

export function isCloudApiError(value: unknown): value is CloudApiError {
  return value instanceof CloudApiError;
}

export const CLOUD_ERROR_CODES = {
  generic: 'cloud_api_error',
  insufficientStars: 'insufficient_star_balance',
  unauthorized: 'unauthorized',
  requestUnauthorized: 'request_unauthorized',
  sessionValidationUnavailable: 'session_validation_unavailable',
} as const;

export const CLOUD_ERROR_TEXTS = {
  insufficientStars: '失败：星辰点不足，请联系管理员补充点数，到账后刷新重试。',
  unauthorized: '登录已失效，请重新登录后继续。此次任务未提交到模型，也不会扣点。',
  requestUnauthorized: '暂时未获授权，请重试。账号登录仍然有效，此次任务未提交，也不会扣点。',
  sessionValidationUnavailable: '暂时无法确认登录状态，请检查网络后重试。账号不会被退出，此次任务未提交，也不会扣点。',
} as const;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

function headerNumber(response: Response): number | undefined {
  const text = response.headers.get('x-zelk-retry-after-ms')?.trim();
  if (!text) return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

interface ParsedError {
  detail: string;
  code: string;
  retryAfterMs?: number;
  pointsBalance?: number;
  payload?: unknown;
}

function parseErrorBody(text: string, response: Response): ParsedError {
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return { detail: text, code: '' };
  }
  const record = isRecord(body) ? body : {};
  const error = record.error;
  const detail = (isRecord(error) ? textOf(error.message) : '') || textOf(record.message) || textOf(error);
  const code =
    typeof error === 'string' ? error : (isRecord(error) ? textOf(error.code) : '') || textOf(record.errorCode);
  return {
    detail,
    code,
    retryAfterMs: isNumber(record.retryAfterMs) ? record.retryAfterMs : headerNumber(response),
    pointsBalance: isNumber(record.pointsBalance) ? record.pointsBalance : undefined,
    payload: body,
  };
}

/** Reads the failed answer's body once and builds its CloudApiError. */
export async function readCloudError(response: Response, label: string): Promise<CloudApiError> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    // an unreadable body leaves only the status to go on
  }
  const parsed = parseErrorBody(text, response);
  const common = { status: response.status, retryAfterMs: parsed.retryAfterMs, payload: parsed.payload };
  if (response.status === 402) {
    const balance = parsed.pointsBalance === undefined ? '' : ` 当前剩余 ${parsed.pointsBalance} 点。`;
    return new CloudApiError({
      ...common,
      message: `${label}${CLOUD_ERROR_TEXTS.insufficientStars}${balance}`,
      code: parsed.code || CLOUD_ERROR_CODES.insufficientStars,
    });
  }
  if (response.status === 401) {
    return new CloudApiError({
      ...common,
      message: CLOUD_ERROR_TEXTS.unauthorized,
      code: parsed.code || CLOUD_ERROR_CODES.unauthorized,
    });
  }
  const detail = parsed.detail ? ` ${parsed.detail}` : '';
  return new CloudApiError({
    ...common,
    message: `${label}失败：${response.status} ${response.statusText}.${detail}`,
    code: parsed.code,
  });
}
