// File-name forms of project and asset names, and the tests that say which strings are media.

import {
  FILE_NAME_MAX_BYTES,
  MAX_ASSET_FILE_NAME_UNITS,
  MAX_PROJECT_FILE_NAME_UNITS,
  PORTABLE_FOLDER_EXTENSION,
  PORTABLE_STAGING_EXTRA_BYTES,
  PROJECT_FILE_EXTENSION,
  SHELL_WRITE_EXTRA_BYTES,
} from './limits';

export const DEFAULT_PROJECT_FILE_NAME = 'ZelkAI-Project';
export const DEFAULT_ASSET_FILE_NAME = 'asset';

const RESERVED_RUN = /[\\/:*?"<>|]+/g;
// Tab, LF, VT, FF, CR, blank, NBSP, BOM, line/paragraph separators and every Unicode space separator.
const WHITE_SPACE_RUN = /[\t\n\v\f\r \u00a0\ufeff\u2028\u2029\p{Zs}]+/gu;
const EDGE_WHITE_SPACE =
  /^[\t\n\v\f\r \u00a0\ufeff\u2028\u2029\p{Zs}]+|[\t\n\v\f\r \u00a0\ufeff\u2028\u2029\p{Zs}]+$/gu;

const replaceRuns = (text: string) => text.replace(RESERVED_RUN, '-').replace(WHITE_SPACE_RUN, ' ');

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

/**
 * At most `limit` UTF-16 units, one fewer where the cut would split a surrogate pair, and never a
 * lone surrogate: the host refuses a call whose arguments are not well-formed text.
 */
function cutToUnits(text: string, limit: number): string {
  const cut = text.length > limit && /[\ud800-\udbff]/.test(text[limit - 1] ?? '') ? limit - 1 : limit;
  return text.slice(0, cut).replace(LONE_SURROGATE, '\ufffd');
}

/** The longest start of a well-formed text whose UTF-8 form fits in `limit` bytes. */
function cutToUtf8Bytes(text: string, limit: number): string {
  let bytes = 0;
  let end = 0;
  for (const char of text) {
    const code = char.codePointAt(0)!;
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes > limit) break;
    end += char.length;
  }
  return text.slice(0, end);
}

const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

export function sanitizeProjectFileName(name: string): string {
  const cut = cutToUnits(replaceRuns(name.replace(EDGE_WHITE_SPACE, '')), MAX_PROJECT_FILE_NAME_UNITS);
  return cut || DEFAULT_PROJECT_FILE_NAME;
}

export function sanitizeAssetFileName(name: string): string {
  return cutToUnits(replaceRuns(name), MAX_ASSET_FILE_NAME_UNITS) || DEFAULT_ASSET_FILE_NAME;
}

/**
 * A project's file-name form with `extension`, short enough in bytes that the hidden sibling the
 * host writes first (`extraBytes` longer) still fits the file system's name limit.
 */
function offeredName(projectName: string, extension: string, extraBytes: number): string {
  const limit = FILE_NAME_MAX_BYTES - extraBytes - utf8Bytes(extension);
  // a second pass drops a blank that either cut left at the end
  return `${sanitizeProjectFileName(cutToUtf8Bytes(sanitizeProjectFileName(projectName), limit))}${extension}`;
}

/** The offered file name of a project: its file-name form and ".zelk". */
export const projectFileNameFor = (projectName: string) =>
  offeredName(projectName, PROJECT_FILE_EXTENSION, SHELL_WRITE_EXTRA_BYTES);

/** The offered name of a portable folder: its file-name form and ".zelkproject". */
export const portableFolderNameFor = (projectName: string) =>
  offeredName(projectName, PORTABLE_FOLDER_EXTENSION, PORTABLE_STAGING_EXTRA_BYTES);

/**
 * The project name a saved file gives: the chosen file's name without ".zelk". Null when the user
 * kept the offered name, so a project keeps its own name (the untitled default among them).
 */
export function projectNameOfSavedFile(offeredFileName: string, chosenFileName: string): string | null {
  const fileName = chosenFileName.slice(
    Math.max(chosenFileName.lastIndexOf('/'), chosenFileName.lastIndexOf('\\')) + 1,
  );
  if (fileName === offeredFileName) return null;
  const stem = fileName.toLowerCase().endsWith(PROJECT_FILE_EXTENSION)
    ? fileName.slice(0, -PROJECT_FILE_EXTENSION.length)
    : fileName;
  return stem.trim() === '' ? null : stem.trim();
}

const MEDIA_EXTENSION = /\.(png|jpe?g|webp|gif|mp4|webm|mov|mp3|wav|m4a)(?:[?#]|$)/i;

export function isRemoteMediaUrl(value: string): boolean {
  return /^https?:\/\//i.test(value) && MEDIA_EXTENSION.test(value);
}

export const isMediaDataUrl = (value: string) => /^data:(image|video|audio)\//i.test(value);

/** Strings whose bytes a `.zelk` file must carry; every other string stays in the file as text. */
export function isPackableMediaRef(value: string): boolean {
  return (
    value.startsWith('browser-media://') ||
    value.startsWith('assets/') ||
    value.startsWith('blob:') ||
    isMediaDataUrl(value) ||
    isRemoteMediaUrl(value)
  );
}

const MIME_BY_EXTENSION: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
  mp4: 'video/mp4',
  webm: 'video/webm',
  mov: 'video/quicktime',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
  m4a: 'audio/mp4',
};

/** By the text after the last "." of the whole reference, so a query left behind gives the fallback. */
export function guessAssetMimeType(reference: string): string {
  const dot = reference.lastIndexOf('.');
  const extension = dot < 0 ? '' : reference.slice(dot + 1).toLowerCase();
  return Object.hasOwn(MIME_BY_EXTENSION, extension) ? MIME_BY_EXTENSION[extension] : 'application/octet-stream';
}

const afterLastSlash = (reference: string) => reference.slice(reference.lastIndexOf('/') + 1);

/** The name of a reference in messages and fetched assets: its last segment without the query. */
export function referenceDisplayName(reference: string): string {
  return afterLastSlash(reference).split('?')[0] || reference;
}

/** The last path segment, or the fallback when the reference ends with "/". */
export const lastSegmentOr = (reference: string, fallback: string) => afterLastSlash(reference) || fallback;

/** The last segment cut before its query, or the fallback. */
export const lastSegmentWithoutQueryOr = (reference: string, fallback: string) =>
  afterLastSlash(reference).split('?')[0] || fallback;
