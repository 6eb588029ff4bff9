// The cloud bearer token. In a browser page it lives in local storage; on the desktop it lives in
// the keychain and, for the run, in memory: local storage never keeps a copy there.
import { DELAYS, clock } from './clock';
import { LOG_CATEGORIES } from './logCategories';
import { registerLogSecretSource } from './logSecrets';
import { logWarn } from './runtimeLog';
import { FIXED_KEYS } from './storageKeys';
import { safeGetItem, safeRemoveItem, safeSetItem } from './storage';
import { invoke, isDesktopShell } from '../shell';

export const CLOUD_TOKEN_COMMANDS = {
  get: 'get_cloud_session_token',
  set: 'set_cloud_session_token',
  clear: 'clear_cloud_session_token',
} as const;

let sessionToken = '';
/** False when the keychain refused: the token is then kept in this page for this run only. */
let keychainAvailable = true;
/** False when the token ends with this run: only the page or the host process holds it. */
let remembered = true;

const reasonText = (error: unknown) =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function warnNotRemembered(action: string, reason: string): void {
  if (remembered) {
    logWarn(LOG_CATEGORIES.runtime, 'System keychain unavailable; the cloud session is kept for this run only', {
      action,
      reason,
    });
  }
  remembered = false;
}

function warnSessionOnly(action: string, error: unknown): void {
  warnNotRemembered(action, reasonText(error));
  keychainAvailable = false;
}

// Without a keyring the host keeps the token until it quits and says so in its answers
// ({ value, remembered: false } for a read, { remembered: false } for a write).
function noteHostAnswer(action: string, answer: unknown): void {
  if (isRecord(answer) && answer.remembered === false) {
    warnNotRemembered(action, 'no keyring answered; the host keeps the token until it quits');
  }
}

function tokenOf(answer: unknown): string {
  if (typeof answer === 'string') return answer;
  return isRecord(answer) && typeof answer.value === 'string' ? answer.value : '';
}

function withTimeout<T>(promise: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = clock().setTimeout(() => reject(new Error(`no answer within ${ms} ms`)), ms);
    promise.then(
      (value) => {
        clock().clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clock().clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/**
 * Desktop start-up, before the interface mounts: reads the token from the keychain and moves a copy
 * found in local storage (from an older version) into it. Never rejects.
 */
export async function loadCloudSessionToken(): Promise<void> {
  if (!isDesktopShell()) return;
  const storedCopy = (safeGetItem(FIXED_KEYS.cloudToken) ?? '').trim();
  let fromKeychain = '';
  try {
    const answer = await withTimeout(invoke<unknown>(CLOUD_TOKEN_COMMANDS.get), DELAYS.cloudTokenRead);
    fromKeychain = tokenOf(answer);
    keychainAvailable = true;
    noteHostAnswer('read', answer);
  } catch (error) {
    warnSessionOnly('read', error);
  }
  sessionToken = fromKeychain || storedCopy;
  if (!storedCopy) return;
  safeRemoveItem(FIXED_KEYS.cloudToken);
  if (!fromKeychain && keychainAvailable) {
    try {
      noteHostAnswer('move', await invoke<unknown>(CLOUD_TOKEN_COMMANDS.set, { value: storedCopy }));
    } catch (error) {
      warnSessionOnly('move', error);
    }
  }
}

/** False when a sign-in on this desktop ends when the application quits (no keyring answered). */
export function isCloudSessionRemembered(): boolean {
  return !isDesktopShell() || remembered;
}

export function getCloudToken(): string {
  if (isDesktopShell()) return sessionToken;
  return safeGetItem(FIXED_KEYS.cloudToken) ?? '';
}

registerLogSecretSource(() => [getCloudToken()]);

export function setCloudToken(token: string): void {
  if (!isDesktopShell()) {
    safeSetItem(FIXED_KEYS.cloudToken, token);
    return;
  }
  sessionToken = token;
  if (!keychainAvailable) return;
  invoke<unknown>(CLOUD_TOKEN_COMMANDS.set, { value: token }).then(
    (answer) => noteHostAnswer('write', answer),
    (error: unknown) => warnSessionOnly('write', error),
  );
}

export function clearCloudToken(): void {
  if (!isDesktopShell()) {
    safeRemoveItem(FIXED_KEYS.cloudToken);
    return;
  }
  sessionToken = '';
  safeRemoveItem(FIXED_KEYS.cloudToken);
  if (!keychainAvailable) return;
  invoke(CLOUD_TOKEN_COMMANDS.clear).catch((error: unknown) => warnSessionOnly('clear', error));
}

/** Forgets the in-memory token and keychain state (tests). */
export function resetCloudTokenForTests(): void {
  sessionToken = '';
  keychainAvailable = true;
  remembered = true;
}
