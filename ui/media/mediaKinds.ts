// File-type tests of the media import: the kind of a medium, its MIME type by file name, and the
// documents a text node accepts.
export type MediaKind = 'image' | 'video' | 'audio';

export const MEDIA_KINDS: readonly MediaKind[] = ['image', 'video', 'audio'];

/** The largest document a text node's own upload accepts. */
export const TEXT_DOCUMENT_MAX_BYTES = 5 * 1024 * 1024;

export const OCTET_STREAM = 'application/octet-stream';

const MIME_BY_EXTENSION: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  avi: 'video/x-msvideo',
  webm: 'video/webm',
  mkv: 'video/x-matroska',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  ogg: 'audio/ogg',
  flac: 'audio/flac',
  aac: 'audio/aac',
  m4a: 'audio/mp4',
};

const EXTENSIONS: Readonly<Record<MediaKind, readonly string[]>> = {
  image: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg'],
  video: ['mp4', 'mov', 'avi', 'webm', 'mkv'],
  audio: ['mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a'],
};

const TEXT_DOCUMENT_EXTENSIONS = ['txt', 'md', 'doc', 'docx'];

const hasExtension = (name: string, extensions: readonly string[]) => {
  const lower = name.toLowerCase();
  return extensions.some((extension) => lower.endsWith(`.${extension}`));
};

export const isMediaKind = (value: unknown): value is MediaKind => MEDIA_KINDS.includes(value as MediaKind);

/** Video before audio: a ".mp3" typed "video/mp4" is a video. */
export function detectMediaKind(name: string, mimeType = ''): MediaKind {
  const mime = mimeType.toLowerCase();
  if (mime.startsWith('video/') || hasExtension(name, EXTENSIONS.video)) return 'video';
  if (mime.startsWith('audio/') || hasExtension(name, EXTENSIONS.audio)) return 'audio';
  return 'image';
}

/** The given type when there is one, else the type of the name's extension. */
export function guessMimeFromFileName(name: string, mimeType = ''): string {
  if (mimeType) return mimeType;
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  return Object.hasOwn(MIME_BY_EXTENSION, extension) ? MIME_BY_EXTENSION[extension] : OCTET_STREAM;
}

type NamedFile = Pick<File, 'name' | 'type'>;

const isFileOfKind = (file: NamedFile, kind: MediaKind) =>
  (file.type ?? '').toLowerCase().startsWith(`${kind}/`) || hasExtension(file.name ?? '', EXTENSIONS[kind]);

export const isImageFile = (file: NamedFile) => isFileOfKind(file, 'image');
export const isVideoFile = (file: NamedFile) => isFileOfKind(file, 'video');
export const isAudioFile = (file: NamedFile) => isFileOfKind(file, 'audio');

export const isTextDocumentName = (nameOrPath: string) => hasExtension(nameOrPath, TEXT_DOCUMENT_EXTENSIONS);
export const isTextDocumentFile = (file: Pick<File, 'name'>) => isTextDocumentName(file.name ?? '');

function greatestCommonDivisor(a: number, b: number): number {
  while (b !== 0) [a, b] = [b, a % b];
  return a;
}

/** "w:h" in lowest terms of the rounded sides; undefined when a side is missing or rounds to 0. */
export function formatReducedRatio(width: number | undefined, height: number | undefined): string | undefined {
  const w = Number.isFinite(width) ? Math.round(Math.abs(width as number)) : 0;
  const h = Number.isFinite(height) ? Math.round(Math.abs(height as number)) : 0;
  if (w === 0 || h === 0) return undefined;
  const divisor = greatestCommonDivisor(w, h);
  return `${w / divisor}:${h / divisor}`;
}
