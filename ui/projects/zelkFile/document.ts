// Version 1 `.zelk` files: one JSON document with the media inlined as Base64.
import { MAX_PROJECT_FILE_ASSET_BYTES, MAX_SNAPSHOT_NESTING, PROJECT_FILE_KIND, PROJECT_FILE_VERSION } from './limits';
import { projectFileError } from './messages';
import { countMissingAssetIds, isValidProjectAssetId, nestsDeeperThan } from './references';
import { estimateBase64DecodedLength } from './text';

export interface ProjectFileAsset {
  id: string;
  /** the reference this asset replaced; informative only, never read back */
  originalRef: string;
  name: string;
  mimeType: string;
  base64: string;
}

export interface ProjectFileProject {
  name: string;
  snapshot: Record<string, unknown> & { nodes: unknown[]; edges: unknown[] };
}

export interface ProjectFileDocument {
  kind: typeof PROJECT_FILE_KIND;
  version: typeof PROJECT_FILE_VERSION;
  createdAt: string;
  project: ProjectFileProject;
  assets: ProjectFileAsset[];
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null;

/** `project.snapshot` has node and edge arrays. */
export function hasGraphArrays(project: unknown): boolean {
  const snapshot = isRecord(project) ? project.snapshot : undefined;
  return isRecord(snapshot) && Array.isArray(snapshot.nodes) && Array.isArray(snapshot.edges);
}

export function hasProjectName(project: unknown): boolean {
  const name = isRecord(project) ? project.name : undefined;
  return typeof name === 'string' && name.trim().length > 0;
}

/** Reads and checks the text of a version 1 file; the first failing test gives the message. */
export function parseProjectFileDocument(text: string): ProjectFileDocument {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (cause) {
    throw Object.assign(projectFileError('documentNotJson'), { cause });
  }
  return validateProjectFileDocument(value);
}

/** The checks after the JSON parse, for a value already parsed. */
export function validateProjectFileDocument(value: unknown): ProjectFileDocument {
  if (
    !isRecord(value) ||
    value.kind !== PROJECT_FILE_KIND ||
    value.version !== PROJECT_FILE_VERSION ||
    !value.project ||
    !Array.isArray(value.assets)
  ) {
    throw projectFileError('documentInvalid');
  }
  if (!hasGraphArrays(value.project)) throw projectFileError('documentMissingGraph');
  if (!hasProjectName(value.project)) throw projectFileError('documentMissingName');
  // no project file could hold it, and restoring it would overflow the stack
  if (nestsDeeperThan((value.project as Record<string, unknown>).snapshot, MAX_SNAPSHOT_NESTING)) {
    throw projectFileError('documentNotJson');
  }

  const ids = new Set<string>();
  let total = 0;
  for (const entry of value.assets as unknown[]) {
    if (!isRecord(entry) || !isValidProjectAssetId(entry.id) || ids.has(entry.id)) {
      throw projectFileError('documentBadAssetId');
    }
    if (typeof entry.name !== 'string' || typeof entry.mimeType !== 'string' || typeof entry.base64 !== 'string') {
      throw projectFileError('assetIncomplete', entry.id);
    }
    ids.add(entry.id);
    total += estimateBase64DecodedLength(entry.base64);
    if (total > MAX_PROJECT_FILE_ASSET_BYTES) throw projectFileError('documentAssetTotalTooLarge');
  }
  const missing = countMissingAssetIds((value.project as Record<string, unknown>).snapshot, ids);
  if (missing > 0) throw projectFileError('documentMissingAssets', missing);
  return value as unknown as ProjectFileDocument;
}
