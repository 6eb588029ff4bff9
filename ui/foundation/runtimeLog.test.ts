import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from './clock';
import { WINDOW_EVENTS } from './events';
import { capLogText, formatLogDetails, LOG_TEXT_LIMIT_BYTES, redactText } from './logDetails';
import {
  APP_LOG_LIMIT,
  clearAppLogs,
  installConsoleCapture,
  listAppLogs,
  logError,
  logInfo,
  logWarn,
  resetAppLogsKeyForTests,
  resetConsoleCaptureForTests,
  subscribeAppLogs,
} from './runtimeLog';
import { resetLegacyMigrationForTests } from './storage';
import { clearCloudToken, setCloudToken } from './cloudToken';
import { setSessionModelApiKey } from '../ai/modelApiKeys';

const LOG_KEY = 'zelk_ai_studio_app_logs';
const stored = () => JSON.parse(localStorage.getItem(LOG_KEY) ?? '[]') as Array<{ message: string }>;

beforeEach(() => {
  localStorage.clear();
  resetLegacyMigrationForTests();
  resetAppLogsKeyForTests();
});
afterEach(() => {
  setClock(null);
  vi.restoreAllMocks();
});

describe('append and list', () => {
  it('keeps the newest 250 entries and lists them newest first', () => {
    const clock = createManualClock(1_000);
    setClock(clock);
    for (let index = 1; index <= APP_LOG_LIMIT + 1; index += 1) {
      clock.advance(1);
      logInfo('general', `entry ${index}`);
    }
    expect(stored()).toHaveLength(250);
    expect(stored()[0].message).toBe('entry 2');
    const listed = listAppLogs();
    expect(listed[0].message).toBe('entry 251');
    expect(listed[0].id).toMatch(/^log_1251_[0-9a-z]{6}$/);
  });

  it('drops clipboard failures on write and on read', () => {
    expect(logError('console', "Failed to execute 'writeText' on 'Clipboard': denied")).toBeUndefined();
    expect(localStorage.getItem(LOG_KEY)).toBeNull();
    localStorage.setItem(
      LOG_KEY,
      JSON.stringify([
        {
          id: 'a',
          timestamp: 1,
          level: 'error',
          category: 'console',
          message: "x Failed to execute 'writeText' on 'Clipboard'",
        },
        { id: 'b', timestamp: 2, level: 'info', message: 'no category' },
        { id: 'c', timestamp: '3', level: 'info', category: 'general', message: 'text timestamp' },
        null,
        { id: 'd', timestamp: 4, level: 'warn', category: 'general', message: 'kept' },
      ]),
    );
    expect(listAppLogs().map((entry) => entry.id)).toEqual(['d']);
  });

  it.each([
    ['not JSON', '{broken'],
    ['not a list', '{"id":"x"}'],
  ])('starts from an empty list when the stored value is %s', (_name, value) => {
    localStorage.setItem(LOG_KEY, value);
    expect(listAppLogs()).toEqual([]);
    logWarn('general', 'after corruption');
    expect(listAppLogs().map((entry) => entry.message)).toEqual(['after corruption']);
  });

  it('returns the entry but stores nothing and fires nothing when storage is full', () => {
    const listener = vi.fn();
    const stop = subscribeAppLogs(listener);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const entry = logError('runtime', 'still returned', { a: 1 });
    stop();
    expect(entry?.message).toBe('still returned');
    expect(listener).not.toHaveBeenCalled();
  });

  it('fires the update event on writes and clears, until unsubscribed', () => {
    const listener = vi.fn();
    const stop = subscribeAppLogs(listener);
    logInfo('general', 'one');
    clearAppLogs();
    stop();
    logInfo('general', 'two');
    expect(listener).toHaveBeenCalledTimes(2);
    expect(listAppLogs().map((entry) => entry.message)).toEqual(['two']);
    expect(WINDOW_EVENTS.appLogsUpdated).toBe('zelk-ai-studio:app-logs-updated');
  });

  it('omits details when none are given', () => {
    expect('details' in logInfo('general', 'plain')!).toBe(false);
  });
});

describe('detail formatting', () => {
  const withStack = new TypeError('bad value');
  withStack.stack = 'TypeError: bad value\n    at f (a.js:1:1)';
  const withoutStack = new RangeError('out of range');
  withoutStack.stack = undefined;
  const circular: Record<string, unknown> = { name: 'loop' };
  circular.self = circular;

  it.each([
    ['an error with a stack', withStack, 'TypeError: bad value\nTypeError: bad value\n    at f (a.js:1:1)'],
    ['an error without a stack', withoutStack, 'RangeError: out of range'],
    ['a text', 'as it is', 'as it is'],
    ['an object', { a: 1, b: [true] }, '{\n  "a": 1,\n  "b": [\n    true\n  ]\n}'],
    ['a number', 7, '7'],
    ['a circular object', circular, '[object Object]'],
    ['undefined', undefined, 'undefined'],
  ])('formats %s', (_name, value, expected) => {
    expect(formatLogDetails(value)).toBe(expected);
  });
});

