// Account, balance and asset calls of the cloud service.
import { cloudRequest } from './request';
import { clearCloudCredentials, storeAccountSession, toStarBalance, type SessionAnswer } from './session';
import { hasCloudToken } from './headers';
import { isDevelopmentSessionLoginEnabled } from './settings';

/** One balance movement as the transaction list gives it. */
export interface StarTransaction {
  id: string;
  /** "grant", "refund", "consume" or another text */
  type: string;
  stars: number;
  balanceAfter: number;
  createdAt: string;
}

export const STAR_TRANSACTION_LIMIT = { default: 100, min: 1, max: 200 } as const;

const jsonPost = (body: unknown): RequestInit => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(body),
});

async function signIn(path: string, body: unknown, label: string): Promise<SessionAnswer> {
  const answer = await cloudRequest<SessionAnswer>(path, jsonPost(body), label);
  storeAccountSession(answer);
  return answer;
}

export function loginAccount(account: string, password: string): Promise<SessionAnswer> {
  return signIn('/api/auth/login', { account, password }, '登录');
}

export function registerAccount(account: string, password: string): Promise<SessionAnswer> {
  return signIn('/api/auth/register', { account, password }, '注册');
}

export async function requestPasswordReset(account: string): Promise<void> {
  await cloudRequest('/api/auth/password/reset/request', jsonPost({ account }), '提交密码找回申请');
}

/** Every login of the account ends with a reset, this one included. */
export async function completePasswordReset(account: string, code: string, newPassword: string): Promise<void> {
  await cloudRequest('/api/auth/password/reset/complete', jsonPost({ account, code, newPassword }), '重置密码');
  clearCloudCredentials();
}

/** Every login of the account ends with a change, this one included. */
export async function changePassword(currentPassword: string, newPassword: string): Promise<void> {
  await cloudRequest('/api/auth/password/change', jsonPost({ currentPassword, newPassword }), '修改密码');
  clearCloudCredentials();
}

let currentAccountRequest: Promise<SessionAnswer | null> | null = null;

/** The signed-in account, or null without a stored token; concurrent callers share one request. */
export function fetchCurrentAccount(): Promise<SessionAnswer | null> {
  if (!hasCloudToken()) return Promise.resolve(null);
  currentAccountRequest ??= cloudRequest<SessionAnswer>('/api/auth/me', { method: 'GET' }, '读取用户信息')
    .then((answer) => {
      storeAccountSession(answer);
      return answer;
    })
    .finally(() => {
      currentAccountRequest = null;
    });
  return currentAccountRequest;
}

export async function fetchStarBalance(): Promise<number> {
  const answer = await cloudRequest<{ starBalance?: unknown } | null>('/api/stars/balance', {}, '刷新星辰点数');
  return toStarBalance(answer?.starBalance);
}

/** The limit as a whole number within 1..200. */
export function clampStarTransactionLimit(limit: number): number {
  const whole = Math.trunc(limit);
  if (Number.isNaN(whole)) return STAR_TRANSACTION_LIMIT.min;
  return Math.min(STAR_TRANSACTION_LIMIT.max, Math.max(STAR_TRANSACTION_LIMIT.min, whole));
}

export async function fetchStarTransactions(
  limit: number = STAR_TRANSACTION_LIMIT.default,
): Promise<StarTransaction[]> {
  const query = new URLSearchParams({ limit: String(clampStarTransactionLimit(limit)) });
  const answer = await cloudRequest<{ items?: unknown } | null>(`/api/stars/transactions?${query}`, {}, '读取点数记录');
  return Array.isArray(answer?.items) ? (answer.items as StarTransaction[]) : [];
}

/** Opens a development session; does nothing unless the build allows it. */
export async function createDevSession(): Promise<SessionAnswer | null> {
  if (!isDevelopmentSessionLoginEnabled()) return null;
  const answer = await cloudRequest<SessionAnswer>('/api/auth/dev-session', { method: 'GET' }, '创建本地开发会话');
  storeAccountSession(answer);
  return answer;
}

export async function uploadCloudAsset(projectId: string, file: Blob, fileName: string): Promise<{ url: string }> {
  return cloudRequest<{ url: string }>(
    '/api/beta/assets',
    {
      method: 'POST',
      body: file,
      headers: {
        'Content-Type': file.type || 'application/octet-stream',
        'X-Zelk-Project-Id': projectId,
        'X-Zelk-File-Name': encodeURIComponent(fileName),
      },
    },
    '上传云端素材',
  );
}
