// Downloads of remote media in a browser page: the cloud download proxy first, then a direct GET,
// with the store's cache in front and one transfer per address.
import { buildCloudAuthHeaders, cloudUrl } from '../foundation/cloud';
import { cacheRemoteMedia, getCachedRemoteMedia } from './browserMediaStore';

export type MediaProgress = (loaded: number, total: number, fromCache: boolean) => void;

export interface MediaDownloadOptions {
  onProgress?: MediaProgress;
}

/** One attempt of a download: the status it answered, or the error that kept it from answering. */
export interface MediaDownloadAttempt {
  status?: number;
  networkError?: unknown;
}

export const MEDIA_DOWNLOAD_PATH = '/api/ai/media/download';

export const REMOTE_MEDIA_MESSAGES = {
  notPreviewable: '媒体地址返回的不是可预览文件，请重新生成或重新导入',
  expired: '媒体源文件已过期或被删除，请重新生成或重新导入',
  signedOut: '登录状态已失效，无法读取在线媒体，请重新登录',
  tooLarge: '媒体文件过大，无法在线读取，请使用原始下载地址',
  unsupported: '当前媒体格式不支持在线预览，请使用下载按钮',
  busy: '媒体预览服务繁忙，请稍后重试',
  bothUnreachable: '媒体服务暂未连接，且源文件不允许浏览器直接读取；下载仍可能可用',
  directRefused: '媒体源不允许浏览器直接读取；请使用下载按钮',
  proxyStatus: (status: number) => `媒体预览服务暂不可用（${status}），请稍后重试`,
  directStatus: (status: number) => `媒体源读取失败（${status}），请稍后重试`,
  unknown: '媒体暂时无法在线读取，请稍后重试',
} as const;

const OCTET_STREAM = 'application/octet-stream';
const MEDIA_TYPE = /^(image\/|video\/|audio\/|application\/octet-stream|binary\/octet-stream)/i;

/** POST of the address to the cloud download proxy, with the account's authorisation. */
export function requestMediaThroughProxy(url: string): Promise<Response> {
  return fetch(cloudUrl(MEDIA_DOWNLOAD_PATH), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...buildCloudAuthHeaders() },
    body: JSON.stringify({ url }),
  });
}

const cancelBody = (response: Response) => void response.body?.cancel().catch(() => undefined);

function declaredLength(response: Response): number {
  const length = Number(response.headers.get('content-length'));
  return Number.isFinite(length) && length > 0 ? length : 0;
}

/** The body as a Blob of the answer's type, reporting (bytes so far, declared length, false) per chunk. */
export async function readResponseBlob(response: Response, onProgress?: MediaProgress): Promise<Blob> {
  const total = declaredLength(response);
  const type = response.headers.get('content-type') || OCTET_STREAM;
  if (!response.body) {
    const whole = await response.blob();
    onProgress?.(whole.size, total || whole.size, false);
    return whole.type ? whole : new Blob([whole], { type });
  }
  const reader = response.body.getReader();
  const chunks: BlobPart[] = [];
  let loaded = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value as BlobPart);
    loaded += value.byteLength;
    onProgress?.(loaded, total, false);
  }
  return new Blob(chunks, { type });
}

/** Like `readResponseBlob`, for answers that must be media: any other type fails at once. */
export async function readMediaResponse(response: Response, onProgress?: MediaProgress): Promise<Blob> {
  const type = response.headers.get('content-type') || OCTET_STREAM;
  if (!MEDIA_TYPE.test(type)) {
    cancelBody(response);
    throw new Error(REMOTE_MEDIA_MESSAGES.notPreviewable);
  }
  return readResponseBlob(response, onProgress);
}

const isNetworkFailure = (attempt: MediaDownloadAttempt | null) => attempt?.networkError !== undefined;

type FailureRule = (
  p: number | undefined,
  d: number | undefined,
  proxyNet: boolean,
  directNet: boolean,
) => string | null;

// First match wins.
const FAILURE_RULES: readonly FailureRule[] = [
  (_p, d) => (d === 404 || d === 410 ? REMOTE_MEDIA_MESSAGES.expired : null),
  (p) => (p === 401 || p === 403 ? REMOTE_MEDIA_MESSAGES.signedOut : null),
  (p) => (p === 413 ? REMOTE_MEDIA_MESSAGES.tooLarge : null),
  (p) => (p === 415 ? REMOTE_MEDIA_MESSAGES.unsupported : null),
  (p) => (p === 429 || p === 503 ? REMOTE_MEDIA_MESSAGES.busy : null),
  (_p, _d, proxyNet, directNet) => (proxyNet && directNet ? REMOTE_MEDIA_MESSAGES.bothUnreachable : null),
  (_p, _d, _proxyNet, directNet) => (directNet ? REMOTE_MEDIA_MESSAGES.directRefused : null),
  (p) => (p !== undefined ? REMOTE_MEDIA_MESSAGES.proxyStatus(p) : null),
  (_p, d) => (d !== undefined ? REMOTE_MEDIA_MESSAGES.directStatus(d) : null),
];

export function describeMediaDownloadFailure(
  proxy: MediaDownloadAttempt | null,
  direct: MediaDownloadAttempt | null,
): Error {
  const facts = [proxy?.status, direct?.status, isNetworkFailure(proxy), isNetworkFailure(direct)] as const;
  for (const rule of FAILURE_RULES) {
    const message = rule(...facts);
    if (message !== null) return new Error(message);
  }
  return new Error(REMOTE_MEDIA_MESSAGES.unknown);
}

/** Sends one attempt; a request that fails before any answer is kept as the attempt's network error. */
async function attempt(send: () => Promise<Response>, record: MediaDownloadAttempt): Promise<Response | null> {
  try {
    const response = await send();
    if (response.ok) return response;
    record.status = response.status;
    cancelBody(response);
  } catch (error) {
    record.networkError = error;
  }
  return null;
}

/** Proxy, then a direct GET without credentials or referrer; no cache. A success goes to the reader. */
export async function downloadRemoteMedia(url: string, options: MediaDownloadOptions = {}): Promise<Blob> {
  const proxy: MediaDownloadAttempt = {};
  const proxied = await attempt(() => requestMediaThroughProxy(url), proxy);
  if (proxied) return readMediaResponse(proxied, options.onProgress);
  const direct: MediaDownloadAttempt = {};
  const fetched = await attempt(() => fetch(url, { credentials: 'omit', referrerPolicy: 'no-referrer' }), direct);
  if (fetched) return readMediaResponse(fetched, options.onProgress);
  throw describeMediaDownloadFailure(proxy, direct);
}

const runningDownloads = new Map<string, Promise<Blob>>();

/** Cache first; callers of an address that is downloading share its transfer. */
export async function downloadRemoteMediaCached(url: string, options: MediaDownloadOptions = {}): Promise<Blob> {
  const cached = await getCachedRemoteMedia(url).catch(() => null);
  if (cached) {
    options.onProgress?.(cached.size, cached.size, true);
    return cached;
  }
  const running = runningDownloads.get(url);
  if (running) {
    const blob = await running;
    options.onProgress?.(blob.size, blob.size, true);
    return blob;
  }
  const download = (async () => {
    const blob = await downloadRemoteMedia(url, options);
    // a full quota only means the next read downloads again
    await cacheRemoteMedia(url, blob).catch(() => undefined);
    return blob;
  })();
  runningDownloads.set(url, download);
  try {
    return await download;
  } finally {
    if (runningDownloads.get(url) === download) runningDownloads.delete(url);
  }
}
