// Picked or dropped image files read as data URLs; saving turns them into stored media later.
import { blobToDataUrl } from './boardBitmaps';
import type { PickedPicture } from './slots';

export const isImageFile = (file: Blob) => file.type.toLowerCase().startsWith('image/');

/** The image files among them, in order; files of another type and unreadable files add nothing. */
export async function readImageFiles(files: Iterable<File>): Promise<PickedPicture[]> {
  const images = [...files].filter(isImageFile);
  const read = await Promise.all(
    images.map(async (file) => {
      const dataUrl = await blobToDataUrl(file).catch(() => null);
      return dataUrl ? [{ dataUrl, name: file.name }] : [];
    }),
  );
  return read.flat();
}
