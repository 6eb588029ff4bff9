// The stored cloud session: token, account id and the cached session answer, and the checks the
// request client runs when a call is refused.
import { clearCloudToken, getCloudToken, setCloudToken } from '../cloudToken';
import { dispatchWindowEvent, WINDOW_EVENTS } from '../events';
import { clearCloudAccountId, safeGetItem, safeRemoveItem, safeSetItem, setCloudAccountId } from '../storage';
import { FIXED_KEYS } from '../storageKeys';
import { buildCloudAuthHeaders, hasCloudToken } from './headers';
import { cloudUrl, isDevelopmentSessionLoginEnabled } from './settings';

export interface AccountUser {
  id: string;
  /** the phone number or e-mail the user signed in with */
  account: string;
  phone?: string;
}

/** What login, registration, the development session and `/api/auth/me` answer. */
export interface SessionAnswer {
  token?: string;
  user: AccountUser;
  starBalance?: number;
}

/** The cached form of a session answer: never holds the token. */
export interface AccountSession {
  ok: true;
  user: AccountUser;
  starBalance: number;
}

export type SessionCheckResult = 'valid' | 'invalid' | 'unknown';

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function toStarBalance(value: unknown): number {
  const balance = Number(value ?? 0);
  return Number.isFinite(balance) ? balance : 0;
}

export function toAccountSession(answer: SessionAnswer): AccountSession {
  return { ok: true, user: answer.user, starBalance: toStarBalance(answer.starBalance) };
}

function userIdOf(answer: unknown): string {
  if (!isRecord(answer) || !isRecord(answer.user)) return '';
  const id = answer.user.id;
  return typeof id === 'string' || typeof id === 'number' ? String(id) : '';
}

export function readCachedAccountSession(): AccountSession | null {
  if (!hasCloudToken()) return null;
  const raw = safeGetItem(FIXED_KEYS.cachedAccountSession);
  if (!raw) return null;
  let cached: unknown;
  try {
    cached = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isRecord(cached) || !isRecord(cached.user)) return null;
  const user = cached.user;
  if (!user.id || !user.account) return null;
  return { ok: true, user: user as unknown as AccountUser, starBalance: toStarBalance(cached.starBalance) };
}

export function storeAccountSession(answer: SessionAnswer): void {
  if (typeof answer.token === 'string' && answer.token) setCloudToken(answer.token);
  const userId = userIdOf(answer);
  if (!userId) return;
  setCloudAccountId(userId);
  safeSetItem(FIXED_KEYS.cachedAccountSession, JSON.stringify(toAccountSession(answer)));
}

/** Local sign-out: no request. */
export function clearCloudCredentials(): void {
  clearCloudToken();
  clearCloudAccountId();
  safeRemoveItem(FIXED_KEYS.cachedAccountSession);
}

/** Saves the canvas first, then asks for a new login; the stored credentials stay. */
export function announceExpiredSession(): void {
  if (!hasCloudToken()) return;
  dispatchWindowEvent(WINDOW_EVENTS.saveCurrentProjectNow);
  dispatchWindowEvent(WINDOW_EVENTS.cloudSessionExpired);
}

let sessionCheck: Promise<SessionCheckResult> | null = null;

async function checkSession(): Promise<SessionCheckResult> {
  let response: Response;
  try {
    response = await fetch(cloudUrl('/api/auth/me'), { headers: buildCloudAuthHeaders(), cache: 'no-store' });
  } catch {
    return 'unknown';
  }
  if (response.status === 401) return 'invalid';
  if (!response.ok) return 'unknown';
  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    return 'unknown';
  }
  const userId = userIdOf(answer);
  if (!userId) return 'unknown';
  const token = (answer as { token?: unknown }).token;
  if (typeof token === 'string' && token) setCloudToken(token);
  setCloudAccountId(userId);
  return 'valid';
}

/** Asks the service whether the stored login still holds; concurrent callers share one check. */
export function validateCloudSession(): Promise<SessionCheckResult> {
  if (!getCloudToken()) return Promise.resolve('invalid');
  sessionCheck ??= checkSession().finally(() => {
    sessionCheck = null;
  });
  return sessionCheck;
}

/** Opens a development session when the build allows it; true when a token was stored. */
export async function tryDevelopmentSession(): Promise<boolean> {
  if (!isDevelopmentSessionLoginEnabled()) return false;
  try {
    const response = await fetch(cloudUrl('/api/auth/dev-session'));
    if (!response.ok) return false;
    const answer: unknown = await response.json();
    if (!isRecord(answer) || typeof answer.token !== 'string' || !answer.token) return false;
    setCloudToken(answer.token);
    const userId = userIdOf(answer);
    if (userId) setCloudAccountId(userId);
    return true;
  } catch {
    return false;
  }
}
