// The texts the toast service derives from errors, and the guarded run of an action.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError } from '../../foundation/runtimeLog';
import { mediaImportMessageKey } from '../../media/mediaImportErrors';
import type { RunGuardedOptions } from '../../foundation/runGuarded';

export function mediaImportMessage(error: unknown, t: (key: string) => string): string {
  return t(mediaImportMessageKey(error));
}

/** Awaits the action; a failure is logged under the label, reported, and answers null. */
export async function runGuardedAction<T>(
  label: string,
  action: () => Promise<T> | T,
  options: RunGuardedOptions,
  showToast: (message: string) => void,
): Promise<T | null> {
  try {
    return await action();
  } catch (error) {
    logError(LOG_CATEGORIES.general, label, error);
    options.onError?.(error);
    if (!options.suppressToast) {
      const own = error instanceof Error ? error.message : '';
      showToast(options.errorMessage || own || label);
    }
    return null;
  }
}