describe('redaction', () => {
  it.each([
    ['a bearer token in text', 'Authorization: Bearer abc.def-123', 'abc.def-123'],
    ['an API key field in JSON text', '{"apiKey": "sk-live-1234567890"}', '1234567890'],
    ['a password assignment', 'password=hunter2&user=me', 'hunter2'],
    ['a key in a query', 'https://relay.example/v1?key=AIzaSECRET&x=1', 'AIzaSECRET'],
    ['a provider key in prose', 'using key sk-abcdefghijklmnop now', 'abcdefghijklmnop'],
  ])('removes %s', (_name, text, secret) => {
    const out = redactText(text);
    expect(out).not.toContain(secret);
    expect(out).toContain('[REDACTED]');
  });

  it('redacts secret fields of logged objects and keeps the rest', () => {
    const details = formatLogDetails({
      headers: { Authorization: 'Bearer tok', 'X-Zelk-Request-Id': 'r1' },
      model: { id: 'm1', apiKey: 'k-123', baseUrl: 'https://x' },
      password: 'pw',
      token: 'session-token',
      note: 'Bearer inner',
    });
    for (const secret of ['tok"', 'k-123', '"pw"', 'session-token', 'inner']) expect(details).not.toContain(secret);
    expect(details).toContain('"X-Zelk-Request-Id": "r1"');
    expect(details).toContain('"baseUrl": "https://x"');
  });

  it('redacts messages and console arguments before storing', () => {
    logError('runtime', 'request failed with Bearer abcdef', { apiKey: 'zzz' });
    const raw = localStorage.getItem(LOG_KEY)!;
    expect(raw).not.toContain('abcdef');
    expect(raw).not.toContain('zzz');
  });

  describe('of the current cloud token and the session keys by value', () => {
    const TOKEN = 'c2f1e0d9b8a7';
    const KEY = 'relay-key-4711';
    beforeEach(() => {
      setCloudToken(TOKEN);
      setSessionModelApiKey('kimi-k3', ` ${KEY} `);
    });
    afterEach(() => {
      clearCloudToken();
      sessionStorage.clear();
    });

    it.each<[string, (secret: string) => [string, unknown?]]>([
      ['a bare value in the message', (secret) => [`token ${secret} rejected`]],
      ['a path segment', (secret) => ['request failed', { url: `https://cloud.example.com/api/files/${secret}/x` }]],
      ['header pairs', (secret) => ['request failed', [['authorization', secret]]]],
      ['an error message', (secret) => ['request failed', new Error(`credential ${secret} expired`)]],
      ['a member name', (secret) => ['request failed', { [secret]: 1 }]],
    ])('in %s', (_label, shape) => {
      for (const secret of [TOKEN, KEY]) logError('runtime', ...shape(secret));
      const raw = localStorage.getItem(LOG_KEY)!;
      expect(raw).not.toContain(TOKEN);
      expect(raw).not.toContain(KEY);
      expect(raw).toContain('[REDACTED]');
    });

    it('in console arguments', () => {
      const target = { error: () => {}, warn: () => {}, info: () => {} } as unknown as Console;
      resetConsoleCaptureForTests();
      installConsoleCapture(target);
      target.error(new Error(`token ${TOKEN} rejected`), KEY);
      resetConsoleCaptureForTests();
      expect(stored()).toHaveLength(1);
      expect(localStorage.getItem(LOG_KEY)).not.toMatch(new RegExp(`${TOKEN}|${KEY}`));
    });
  });

  it('caps one entry at 16 KiB without splitting a character', () => {
    const huge = '日'.repeat(10_000);
    const capped = capLogText(huge);
    expect(new TextEncoder().encode(capped.split('\n…')[0]).length).toBeLessThanOrEqual(LOG_TEXT_LIMIT_BYTES);
    expect(capped).toMatch(/…\[truncated \d+ bytes\]$/);
    expect(capped).not.toContain('\uFFFD');
    const entry = logInfo('general', 'big', 'x'.repeat(100_000));
    expect(entry!.details!.length).toBeLessThan(17_000);
    expect(capLogText('short')).toBe('short');
  });
});

describe('console capture', () => {
  it('logs error, warn and info with their levels, then calls the console; plain log is left alone', () => {
    const calls: string[] = [];
    const fakeConsole = {
      error: (...args: unknown[]) => calls.push(`error:${args.length}`),
      warn: (...args: unknown[]) => calls.push(`warn:${args.length}`),
      info: (...args: unknown[]) => calls.push(`info:${args.length}`),
      log: (...args: unknown[]) => calls.push(`log:${args.length}`),
    } as unknown as Console;
    const clock = createManualClock(5);
    setClock(clock);
    resetConsoleCaptureForTests();
    installConsoleCapture(fakeConsole);
    installConsoleCapture(fakeConsole);
    fakeConsole.warn('careful', { a: 1 });
    clock.advance(1);
    fakeConsole.error(new Error('boom'));
    clock.advance(1);
    fakeConsole.info('fyi');
    fakeConsole.log('not captured');
    resetConsoleCaptureForTests();

    expect(calls).toEqual(['warn:2', 'error:1', 'info:1', 'log:1']);
    const entries = listAppLogs().reverse();
    expect(entries.map((entry) => [entry.level, entry.category])).toEqual([
      ['warn', 'console'],
      ['error', 'console'],
      ['info', 'console'],
    ]);
    expect(entries[0].message).toBe('careful {\n  "a": 1\n}');
    expect(entries[1].message.startsWith('Error: boom\n')).toBe(true);
  });
});
