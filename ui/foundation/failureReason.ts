// How a failed user action reads in a toast: the action's own text, and beneath it the reason the
// host or the system gave ("No space left on device"), which would otherwise reach only the log.

/** The plain text a failure carries: a host or service refusal as given, or an error's message. */
export function failureReason(error: unknown): string {
  if (typeof error === 'string') return error.trim();
  if (error instanceof Error) return error.message.trim();
  return '';
}

/** The text, with the failure's reason on a line beneath it when there is one to add. */
export function withFailureReason(text: string, error: unknown): string {
  const reason = failureReason(error);
  return reason && reason !== text ? `${text}\n${reason}` : text;
}

/**
 * A flow's failure toast: an error the interface raised shows its own text (and the failure that
 * caused it beneath); a plain refusal of the host or a service shows the flow's fixed text, with
 * the refusal beneath.
 */
export function flowFailureText(error: unknown, fixedText: string): string {
  if (error instanceof Error && error.message) return withFailureReason(error.message, error.cause);
  return withFailureReason(fixedText, error);
}
