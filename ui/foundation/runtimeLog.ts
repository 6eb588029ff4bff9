// The runtime log: the newest 250 structured entries in local storage, fed by explicit calls and by
// the console capture. Writing never fails the caller.
import { now } from './clock';
import { dispatchWindowEvent, WINDOW_EVENTS } from './events';
import { timestampId } from './ids';
import { LOG_CATEGORIES } from './logCategories';
import { capLogText, formatLogDetails, redactText } from './logDetails';
import { migrateLegacyStorage, safeGetItem, safeSetItem, scopedStorageKey } from './storage';
import { SCOPED_KEYS } from './storageKeys';

export type AppLogLevel = 'info' | 'warn' | 'error';

export interface AppLogEntry {
  id: string;
  timestamp: number;
  level: AppLogLevel;
  category: string;
  message: string;
  details?: string;
}

export const APP_LOG_LIMIT = 250;

/** A failed clipboard write is noise from the web view, never worth an entry. */
const CLIPBOARD_FAILURE = "Failed to execute 'writeText' on 'Clipboard'";
const isFilteredMessage = (message: string) => message.includes(CLIPBOARD_FAILURE);

let logKey: string | null = null;

/** The log's key keeps the namespace of the moment the interface started, for the page's lifetime. */
function appLogsKey(): string {
  if (logKey === null) {
    migrateLegacyStorage();
    logKey = scopedStorageKey(SCOPED_KEYS.appLogs);
  }
  return logKey;
}

/** Lets tests compute the key again under another namespace. */
export function resetAppLogsKeyForTests(): void {
  logKey = null;
}

function isEntry(value: unknown): value is AppLogEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.id === 'string' &&
    typeof entry.timestamp === 'number' &&
    typeof entry.level === 'string' &&
    typeof entry.category === 'string' &&
    typeof entry.message === 'string' &&
    !isFilteredMessage(entry.message)
  );
}

function parseLogs(raw: string | null): AppLogEntry[] {
  if (!raw) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
  } catch {
    return [];
  }
}

const readStoredLogs = () => parseLogs(safeGetItem(appLogsKey()));

/**
 * What this page last stored, with each entry's text: while the stored text is still that one, an
 * append adds one entry's text instead of parsing and serialising the whole log again.
 */
let lastStored: { key: string; text: string; entries: string[] } | null = null;

/** The stored log as the texts of its entries; they join to the same text as JSON.stringify of the entries. */
function storedEntryTexts(key: string): string[] {
  const raw = safeGetItem(key);
  if (lastStored && lastStored.key === key && raw === lastStored.text) return lastStored.entries;
  return parseLogs(raw).map((entry) => JSON.stringify(entry));
}

function writeStoredLogs(entries: string[]): void {
  const key = appLogsKey();
  const text = `[${entries.join(',')}]`;
  lastStored = null;
  if (!safeSetItem(key, text)) return;
  lastStored = { key, text, entries };
  dispatchWindowEvent(WINDOW_EVENTS.appLogsUpdated);
}

function appendLog(level: AppLogLevel, category: string, message: string, details?: unknown): AppLogEntry | undefined {
  if (isFilteredMessage(message)) return undefined;
  const entry: AppLogEntry = {
    id: timestampId('log_', 6),
    timestamp: now(),
    level,
    category,
    message: capLogText(redactText(message)),
  };
  if (details !== undefined) entry.details = capLogText(formatLogDetails(details));
  const entries = [...storedEntryTexts(appLogsKey()), JSON.stringify(entry)];
  writeStoredLogs(entries.slice(-APP_LOG_LIMIT));
  return entry;
}

export const logInfo = (category: string, message: string, details?: unknown) =>
  appendLog('info', category, message, details);
export const logWarn = (category: string, message: string, details?: unknown) =>
  appendLog('warn', category, message, details);
export const logError = (category: string, message: string, details?: unknown) =>
  appendLog('error', category, message, details);

/** Every valid stored entry, newest first. */
export function listAppLogs(): AppLogEntry[] {
  return readStoredLogs().sort((a, b) => b.timestamp - a.timestamp);
}

export function clearAppLogs(): void {
  writeStoredLogs([]);
}

export function subscribeAppLogs(listener: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const handler = () => listener();
  window.addEventListener(WINDOW_EVENTS.appLogsUpdated, handler);
  return () => window.removeEventListener(WINDOW_EVENTS.appLogsUpdated, handler);
}

let consoleCaptured = false;

/** Mirrors console error, warning and info output into the log; once per page. */
export function installConsoleCapture(target: Console = console): void {
  if (consoleCaptured) return;
  consoleCaptured = true;
  const methods: Array<['error' | 'warn' | 'info', AppLogLevel]> = [
    ['error', 'error'],
    ['warn', 'warn'],
    ['info', 'info'],
  ];
  for (const [method, level] of methods) {
    const previous = target[method].bind(target);
    target[method] = (...args: unknown[]) => {
      try {
        appendLog(level, LOG_CATEGORIES.console, args.map(formatLogDetails).join(' '));
      } catch {
        // the console itself must keep working
      }
      previous(...args);
    };
  }
}

/** Allows a fresh capture on another console (tests). */
export function resetConsoleCaptureForTests(): void {
  consoleCaptured = false;
}
