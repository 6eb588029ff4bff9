// The error texts of generation calls: failed relay answers, request failures, lost answers, and
// the classes that decide retries and fallbacks.
import { isCloudApiError } from '../../foundation/cloud';
import { MediaTaskStillProcessingError } from '../mediaTask';
import { TIMEOUT_ERROR_NAME } from './relayFetch';

export const httpStatusHints: Readonly<Record<number, string>> = {
  400: '请求格式错误，通常是模型名、参数或消息格式不符合接口要求。',
  401: 'API Key 验证未通过，请检查密钥是否正确或是否已过期。',
  403: '权限不足，可能是账号余额不足、令牌余额不足，或当前密钥无权使用该模型。',
  404: '接口地址不存在，请检查 Base URL 是否正确，尤其不要重复填写 /v1。',
  413: '请求内容太大，请减少输入文本、引用内容或附件体积。',
  429: '请求过于频繁，已触发速率限制，请稍后再试。',
  500: '服务端内部错误，通常不是本机问题，请稍后重试。',
  503: '服务暂时不可用，可能是平台维护或服务器过载，请稍后重试。',
};

export const DEFAULT_HTTP_HINT = '请求失败，请检查 API 地址、密钥、模型名和网络连接。';

export const REQUEST_ERROR_TEXTS = {
  timeout: '超时，请检查网络或稍后重试。',
  cancelled: '已取消。',
  network: '失败：网络或中转连接中断，请检查 API 地址、网络状态或稍后重试。',
  unknown: '失败，请检查网络和模型设置。',
} as const;

/** A failed relay answer; the status lets callers tell a passing overload from a refusal. */
export class RelayHttpError extends Error {
  readonly status: number;

  constructor(message: string, status: number) {
    super(message);
    this.name = 'RelayHttpError';
    this.status = status;
  }
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const textOf = (value: unknown) => (typeof value === 'string' ? value : '');

function relayErrorDetail(text: string): string {
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    return text;
  }
  const error = isRecord(body) ? body.error : undefined;
  return (isRecord(error) ? textOf(error.message) : '') || (isRecord(body) ? textOf(body.message) : '');
}

/** Reads the failed answer's body once: "<label>失败：<status> <text>。<hint>[ 接口返回：<detail>]". */
export async function describeHttpError(response: Response, label: string): Promise<RelayHttpError> {
  let text = '';
  try {
    text = await response.text();
  } catch {
    // an unreadable body leaves the status and its hint
  }
  const detail = relayErrorDetail(text);
  const hint = httpStatusHints[response.status] ?? DEFAULT_HTTP_HINT;
  const returned = detail ? ` 接口返回：${detail}` : '';
  return new RelayHttpError(
    `${label}失败：${response.status} ${response.statusText}。${hint}${returned}`,
    response.status,
  );
}

const nameOf = (error: unknown) => (isRecord(error) || error instanceof Error ? textOf(error.name) : '');
const messageOf = (error: unknown) => (isRecord(error) || error instanceof Error ? textOf(error.message) : '');

export const isTimeoutError = (error: unknown) => nameOf(error) === TIMEOUT_ERROR_NAME;
export const isAbortError = (error: unknown) => nameOf(error) === 'AbortError';

/** What the page's fetch (and the host transfer) rejects with when the network fails. */
export function isFetchTypeError(error: unknown): boolean {
  return (
    (error instanceof TypeError || nameOf(error) === 'TypeError') &&
    /failed to fetch|networkerror|load failed/i.test(messageOf(error))
  );
}

/** Any failure becomes an error whose text starts with the label; errors with their own text pass unchanged. */
export function normalizeRequestError(error: unknown, label: string): Error {
  if (isTimeoutError(error)) return new Error(`${label}${REQUEST_ERROR_TEXTS.timeout}`);
  if (isAbortError(error)) return new Error(`${label}${REQUEST_ERROR_TEXTS.cancelled}`);
  if (isFetchTypeError(error)) return new Error(`${label}${REQUEST_ERROR_TEXTS.network}`);
  if (error instanceof Error) return error;
  if (isRecord(error) && typeof error.message === 'string') return error as unknown as Error;
  return new Error(`${label}${REQUEST_ERROR_TEXTS.unknown}`);
}

/** The request may have been sent and its answer lost. */
export function isNetworkTypeFailure(error: unknown): boolean {
  if (isTimeoutError(error) || isAbortError(error) || isFetchTypeError(error)) return true;
  return /network request failed|connection closed|connection reset|socket hang up/i.test(messageOf(error));
}

