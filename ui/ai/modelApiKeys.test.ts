import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { createFakeShell, setShellBridge, type FakeShell } from '../shell';
import {
  getSessionModelApiKey,
  loadModelApiKeyFromKeychain,
  saveModelApiKeyToKeychain,
  setSessionModelApiKey,
} from './modelApiKeys';

const TIMEOUT = '系统钥匙串响应超时';

describe('session model keys', () => {
  beforeEach(() => sessionStorage.clear());

  it('keep the value as typed and drop blank values', () => {
    setSessionModelApiKey('kimi-k3', ' sk-1 ');
    expect(sessionStorage.getItem('zelk:model-api-key:kimi-k3')).toBe(' sk-1 ');
    expect(getSessionModelApiKey('kimi-k3')).toBe(' sk-1 ');
    setSessionModelApiKey('kimi-k3', '   ');
    expect(getSessionModelApiKey('kimi-k3')).toBe('');
    expect(localStorage.length).toBe(0);
  });
});

describe('keychain buttons', () => {
  let shell: FakeShell;
  let clock: ReturnType<typeof createManualClock>;

  beforeEach(() => {
    sessionStorage.clear();
    shell = createFakeShell();
    clock = createManualClock(1000);
    setClock(clock);
  });
  afterEach(() => {
    setShellBridge(null);
    setClock(null);
  });

  it('do nothing outside the desktop shell', async () => {
    await expect(loadModelApiKeyFromKeychain('kimi-k3')).resolves.toBe('');
    await expect(saveModelApiKeyToKeychain('kimi-k3', 'sk')).resolves.toBeUndefined();
    expect(shell.calls).toEqual([]);
  });

  it('read a key into the session copy; an empty answer removes it', async () => {
    setShellBridge(shell);
    shell.handle('get_model_api_key', ({ modelId }) => (modelId === 'kimi-k3' ? 'sk-kc' : ''));
    await expect(loadModelApiKeyFromKeychain('kimi-k3')).resolves.toBe('sk-kc');
    expect(getSessionModelApiKey('kimi-k3')).toBe('sk-kc');
    setSessionModelApiKey('glm-5', 'old');
    await expect(loadModelApiKeyFromKeychain('glm-5')).resolves.toBe('');
    expect(getSessionModelApiKey('glm-5')).toBe('');
  });

  it('time out after 1500 ms, keep the session copy and ignore the late answer', async () => {
    setShellBridge(shell);
    let answer!: (value: string) => void;
    shell.handle('get_model_api_key', () => new Promise<string>((resolve) => (answer = resolve)));
    setSessionModelApiKey('kimi-k3', 'kept');
    const reading = loadModelApiKeyFromKeychain('kimi-k3');
    let settled = false;
    reading.catch(() => (settled = true));
    const outcome = expect(reading).rejects.toThrow(TIMEOUT);
    await Promise.resolve();
    clock.advance(1499);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settled).toBe(false);
    clock.advance(1);
    await outcome;
    answer('late');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(getSessionModelApiKey('kimi-k3')).toBe('kept');
  });

  it('pass a failed command through as an error', async () => {
    setShellBridge(shell);
    shell.handle('get_model_api_key', () => {
      throw '无效的模型 ID';
    });
    await expect(loadModelApiKeyFromKeychain('bad id')).rejects.toThrow('无效的模型 ID');
  });

  it('store the trimmed key, refuse a blank one and time out on a slow store', async () => {
    setShellBridge(shell);
    shell.handle('set_model_api_key', () => null);
    await expect(saveModelApiKeyToKeychain('kimi-k3', '   ')).rejects.toThrow('请先填写 API Key');
    expect(shell.calls).toEqual([]);
    await saveModelApiKeyToKeychain('kimi-k3', ' sk-2 ');
    expect(shell.calls).toEqual([{ command: 'set_model_api_key', args: { modelId: 'kimi-k3', value: 'sk-2' } }]);
    expect(getSessionModelApiKey('kimi-k3')).toBe('sk-2');

    shell.handle('set_model_api_key', () => new Promise(() => undefined));
    const saving = expect(saveModelApiKeyToKeychain('kimi-k3', 'sk-3')).rejects.toThrow(TIMEOUT);
    await Promise.resolve();
    clock.advance(1500);
    await saving;
    expect(getSessionModelApiKey('kimi-k3')).toBe('sk-2');
  });
});
