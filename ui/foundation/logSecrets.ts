// Secret values the runtime log removes wherever they occur, whatever shape carries them. Their
// owners register where to read them (the cloud token, the session's relay keys), so the log
// depends on none of those modules.

export type LogSecretSource = () => Iterable<string>;

const sources = new Set<LogSecretSource>();

/** Shorter values are no credential, and replacing them would garble ordinary log text. */
const MIN_REDACTED_SECRET_LENGTH = 4;

/** Adds a source read before every log entry is stored; the answer removes it again. */
export function registerLogSecretSource(source: LogSecretSource): () => void {
  sources.add(source);
  return () => sources.delete(source);
}

/** The current values, trimmed, longest first so a secret holding another is replaced whole. */
export function currentLogSecrets(): string[] {
  const values = new Set<string>();
  for (const source of sources) {
    try {
      for (const value of source()) {
        const trimmed = typeof value === 'string' ? value.trim() : '';
        if (trimmed.length >= MIN_REDACTED_SECRET_LENGTH) values.add(trimmed);
      }
    } catch {
      // an unreadable source must not stop the entry; the patterns still apply
    }
  }
  return [...values].sort((a, b) => b.length - a.length);
}

/** Every occurrence of each secret, and of its escaped JSON form, replaced by `replacement`. */
export function replaceSecretValues(text: string, secrets: readonly string[], replacement: string): string {
  let out = text;
  for (const secret of secrets) {
    out = out.split(secret).join(replacement);
    const escaped = JSON.stringify(secret).slice(1, -1);
    if (escaped !== secret) out = out.split(escaped).join(replacement);
  }
  return out;
}
