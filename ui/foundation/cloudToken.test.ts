import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge, type FakeShell } from '../shell';
import {
  clearCloudToken,
  getCloudToken,
  isCloudSessionRemembered,
  loadCloudSessionToken,
  resetCloudTokenForTests,
  setCloudToken,
} from './cloudToken';
import { listAppLogs, resetAppLogsKeyForTests } from './runtimeLog';

const TOKEN_KEY = 'zelk_ai_studio_cloud_token';
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  resetCloudTokenForTests();
  resetAppLogsKeyForTests();
});
afterEach(() => setShellBridge(null));

describe('cloud token in a browser page', () => {
  it('lives in local storage', () => {
    setCloudToken('t1');
    expect(localStorage.getItem(TOKEN_KEY)).toBe('t1');
    expect(getCloudToken()).toBe('t1');
    clearCloudToken();
    expect(getCloudToken()).toBe('');
  });
});

describe('cloud token on the desktop', () => {
  let shell: FakeShell;
  let keychain: string;
  beforeEach(() => {
    keychain = '';
    shell = createFakeShell();
    shell.handle('get_cloud_session_token', () => keychain);
    shell.handle('set_cloud_session_token', (args) => void (keychain = String(args.value)));
    shell.handle('clear_cloud_session_token', () => void (keychain = ''));
    setShellBridge(shell);
  });

  it('reads the keychain before mount and never writes local storage', async () => {
    keychain = 'from-keychain';
    await loadCloudSessionToken();
    expect(getCloudToken()).toBe('from-keychain');
    setCloudToken('fresh');
    await flush();
    expect(keychain).toBe('fresh');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    clearCloudToken();
    await flush();
    expect([getCloudToken(), keychain]).toEqual(['', '']);
  });

  it('moves a clear copy from local storage into the keychain and deletes it', async () => {
    localStorage.setItem(TOKEN_KEY, 'old-copy');
    await loadCloudSessionToken();
    expect(keychain).toBe('old-copy');
    expect(getCloudToken()).toBe('old-copy');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('keeps the token for the session only, with one warning, when the keychain refuses', async () => {
    for (const command of ['get_cloud_session_token', 'set_cloud_session_token']) {
      shell.handle(command, () => {
        throw 'Secret Service unavailable';
      });
    }
    localStorage.setItem(TOKEN_KEY, 'old-copy');
    await loadCloudSessionToken();
    setCloudToken('session-only');
    await flush();
    expect(getCloudToken()).toBe('session-only');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    const warnings = listAppLogs().filter((entry) => entry.level === 'warn');
    expect(warnings).toHaveLength(1);
    expect(warnings[0].details).toContain('Secret Service unavailable');
    expect(warnings[0].details).not.toContain('old-copy');
  });
  it('takes the token the host keeps without a keyring, so a reload stays signed in, and knows it ends with the run', async () => {
    let held = 'kept-by-host';
    shell.handle('get_cloud_session_token', () => ({ value: held, remembered: false }));
    shell.handle('set_cloud_session_token', (args) => {
      held = String(args.value);
      return { remembered: false };
    });
    await loadCloudSessionToken();
    expect([getCloudToken(), isCloudSessionRemembered()]).toEqual(['kept-by-host', false]);
    // the host holds the next token for the next reload
    setCloudToken('signed-in-again');
    await flush();
    expect(held).toBe('signed-in-again');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(listAppLogs().filter((entry) => entry.level === 'warn')).toHaveLength(1);
  });

  it('learns from a write that the keyring stopped answering', async () => {
    keychain = 'from-keychain';
    await loadCloudSessionToken();
    expect(isCloudSessionRemembered()).toBe(true);
    shell.handle('set_cloud_session_token', () => ({ remembered: false }));
    setCloudToken('fresh');
    await flush();
    expect(isCloudSessionRemembered()).toBe(false);
  });
});
