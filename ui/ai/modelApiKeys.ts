// Per-model relay keys: a session copy for the running program, a durable copy in the system keychain.
import { clock, DELAYS } from '../foundation/clock';
import { registerLogSecretSource } from '../foundation/logSecrets';
import { invoke, isDesktopShell } from '../shell';
import { removeStored, readStored, sessionStore, writeStored } from './storage';

/** Session storage key prefix; keys never go to local storage, a project or the runtime log. */
export const SESSION_MODEL_API_KEY_PREFIX = 'zelk:model-api-key:';

export const KEYCHAIN_MESSAGES = {
  timeout: '系统钥匙串响应超时',
  blankKey: '请先填写 API Key',
} as const;

/** Models whose session key this page has read or written: the runtime log removes those keys. */
const sessionKeyModelIds = new Set<string>();
const sessionKeyOf = (modelId: string) => readStored(sessionStore(), SESSION_MODEL_API_KEY_PREFIX + modelId) ?? '';
registerLogSecretSource(() => [...sessionKeyModelIds].map(sessionKeyOf));

export function getSessionModelApiKey(modelId: string): string {
  sessionKeyModelIds.add(modelId);
  return sessionKeyOf(modelId);
}

/** Stores the value as typed; a blank value removes the session copy. */
export function setSessionModelApiKey(modelId: string, value: string): void {
  sessionKeyModelIds.add(modelId);
  const key = SESSION_MODEL_API_KEY_PREFIX + modelId;
  if (value.trim()) writeStored(sessionStore(), key, value);
  else removeStored(sessionStore(), key);
}

const TIMED_OUT = Symbol('timed out');

// The native command is not cancelled; a late answer is simply no longer looked at.
async function withKeychainTimeout<T>(call: Promise<T>): Promise<T> {
  let handle: unknown;
  const timer = new Promise<typeof TIMED_OUT>((resolve) => {
    handle = clock().setTimeout(() => resolve(TIMED_OUT), DELAYS.keychainResponse);
  });
  try {
    const outcome = await Promise.race([call, timer]);
    if (outcome === TIMED_OUT) throw new Error(KEYCHAIN_MESSAGES.timeout);
    return outcome;
  } catch (error) {
    // The bridge rejects with plain strings; callers show `message`.
    throw error instanceof Error ? error : new Error(String(error));
  } finally {
    clock().clearTimeout(handle);
  }
}

/** Reads the model's key from the keychain into the session copy ('' outside the desktop shell). */
export async function loadModelApiKeyFromKeychain(modelId: string): Promise<string> {
  if (!isDesktopShell()) return '';
  const answer = await withKeychainTimeout(invoke<unknown>('get_model_api_key', { modelId }));
  const value = typeof answer === 'string' ? answer : '';
  setSessionModelApiKey(modelId, value);
  return value;
}

/** Stores the trimmed key in the keychain and, once stored, as the session copy. */
export async function saveModelApiKeyToKeychain(modelId: string, value: string): Promise<void> {
  if (!isDesktopShell()) return;
  const trimmed = value.trim();
  if (!trimmed) throw new Error(KEYCHAIN_MESSAGES.blankKey);
  await withKeychainTimeout(invoke('set_model_api_key', { modelId, value: trimmed }));
  setSessionModelApiKey(modelId, trimmed);
}
