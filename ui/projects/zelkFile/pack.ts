// Packing a snapshot's media: each distinct media string is loaded once, one after another in walk
// order, so the N-th asset is always asset-N and the ids are the same on every save.
import type { ProjectFileEnvironment } from './environment';
import { MAX_ARCHIVE_ASSETS, MAX_PROJECT_FILE_ASSET_BYTES } from './limits';
import { projectFileError } from './messages';
import {
  guessAssetMimeType,
  isPackableMediaRef,
  lastSegmentOr,
  lastSegmentWithoutQueryOr,
  referenceDisplayName,
  sanitizeAssetFileName,
} from './names';
import { forEachSnapshotString, mapSnapshotStrings, zelkAssetReference } from './references';

export interface LoadedProjectAsset {
  data: Uint8Array | Blob;
  mimeType: string;
  name: string;
}

export interface PackedProjectAsset extends LoadedProjectAsset {
  id: string;
  originalRef: string;
}

export type ProjectAssetLoader = (reference: string) => Promise<LoadedProjectAsset | null>;

export interface PackedSnapshot {
  snapshot: unknown;
  assets: PackedProjectAsset[];
}

const sizeOf = (data: Uint8Array | Blob) => (data instanceof Uint8Array ? data.byteLength : data.size);

/**
 * Replaces every packable string by "zelk-asset://asset-N". `admit` runs before an asset joins the
 * list (limits); a packable string the loader cannot read ends the save.
 */
export async function packSnapshotMedia(
  snapshot: unknown,
  load: ProjectAssetLoader,
  admit: (listed: readonly PackedProjectAsset[], asset: LoadedProjectAsset) => void = () => {},
): Promise<PackedSnapshot> {
  const references: string[] = [];
  const seen = new Set<string>();
  forEachSnapshotString(snapshot, (text) => {
    if (!seen.has(text) && isPackableMediaRef(text)) {
      seen.add(text);
      references.push(text);
    }
  });
  const assets: PackedProjectAsset[] = [];
  const replacements = new Map<string, string>();
  for (const reference of references) {
    const loaded = await load(reference);
    if (!loaded) throw projectFileError('unreadableAsset', referenceDisplayName(reference));
    admit(assets, loaded);
    const id = `asset-${assets.length + 1}`;
    assets.push({ ...loaded, id, originalRef: reference });
    replacements.set(reference, zelkAssetReference(id));
  }
  return { snapshot: mapSnapshotStrings(snapshot, (text) => replacements.get(text) ?? text), assets };
}

type LoaderVersion = 1 | 2;

/** The loader of one file version; version 1 keeps bytes and checks sizes, version 2 keeps blobs. */
export function createAssetLoader(
  version: LoaderVersion,
  projectId: string,
  environment: ProjectFileEnvironment,
): ProjectAssetLoader {
  const capped = version === 1;
  const assetName = (name: string) => (capped ? name : sanitizeAssetFileName(name));
  const finish = async (data: Blob, mimeType: string, name: string): Promise<LoadedProjectAsset> => ({
    data: capped ? new Uint8Array(await data.arrayBuffer()) : data,
    mimeType,
    name: assetName(name),
  });

  return async (reference) => {
    if (reference.startsWith('browser-media://')) {
      const blob = environment.browserMedia ? await environment.browserMedia.get(reference) : null;
      if (!blob) return null;
      if (capped && blob.size > MAX_PROJECT_FILE_ASSET_BYTES) {
        throw projectFileError('browserAssetTooLarge', lastSegmentOr(reference, '未命名素材'));
      }
      return finish(blob, blob.type || 'application/octet-stream', lastSegmentOr(reference, 'asset'));
    }
    if (reference.startsWith('assets/')) {
      const bytes = await environment.readProjectAsset(projectId, reference);
      const data = capped ? bytes : new Blob([bytes as BlobPart]);
      return { data, mimeType: guessAssetMimeType(reference), name: assetName(lastSegmentOr(reference, 'asset')) };
    }
    const fetched = await environment.fetchMedia(reference);
    if (!fetched || !fetched.ok) return null;
    if (capped && fetched.body.size > MAX_PROJECT_FILE_ASSET_BYTES) throw projectFileError('remoteAssetTooLarge');
    const mimeType = fetched.contentType || guessAssetMimeType(reference);
    return finish(fetched.body, mimeType, lastSegmentWithoutQueryOr(reference, 'asset'));
  };
}

/** Version 1: a running total of the media bytes. */
export function admitWithinTotal(): (listed: readonly PackedProjectAsset[], asset: LoadedProjectAsset) => void {
  let total = 0;
  return (_listed, asset) => {
    total += sizeOf(asset.data);
    if (total > MAX_PROJECT_FILE_ASSET_BYTES) throw projectFileError('assetTotalTooLargeToSave');
  };
}

/** Version 2: at most 10,000 assets. */
export function admitWithinCount(listed: readonly PackedProjectAsset[]): void {
  if (listed.length >= MAX_ARCHIVE_ASSETS) throw projectFileError('tooManyAssetsToSave');
}
