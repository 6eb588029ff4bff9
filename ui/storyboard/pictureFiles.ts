// Picked or dropped image files read as data URLs; saving turns them into stored media later.
import type { PickedPicture } from './slots';

export const isImageFile = (file: Blob) => file.type.toLowerCase().startsWith('image/');

function readAsDataUrl(file: Blob): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.onabort = () => resolve(null);
    reader.readAsDataURL(file);
  });
}

/** The image files among them, in order; files of another type and unreadable files add nothing. */
export async function readImageFiles(files: Iterable<File>): Promise<PickedPicture[]> {
  const images = [...files].filter(isImageFile);
  const read = await Promise.all(
    images.map(async (file) => {
      const dataUrl = await readAsDataUrl(file);
      return dataUrl ? [{ dataUrl, name: file.name }] : [];
    }),
  );
  return read.flat();
}
