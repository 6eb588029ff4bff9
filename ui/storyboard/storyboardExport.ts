// What leaves the editor as files: a board's PNG and the storyboard as one self-contained JSON
// document, its stored pictures read back and inlined as data URLs (remote addresses stay).
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import { guessMimeFromFileName } from '../media/mediaKinds';
import { isBrowserMediaRef, PROJECT_ASSET_PREFIX } from '../media/mediaReferences';
import { blobToDataUrl, type PictureReader } from './boardBitmaps';
import type { StoryboardDocument } from '../canvas/records/storyboard';

export const STORYBOARD_JSON_NAME = 'zelk-doodle-storyboard.json';
export const boardPngName = (position: number) => `zelk-doodle-board-${position}.png`;
export const EXPORT_PICTURE_UNREADABLE = 'Storyboard export kept a picture reference: reading it failed';

export const isStoredPicture = (value: unknown): value is string =>
  typeof value === 'string' && (value.startsWith(PROJECT_ASSET_PREFIX) || isBrowserMediaRef(value));

const IMAGE_SIGNATURES: readonly [string, number[]][] = [
  ['image/png', [0x89, 0x50, 0x4e, 0x47]],
  ['image/jpeg', [0xff, 0xd8, 0xff]],
  ['image/gif', [0x47, 0x49, 0x46]],
];

/** The picture type by its first bytes: a browser-store reference carries no file extension. */
async function sniffImageType(blob: Blob): Promise<string | null> {
  const head = new Uint8Array(await blob.slice(0, 12).arrayBuffer());
  const found = IMAGE_SIGNATURES.find(([, bytes]) => bytes.every((byte, index) => head[index] === byte));
  if (found) return found[0];
  const text = String.fromCharCode(...head);
  return text.startsWith('RIFF') && text.slice(8, 12) === 'WEBP' ? 'image/webp' : null;
}

/** The bytes behind a stored picture as a Blob of its picture type. */
export async function readStoredPicture(reference: string, read: PictureReader): Promise<Blob> {
  const bytes = await read(reference);
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart]);
  if (blob.type.startsWith('image/')) return blob;
  const type = (await sniffImageType(blob)) ?? (guessMimeFromFileName(reference.split(/[?#]/)[0]) || 'image/png');
  return new Blob([blob], { type });
}

/** Every stored picture of the document inlined; one that cannot be read keeps its reference. */
export async function inlineStoredPictures(
  document: StoryboardDocument,
  read: PictureReader,
): Promise<StoryboardDocument> {
  const inlined = new Map<string, Promise<string>>();
  const inline = async (value: unknown) => {
    if (!isStoredPicture(value)) return value;
    let pending = inlined.get(value);
    if (!pending) {
      pending = readStoredPicture(value, read).then(blobToDataUrl);
      inlined.set(value, pending);
    }
    try {
      return await pending;
    } catch (error) {
      logWarn(LOG_CATEGORIES.general, EXPORT_PICTURE_UNREADABLE, {
        reference: value,
        error: error instanceof Error ? error.message : String(error),
      });
      return value;
    }
  };
  const boards = await Promise.all(
    document.boards.map(async (board) => ({
      ...board,
      bitmapDataUrl: (await inline(board.bitmapDataUrl)) as string,
      imageSlots: await Promise.all(
        board.imageSlots.map(async (slot) =>
          slot.dataUrl ? { ...slot, dataUrl: (await inline(slot.dataUrl)) as string } : slot,
        ),
      ),
    })),
  );
  const referenceLayers = await Promise.all(
    document.referenceLayers.map(async (layer) => ({ ...layer, dataUrl: (await inline(layer.dataUrl)) as string })),
  );
  return { ...document, boards, referenceLayers };
}

export const storyboardJsonBlob = (document: StoryboardDocument) =>
  new Blob([JSON.stringify(document, null, 2)], { type: 'application/json' });
