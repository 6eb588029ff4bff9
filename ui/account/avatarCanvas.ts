// Draws the chosen square of the avatar picture into the 512 × 512 JPEG.
import { AVATAR_CROP } from './avatarCrop';

export function renderAvatarJpeg(
  image: CanvasImageSource,
  square: { x: number; y: number; side: number },
): string | null {
  const canvas = document.createElement('canvas');
  canvas.width = AVATAR_CROP.output;
  canvas.height = AVATAR_CROP.output;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, square.x, square.y, square.side, square.side, 0, 0, AVATAR_CROP.output, AVATAR_CROP.output);
  return canvas.toDataURL('image/jpeg', AVATAR_CROP.jpegQuality);
}
