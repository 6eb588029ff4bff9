// Text of log details and console arguments, with secrets removed before anything is stored.
import { currentLogSecrets, replaceSecretValues } from './logSecrets';

const REDACTED = '[REDACTED]';

/** Field names whose values are secrets wherever they appear in logged data. */
const SECRET_FIELD =
  /password|passwd|api[-_]?key|secret|^(proxy-)?authorization$|^(access|refresh|session|id|bearer|cloud)?[-_]?token$/i;

const TEXT_RULES: Array<[RegExp, string]> = [
  // "Bearer abc.def" anywhere, including inside Authorization values
  [/\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+/gi, `$1 ${REDACTED}`],
  // header and field forms: Authorization: x, "apiKey": "x", password=x
  [
    /((?:["']?)(?:authorization|proxy-authorization|x-api-key|api[-_]?key|apikey|password|passwd|secret|(?:access|refresh|session)[-_]?token|token)(?:["']?)\s*[:=]\s*)("[^"]*"|'[^']*'|(?!\[REDACTED\])[^\s,;&}\]]+)/gi,
    `$1"${REDACTED}"`,
  ],
  // query parameters carrying keys
  [/([?&](?:key|api[-_]?key|token|access[-_]?token)=)[^&#\s"']+/gi, `$1${REDACTED}`],
  // provider-style secret keys
  [/\bsk-[A-Za-z0-9_-]{8,}/g, `sk-${REDACTED}`],
];

/**
 * The registered secret values first (a bare token has no pattern to be found by), then the
 * patterns of secrets in headers, fields, queries and keys.
 */
export function redactText(text: string, secrets: readonly string[] = currentLogSecrets()): string {
  let out = replaceSecretValues(text, secrets, REDACTED);
  for (const [pattern, replacement] of TEXT_RULES) out = out.replace(pattern, replacement);
  return out;
}

const redactingReplacer = (secrets: readonly string[]) =>
  function (this: unknown, key: string, value: unknown): unknown {
    if (key && SECRET_FIELD.test(key) && value !== null && value !== undefined && value !== '') return REDACTED;
    if (typeof value === 'string') return redactText(value, secrets);
    return value;
  };

/** Error → "name: message" (+ line break and stack); text as is; else indented JSON, else String(). */
export function formatLogDetails(value: unknown): string {
  const secrets = currentLogSecrets();
  if (value instanceof Error) {
    const head = `${value.name}: ${value.message}`;
    return redactText(value.stack ? `${head}\n${value.stack}` : head, secrets);
  }
  if (typeof value === 'string') return redactText(value, secrets);
  try {
    const json = JSON.stringify(value, redactingReplacer(secrets), 2);
    // member names are no values of the replacer: a secret used as a key is caught here
    if (typeof json === 'string') return replaceSecretValues(json, secrets, REDACTED);
  } catch {
    // circular or otherwise not serialisable: fall through to the plain form
  }
  try {
    return redactText(String(value), secrets);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/** Per-entry cap of logged text (UTF-8 bytes), so one huge value cannot fill the log's storage. */
export const LOG_TEXT_LIMIT_BYTES = 16 * 1024;

export function capLogText(text: string, limitBytes = LOG_TEXT_LIMIT_BYTES): string {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length <= limitBytes) return text;
  const kept = new TextDecoder().decode(bytes.slice(0, limitBytes)).replace(/\uFFFD$/, '');
  return `${kept}\n…[truncated ${bytes.length - limitBytes} bytes]`;
}
