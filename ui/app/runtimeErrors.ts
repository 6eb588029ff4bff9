// Texts of uncaught errors and the ones that never raise a notice or the fatal screen.

/** Web-view noise: cross-origin script errors, DOM removals raced by extensions, stale resource ids. */
const DOM_REMOVAL_FAILURES = [
  "Failed to execute 'removeChild' on 'Node'",
  'The node to be removed is not a child of this node',
];

export function shouldIgnoreRuntimeNotice(message: string): boolean {
  const trimmed = message.trim();
  if (trimmed === 'Script error.') return true;
  if (DOM_REMOVAL_FAILURES.some((text) => message.includes(text))) return true;
  return /^The resource id \d+ is invalid\.?$/i.test(trimmed);
}

/** A render failure the boundary survives by rendering its children again. */
export function isIgnorableRenderFailure(message: string): boolean {
  return DOM_REMOVAL_FAILURES.some((text) => message.includes(text));
}

export function stringifyRuntimeError(value: unknown): string {
  if (value instanceof Error) return value.message || value.name;
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    return typeof json === 'string' ? json : 'Unknown runtime error';
  } catch {
    return 'Unknown runtime error';
  }
}

export function renderFailureMessage(error: unknown): string {
  const message = error instanceof Error ? error.message : (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : 'Unknown error';
}
