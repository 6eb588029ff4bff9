// The error of every media import, its codes and the one table from code to dictionary text.
import type { DictionaryKey } from '../foundation/dictionaries';

export type MediaImportErrorCode =
  | 'unsupported-media'
  | 'source-read-failed'
  | 'authorization-failed'
  | 'asset-write-failed'
  | 'asset-resolve-failed'
  | 'asset-metadata-failed';

/** English texts for the runtime log; most are followed by a space and the file name. */
export const MEDIA_IMPORT_MESSAGES = {
  readFailed: 'Unable to read file:',
  writeFailed: 'Unable to write imported file:',
  persistPreviewFailed: 'Unable to persist local preview:',
  readDroppedFailed: 'Unable to read dropped file:',
  writeDroppedFailed: 'Unable to write dropped file:',
  createPreviewFailed: 'Unable to create local preview:',
  resolveFailed: 'Unable to resolve imported media:',
  renderFailed: 'Unable to render imported media:',
  metadataFailed: 'Unable to read media metadata:',
  unsupported: 'Unsupported media:',
  unknownFile: 'unknown file',
  previewRenderFailed: 'Unable to render media preview:',
  emptyUrl: 'Empty media URL',
  metadataFallback: 'Media metadata fallback applied:',
  cloudUploadFailed: 'Cloud asset upload failed; keeping the local browser copy:',
} as const;

export class MediaImportError extends Error {
  readonly code: MediaImportErrorCode;

  constructor(code: MediaImportErrorCode, message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'MediaImportError';
    this.code = code;
  }
}

const AUTHORIZATION_WORDS = ['authorize', 'permission', 'forbidden'];

/**
 * A `MediaImportError` stays as it is; any other error keeps its own message (else `message`) and
 * becomes "authorization-failed" when that message speaks of a missing grant. The shell rejects
 * with plain strings ("forbidden path: …"), so a string is read as the message of an error.
 */
export function toMediaImportError(error: unknown, code: MediaImportErrorCode, message = ''): MediaImportError {
  if (error instanceof MediaImportError) return error;
  const ownMessage = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (error instanceof Error || typeof error === 'string') {
    const lower = ownMessage.toLowerCase();
    const granted = AUTHORIZATION_WORDS.some((word) => lower.includes(word));
    return new MediaImportError(granted ? 'authorization-failed' : code, ownMessage || message, { cause: error });
  }
  return new MediaImportError(code, message, { cause: error });
}

const MESSAGE_KEYS: Readonly<Record<MediaImportErrorCode, DictionaryKey>> = {
  'unsupported-media': 'mediaImportUnsupported',
  'source-read-failed': 'mediaImportReadFailed',
  'authorization-failed': 'mediaImportAuthorizationFailed',
  'asset-write-failed': 'mediaImportWriteFailed',
  'asset-resolve-failed': 'mediaImportResolveFailed',
  'asset-metadata-failed': 'mediaImportMetadataFallback',
};

/** The dictionary key shown for any import failure; foreign errors count as failed writes. */
export function mediaImportMessageKey(error: unknown): DictionaryKey {
  const { code } = toMediaImportError(error, 'asset-write-failed');
  return Object.hasOwn(MESSAGE_KEYS, code) ? MESSAGE_KEYS[code] : 'mediaImportFailed';
}
