// Which storage failures move the run from the save folder to the app-local workspace. Only I/O
// and permission failures do; a broken file, a content check or a missing medium says nothing
// about the folder and is answered where it happened.

/** A failure of the stored content itself (unreadable JSON, missing arrays, a missing medium). */
export class StorageContentError extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'StorageContentError';
  }
}

/** The native write refuses a snapshot without node and edge lists: a content check, not the disk. */
const NATIVE_CONTENT_REFUSALS = ['工程快照缺少有效的节点或连线数据'];

export function isContentFailure(error: unknown): boolean {
  if (error instanceof StorageContentError || error instanceof SyntaxError) return true;
  return typeof error === 'string' && NATIVE_CONTENT_REFUSALS.includes(error);
}
