// Small path, data-URL and media-type rules of project storage. Pure and synchronous.

export const LOCAL_WORKSPACE_FOLDER = 'workspace';
export const WORKSPACE_META_FILE = '_zelk_studio_meta.json';
export const PROJECT_FILE = 'project.json';
export const PROJECT_BACKUP_FILE = 'project.json.bak';
export const ASSETS_FOLDER = 'assets';
export const ASSET_MEDIA_FOLDERS = ['images', 'videos', 'audio'] as const;
export type AssetMediaFolder = (typeof ASSET_MEDIA_FOLDERS)[number];

export function stripTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, '');
}

export function stripLeadingSlashes(text: string): string {
  return text.replace(/^\/+/, '');
}

/** False for nothing, blanks, the root, slashes only and a bare drive letter (C:, d:/). */
export function isUsableFolderPath(path: string | null | undefined): path is string {
  if (typeof path !== 'string') return false;
  const trimmed = path.trim();
  if (trimmed === '' || trimmed === '/') return false;
  const withoutSlashes = stripTrailingSlashes(trimmed);
  if (withoutSlashes === '') return false;
  return !/^[a-z]:$/i.test(withoutSlashes);
}

export function localWorkspacePath(relative = ''): string {
  return relative ? `${LOCAL_WORKSPACE_FOLDER}/${relative}` : LOCAL_WORKSPACE_FOLDER;
}

/**
 * Whether an id can name a folder directly inside the storage base. Empty, ".", ".." and ids
 * with a slash or backslash never form a path (they would name the base itself or climb out).
 */
export function isProjectFolderId(projectId: unknown): projectId is string {
  return (
    typeof projectId === 'string' &&
    projectId !== '' &&
    projectId !== '.' &&
    projectId !== '..' &&
    !projectId.includes('/') &&
    !projectId.includes('\\')
  );
}

/**
 * A project-relative media path without extra slashes, or null when it is not one: it must start
 * with "assets/" and no component may be "..", empty-climbing or carry a backslash.
 */
export function normalizeProjectAssetPath(path: string): string | null {
  const normalized = stripLeadingSlashes(stripTrailingSlashes(path));
  if (!normalized.startsWith(`${ASSETS_FOLDER}/`)) return null;
  if (normalized.includes('\\')) return null;
  const parts = normalized.split('/');
  if (parts.some((part) => part === '..' || part === '.')) return null;
  return normalized;
}

export function isDataUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('data:');
}

// every reader of data URLs decodes them with the one decoder
export { dataUrlToBytes } from '../foundation/dataUrl';

const MIME_EXTENSIONS: Readonly<Record<string, string>> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
  'image/gif': 'gif',
  'image/svg+xml': 'svg',
  'image/bmp': 'bmp',
  'video/mp4': 'mp4',
  'video/webm': 'webm',
  'video/quicktime': 'mov',
  'audio/mpeg': 'mp3',
  'audio/wav': 'wav',
  'audio/ogg': 'ogg',
  'audio/aac': 'aac',
  'audio/mp4': 'm4a',
  'audio/x-m4a': 'm4a',
};

export const DEFAULT_DATA_URL_MIME = 'image/png';
export const UNKNOWN_EXTENSION = 'bin';

/** Matched exactly and case-sensitively; every other type gives "bin". */
export function extensionForMimeType(mimeType: string): string {
  return Object.hasOwn(MIME_EXTENSIONS, mimeType) ? MIME_EXTENSIONS[mimeType] : UNKNOWN_EXTENSION;
}

/**
 * The media type of a data URL: the text between "data:" and its first ";" or "," (so a URL with
 * parameters such as `data:audio/mpeg;name=a.mp3;base64,…` is still audio), "image/png" when empty.
 */
export function dataUrlMediaType(value: string): { mime: string; ext: string } {
  const match = /^data:([^;,]*)/.exec(value);
  const mime = match && match[1] !== '' ? match[1] : DEFAULT_DATA_URL_MIME;
  return { mime, ext: extensionForMimeType(mime) };
}

export function assetFolderForMimeType(mimeType: string): AssetMediaFolder {
  if (mimeType.startsWith('image/')) return 'images';
  if (mimeType.startsWith('video/')) return 'videos';
  return 'audio';
}

/** The media type a stored file's extension stands for, or null for an extension we never write. */
export function mimeTypeForExtension(extension: string): string | null {
  const ext = extension.toLowerCase();
  return Object.entries(MIME_EXTENSIONS).find(([, known]) => known === ext)?.[0] ?? null;
}
