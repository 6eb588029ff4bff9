// Inline pictures of a saved storyboard become stored media before they reach the node: a project
// file on the desktop (named by its bytes, so a repeated picture is one file), the browser media
// store in a page. Inline Base64 in project.json would be carried by every autosave and the
// local-storage copy, and soon make saving fail. Anything already a reference passes unchanged.
import { dataUrlToBytes } from '../foundation/dataUrl';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import type { StoryboardDocument } from '../canvas/records/storyboard';

const STORABLE_PICTURE = /^data:(image\/(?:png|jpeg|webp|gif));base64,/i;
export const DOODLE_ASSET_PREFIX = 'doodle_';
/** Hex digits of the SHA-256 in a stored picture's name. */
const NAME_DIGEST_LENGTH = 16;
export const PICTURE_STORE_FAILED = 'Storyboard picture kept inline: storing it failed';

export interface PictureStore {
  isDesktop: boolean;
  projectId: string;
  storeProjectAsset(projectId: string, assetId: string, value: unknown, mimeType?: string): Promise<unknown>;
  putBrowserMedia(blob: Blob, name: string, mimeType: string): Promise<string>;
}

export const isStorablePicture = (value: unknown): value is string =>
  typeof value === 'string' && STORABLE_PICTURE.test(value);

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as BufferSource);
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Stores each distinct picture once per save and answers its reference; a failure keeps the data URL. */
function createPictureSaver(store: PictureStore) {
  const saved = new Map<string, Promise<string>>();
  const storeOne = async (dataUrl: string): Promise<string> => {
    const mime = STORABLE_PICTURE.exec(dataUrl)![1].toLowerCase();
    const bytes = dataUrlToBytes(dataUrl);
    const stem = `${DOODLE_ASSET_PREFIX}${(await sha256Hex(bytes)).slice(0, NAME_DIGEST_LENGTH)}`;
    const key = `${stem}:${mime}`;
    let pending = saved.get(key);
    if (!pending) {
      pending = store.isDesktop
        ? store.storeProjectAsset(store.projectId, stem, dataUrl, mime).then((reference) => {
            if (typeof reference !== 'string') throw new Error('the picture was not stored');
            return reference;
          })
        : store.putBrowserMedia(new Blob([bytes as BlobPart], { type: mime }), `${stem}.${mime.slice(6)}`, mime);
      saved.set(key, pending);
    }
    return pending;
  };
  return async (value: unknown): Promise<unknown> => {
    if (!isStorablePicture(value)) return value;
    try {
      return await storeOne(value);
    } catch (error) {
      logWarn(LOG_CATEGORIES.projectSave, PICTURE_STORE_FAILED, {
        projectId: store.projectId,
        error: error instanceof Error ? error.message : String(error),
      });
      return value;
    }
  };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

async function withStoredField<T>(item: T, field: string, save: (value: unknown) => Promise<unknown>): Promise<T> {
  if (!isRecord(item) || !isStorablePicture(item[field])) return item;
  return { ...item, [field]: await save(item[field]) } as T;
}

/**
 * The node's picture and the document with their inline pictures stored: board drawings, slot
 * pictures and reference pictures. Nothing stored before is deleted (undo, the backup and other
 * nodes may still name it).
 */
export async function persistStoryboardPictures(
  content: string | null,
  document: StoryboardDocument,
  store: PictureStore,
): Promise<{ content: string | null; document: StoryboardDocument }> {
  const save = createPictureSaver(store);
  const boards = await Promise.all(
    document.boards.map(async (board) => {
      const drawn = await withStoredField(board, 'bitmapDataUrl', save);
      const imageSlots = await Promise.all(drawn.imageSlots.map((slot) => withStoredField(slot, 'dataUrl', save)));
      return { ...drawn, imageSlots };
    }),
  );
  const referenceLayers = await Promise.all(
    document.referenceLayers.map((layer) => withStoredField(layer, 'dataUrl', save)),
  );
  const storedContent = content === null ? null : ((await save(content)) as string);
  return { content: storedContent, document: { ...document, boards, referenceLayers } };
}
