// Version 2 `.zelk` archives: a 25-byte header, a JSON manifest, then every asset's bytes raw.
import {
  MAX_ARCHIVE_ASSETS,
  MAX_ARCHIVE_BYTE_COUNT,
  MAX_ARCHIVE_MANIFEST_BYTES,
  MAX_SNAPSHOT_NESTING,
  PROJECT_ARCHIVE_HEADER_BYTES,
  PROJECT_ARCHIVE_KIND,
  PROJECT_ARCHIVE_LENGTH_DIGITS,
  PROJECT_ARCHIVE_MAGIC,
  PROJECT_ARCHIVE_MIME_TYPE,
  PROJECT_ARCHIVE_VERSION,
} from './limits';
import { hasGraphArrays, hasProjectName, isRecord, type ProjectFileProject } from './document';
import { projectFileError } from './messages';
import { countMissingAssetIds, isValidProjectAssetId, nestsDeeperThan } from './references';
import { decodeUtf8, encodeUtf8 } from './text';
import { now } from '../../foundation/clock';

export interface ProjectArchiveAsset {
  id: string;
  name: string;
  mimeType: string;
  byteLength: number;
}

export interface ProjectArchiveManifest {
  kind: typeof PROJECT_ARCHIVE_KIND;
  version: typeof PROJECT_ARCHIVE_VERSION;
  createdAt: string;
  project: ProjectFileProject;
  assets: ProjectArchiveAsset[];
}

export interface OpenedProjectArchive extends ProjectArchiveManifest {
  /** the opened file, read by range only when an asset is restored */
  sourceBlob: Blob;
  dataOffset: number;
}

export interface ProjectArchiveInput {
  id: string;
  name: string;
  mimeType: string;
  /** the asset's bytes; blobs are joined by reference, never copied into one buffer */
  data: Blob | Uint8Array;
}

const LINE_FEED = 0x0a;
const MAGIC_BYTES = encodeUtf8(PROJECT_ARCHIVE_MAGIC);
const HEX_DIGITS = /^[0-9a-fA-F]{16}$/;

const byteSize = (data: Blob | Uint8Array) => (data instanceof Uint8Array ? data.byteLength : data.size);

/** The archive header for a manifest of `manifestBytes` bytes. */
export function projectArchiveHeader(manifestBytes: number): string {
  return `${PROJECT_ARCHIVE_MAGIC}${manifestBytes.toString(16).padStart(PROJECT_ARCHIVE_LENGTH_DIGITS, '0')}\n`;
}

export function encodeProjectArchive(
  projectName: string,
  snapshot: unknown,
  assets: readonly ProjectArchiveInput[],
  createdAt: string = new Date(now()).toISOString(),
): Blob {
  const manifest = {
    kind: PROJECT_ARCHIVE_KIND,
    version: PROJECT_ARCHIVE_VERSION,
    createdAt,
    project: { name: projectName, snapshot },
    assets: assets.map(({ id, name, mimeType, data }) => ({ id, name, mimeType, byteLength: byteSize(data) })),
  };
  const manifestBytes = encodeUtf8(JSON.stringify(manifest));
  if (manifestBytes.byteLength > MAX_ARCHIVE_MANIFEST_BYTES) throw projectFileError('manifestTooLarge');
  const parts: BlobPart[] = [projectArchiveHeader(manifestBytes.byteLength), manifestBytes as BlobPart];
  for (const asset of assets) parts.push(asset.data as BlobPart);
  return new Blob(parts, { type: PROJECT_ARCHIVE_MIME_TYPE });
}