/** A query that may succeed when asked again: a lost answer, or 408, 425, 429 or a server failure. */
export function isTransientQueryFailure(error: unknown): boolean {
  if (isNetworkTypeFailure(error)) return true;
  const status = isCloudApiError(error) || error instanceof RelayHttpError ? error.status : 0;
  return status === 408 || status === 425 || status === 429 || status >= 500;
}

/**
 * A submit that carried an operation id and lost its answer may be running and billed upstream:
 * the caller keeps its media task and recovers it by that id instead of submitting again.
 */
export function throwIfRequestMayHaveArrived(error: unknown, operationId: string | undefined, label: string): void {
  if (!operationId || !isNetworkTypeFailure(error)) return;
  throw new MediaTaskStillProcessingError(
    `${label}请求可能已到达服务器，已保存操作 ID：${operationId}。客户端将恢复原请求，不会重新提交或重复扣点。`,
  );
}

const SHORT_TEXT_LENGTH = 180;

export function shortErrorText(error: unknown): string {
  const text = error instanceof Error || isRecord(error) ? messageOf(error) : String(error);
  return text.replace(/\s+/g, ' ').trim().slice(0, SHORT_TEXT_LENGTH);
}

export const CAPACITY_BUSY_CODE = 'ai_capacity_busy';

export function isCapacityBusyError(error: unknown): boolean {
  return isCloudApiError(error) && error.status === 429 && error.code === CAPACITY_BUSY_CODE;
}

const INSUFFICIENT_POINTS =
  /402|insufficient_(stars|points)|payment required|星辰点不足|点数不足|余额不足|额度不足|当前剩余\s*\d+(\.\d+)?\s*点/i;
const AUTHORIZATION = /401|unauthorized|api key|密钥|验证未通过|授权/i;
const LEGAL_REFUSAL = /451|unavailable for legal reasons/i;
const ROUTE_REFUSAL = /401|403|unauthorized|forbidden|api key|密钥|验证未通过|授权/i;

export const isInsufficientPointsError = (error: unknown) => INSUFFICIENT_POINTS.test(shortErrorText(error));
export const isAuthorizationFailure = (error: unknown) => AUTHORIZATION.test(shortErrorText(error));

export interface RouteFailure {
  model: string;
  error: unknown;
}

export const ROUTE_FAILURE_TEXTS = {
  fixedLegal: '失败：所选线路因内容或区域策略拒绝了本次请求（HTTP 451）。未自动切换其他中转，本次不扣点。技术详情：',
  fixedRefused:
    '失败：所选线路当前无权执行本次请求（HTTP 401/403）。请检查该中转账号的模型权限、余额或内容策略；未自动切换其他中转，本次不扣点。技术详情：',
  fixedFailed: '失败：所选线路请求失败。未自动切换其他中转，本次不扣点。技术详情：',
  relayAuthorization:
    '失败：当前模型通道授权失败，已尝试备用通道仍不可用。请在后台检查中转 Key、余额或渠道分组。详情：',
  relayFailed: '失败：同一产品模型的可用通道均失败。详情：',
} as const;

/** One error for a chain of failed models; insufficient points are reported unchanged. */
export function mergeRouteFailures(
  label: string,
  failures: readonly RouteFailure[],
  options: { fixedCloudRoute?: boolean } = {},
): Error {
  const short = failures.map((failure) => shortErrorText(failure.error));
  const insufficient = failures.find((failure) => isInsufficientPointsError(failure.error));
  if (insufficient) {
    return insufficient.error instanceof Error ? insufficient.error : new Error(shortErrorText(insufficient.error));
  }
  const details = failures.map((failure, index) => `${index + 1}. ${failure.model}: ${short[index]}`).join('；');
  let text: string;
  if (options.fixedCloudRoute) {
    if (short.some((entry) => LEGAL_REFUSAL.test(entry))) text = ROUTE_FAILURE_TEXTS.fixedLegal;
    else if (short.some((entry) => ROUTE_REFUSAL.test(entry))) text = ROUTE_FAILURE_TEXTS.fixedRefused;
    else text = ROUTE_FAILURE_TEXTS.fixedFailed;
  } else {
    text = failures.some((failure) => isAuthorizationFailure(failure.error))
      ? ROUTE_FAILURE_TEXTS.relayAuthorization
      : ROUTE_FAILURE_TEXTS.relayFailed;
  }
  return new Error(`${label}${text}${details}`);
}
