// Limits and fixed values of the two `.zelk` formats.

export const PROJECT_FILE_KIND = 'zelk-ai-studio-project';
export const PROJECT_FILE_VERSION = 1;
export const PROJECT_ARCHIVE_KIND = 'zelk-ai-studio-project-archive';
export const PROJECT_ARCHIVE_VERSION = 2;
export const PROJECT_ARCHIVE_MIME_TYPE = 'application/x-zelk-project';
export const PROJECT_FILE_EXTENSION = '.zelk';

/** "ZELKAI2" and a line feed: the first line of every archive. */
export const PROJECT_ARCHIVE_MAGIC = 'ZELKAI2\n';
export const PROJECT_ARCHIVE_LENGTH_DIGITS = 16;
/** magic (8) + manifest length digits (16) + line feed (1) */
export const PROJECT_ARCHIVE_HEADER_BYTES = 25;

/** Whole text of a version 1 document: Base64 inflates media by 4/3, so this leaves room for the snapshot. */
export const MAX_PROJECT_FILE_BYTES = 700 * 1024 * 1024;
export const MAX_PROJECT_FILE_V1_BYTES = MAX_PROJECT_FILE_BYTES;
/** Media of a version 1 file before encoding, in total and per browser record or fetched body. */
export const MAX_PROJECT_FILE_ASSET_BYTES = 512 * 1024 * 1024;
/** Bounds the JSON parse of an archive's manifest. */
export const MAX_ARCHIVE_MANIFEST_BYTES = 64 * 1024 * 1024;
export const MAX_PROJECT_ARCHIVE_MANIFEST_BYTES = MAX_ARCHIVE_MANIFEST_BYTES;
export const MAX_ARCHIVE_ASSETS = 10_000;
export const MAX_PROJECT_ARCHIVE_ASSETS = MAX_ARCHIVE_ASSETS;
/** Byte counts must stay exact in a JavaScript number. */
export const MAX_ARCHIVE_BYTE_COUNT = Number.MAX_SAFE_INTEGER;

export const MAX_PROJECT_FILE_NAME_UNITS = 80;
export const MAX_ASSET_FILE_NAME_UNITS = 120;
export const PORTABLE_FOLDER_EXTENSION = '.zelkproject';
/** The longest name a file system on Linux takes, in bytes. */
export const FILE_NAME_MAX_BYTES = 255;
/** The host's write sibling: "." + name + "." + up to 20 random digits + ".tmp". */
export const SHELL_WRITE_EXTRA_BYTES = 26;
/** The export's staging sibling: "." + name + "-portable-" + pid (up to 7 digits) + "-" + 19-digit ns + ".tmp". */
export const PORTABLE_STAGING_EXTRA_BYTES = 42;
export const MAX_PROJECT_ASSET_ID_LENGTH = 128;
/** Levels of arrays and objects a snapshot may nest, itself the first: the project file reader's own limit. */
export const MAX_SNAPSHOT_NESTING = 127;

export const ZELK_ASSET_PREFIX = 'zelk-asset://';

const KIB = 1024;
const MIB = 1024 * 1024;

/** "512 MB", "700 MB", "1 KB": sizes as the messages show them (binary units, rounded up). */
export function formatSizeLimit(bytes: number): string {
  if (bytes < MIB) return `${Math.max(1, Math.ceil(bytes / KIB))} KB`;
  return `${Math.ceil(bytes / MIB)} MB`;
}