/** Checks a parsed manifest and answers the total of its `byteLength` values. */
export function validateProjectArchiveManifest(manifest: unknown): number {
  if (
    !isRecord(manifest) ||
    manifest.kind !== PROJECT_ARCHIVE_KIND ||
    manifest.version !== PROJECT_ARCHIVE_VERSION ||
    !manifest.project ||
    !Array.isArray(manifest.assets)
  ) {
    throw projectFileError('archiveInvalid');
  }
  if (!hasGraphArrays(manifest.project)) throw projectFileError('archiveMissingGraph');
  if (!hasProjectName(manifest.project)) throw projectFileError('archiveMissingName');
  // no project file could hold it, and restoring it would overflow the stack
  if (nestsDeeperThan((manifest.project as Record<string, unknown>).snapshot, MAX_SNAPSHOT_NESTING)) {
    throw projectFileError('archiveManifestDamaged');
  }
  const entries = manifest.assets as unknown[];
  if (entries.length > MAX_ARCHIVE_ASSETS) throw projectFileError('archiveTooManyAssets');

  const ids = new Set<string>();
  let total = 0;
  for (const entry of entries) {
    if (!isRecord(entry) || !isValidProjectAssetId(entry.id) || ids.has(entry.id)) {
      throw projectFileError('archiveBadAssetId');
    }
    const { byteLength } = entry;
    if (
      typeof entry.name !== 'string' ||
      typeof entry.mimeType !== 'string' ||
      typeof byteLength !== 'number' ||
      !Number.isInteger(byteLength) ||
      byteLength < 0 ||
      byteLength > MAX_ARCHIVE_BYTE_COUNT
    ) {
      throw projectFileError('assetIncomplete', entry.id);
    }
    ids.add(entry.id);
    total += byteLength;
    if (total > MAX_ARCHIVE_BYTE_COUNT) throw projectFileError('archiveSizeOutOfRange');
  }
  const missing = countMissingAssetIds((manifest.project as Record<string, unknown>).snapshot, ids);
  if (missing > 0) throw projectFileError('archiveMissingAssets', missing);
  return total;
}

const readRange = async (source: Blob, start: number, end: number) =>
  new Uint8Array(await source.slice(start, end).arrayBuffer());

/** Reads the header and the manifest only; asset bytes stay in the file until they are sliced. */
export async function readProjectArchive(source: Blob): Promise<OpenedProjectArchive> {
  if (source.size < PROJECT_ARCHIVE_HEADER_BYTES) throw projectFileError('archiveIncomplete');
  const header = await readRange(source, 0, PROJECT_ARCHIVE_HEADER_BYTES);
  const magicMatches = MAGIC_BYTES.every((byte, index) => header[index] === byte);
  if (!magicMatches || header[PROJECT_ARCHIVE_HEADER_BYTES - 1] !== LINE_FEED) throw projectFileError('archiveInvalid');
  // bytes, not text: a multi-byte sequence must not pass as sixteen characters
  const digits = String.fromCharCode(...header.subarray(MAGIC_BYTES.length, PROJECT_ARCHIVE_HEADER_BYTES - 1));
  if (!HEX_DIGITS.test(digits)) throw projectFileError('archiveHeaderDamaged');
  const manifestBytes = parseInt(digits, 16);
  if (manifestBytes === 0 || manifestBytes > MAX_ARCHIVE_MANIFEST_BYTES) throw projectFileError('archiveManifestSize');
  const dataOffset = PROJECT_ARCHIVE_HEADER_BYTES + manifestBytes;
  if (dataOffset > source.size) throw projectFileError('archiveManifestIncomplete');

  let manifest: unknown;
  try {
    manifest = JSON.parse(decodeUtf8(await readRange(source, PROJECT_ARCHIVE_HEADER_BYTES, dataOffset)));
  } catch (cause) {
    throw Object.assign(projectFileError('archiveManifestDamaged'), { cause });
  }
  const total = validateProjectArchiveManifest(manifest);
  if (dataOffset + total !== source.size) throw projectFileError('archiveSizeMismatch');
  return { ...(manifest as ProjectArchiveManifest), sourceBlob: source, dataOffset };
}

/** The byte range of one asset, typed with its MIME type. */
export function sliceProjectArchiveAsset(archive: OpenedProjectArchive, id: string): Blob {
  let offset = archive.dataOffset;
  for (const asset of archive.assets) {
    if (asset.id === id) {
      return archive.sourceBlob.slice(offset, offset + asset.byteLength, asset.mimeType || 'application/octet-stream');
    }
    offset += asset.byteLength;
  }
  throw projectFileError('archiveMissingAsset', id);
}
