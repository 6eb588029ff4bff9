// The texts the toast service derives from errors, and the guarded run of an action.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError } from '../../foundation/runtimeLog';
import type { RunGuardedOptions } from '../../projects/guards/useSaveTargetActions';

/** Codes of a failed media import and the dictionary key of each one's text. */
export const MEDIA_IMPORT_MESSAGE_KEYS: Readonly<Record<string, string>> = {
  'unsupported-media': 'mediaImportUnsupported',
  'source-read-failed': 'mediaImportReadFailed',
  'authorization-failed': 'mediaImportAuthorizationFailed',
  'asset-write-failed': 'mediaImportWriteFailed',
  'asset-resolve-failed': 'mediaImportResolveFailed',
  'asset-metadata-failed': 'mediaImportMetadataFallback',
};

const DEFAULT_MEDIA_IMPORT_CODE = 'asset-write-failed';

/** The code an error carries as a media import failure; any other error counts as a failed write. */
export function mediaImportCodeOf(error: unknown): string {
  if (typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'MediaImportError') {
    const code = (error as { code?: unknown }).code;
    if (typeof code === 'string' && code) return code;
  }
  return DEFAULT_MEDIA_IMPORT_CODE;
}

export function mediaImportMessage(error: unknown, t: (key: string) => string): string {
  return t(MEDIA_IMPORT_MESSAGE_KEYS[mediaImportCodeOf(error)] ?? 'mediaImportFailed');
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
