// The asset library as workspace root state: the one list and its one writer. Every change is
// written back whole; the list is shared by all projects.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError } from '../../foundation/runtimeLog';
import { importMedia } from '../../media/mediaImport';
import type { MediaImportError } from '../../media/mediaImportErrors';
import { resolveNodeContent } from '../../media/mediaReferences';
import {
  newAssetRecord,
  readStoredAssets,
  shownAssets,
  writeStoredAssets,
  type AssetAddition,
  type AssetRecord,
} from './assetRecords';
import { uploadAssetFiles } from './assetUploads';

export type AssetMetadataPatch = Partial<Pick<AssetRecord, 'prompt' | 'description'>>;

const reportUploadFailure = (error: MediaImportError) => {
  console.error(error.message);
  logError(LOG_CATEGORIES.assetLibrary, error.message);
};

export function useAssetLibrary(currentProjectId: string) {
  const [assets, setAssets] = useState<AssetRecord[]>(readStoredAssets);
  const written = useRef(assets);
  useEffect(() => {
    if (written.current === assets) return;
    written.current = assets;
    writeStoredAssets(assets);
  }, [assets]);

  const projectIdRef = useRef(currentProjectId);
  useEffect(() => {
    projectIdRef.current = currentProjectId;
  }, [currentProjectId]);

  /** A record made elsewhere (a video clip) at the front. */
  const addAssetRecord = useCallback(
    (fields: Omit<AssetRecord, 'id' | 'createdAt'>) => setAssets((list) => [newAssetRecord(fields), ...list]),
    [],
  );
  /** A card's result at the front, tied to the open project. */
  const onAssetAdd = useCallback(
    ({ name, type, data, prompt }: AssetAddition) =>
      addAssetRecord({
        name,
        type,
        data,
        ...(prompt !== undefined ? { prompt } : {}),
        projectId: projectIdRef.current,
      }),
    [addAssetRecord],
  );
  const deleteAsset = useCallback((id: string) => setAssets((list) => list.filter((asset) => asset.id !== id)), []);
  const updateAssetMetadata = useCallback(
    (id: string, patch: AssetMetadataPatch) =>
      setAssets((list) => list.map((asset) => (asset.id === id ? { ...asset, ...patch } : asset))),
    [],
  );
  const uploadFiles = useCallback(
    (files: readonly File[], projectId: string) =>
      uploadAssetFiles(files, projectId, {
        importMedia,
        append: (record) => setAssets((list) => [...list, record]),
        reportFailure: reportUploadFailure,
      }),
    [],
  );
  const resolveAssetUrl = useCallback(
    (projectId: string, reference: string) => resolveNodeContent(projectId, reference),
    [],
  );
  const visibleAssets = useMemo(() => shownAssets(assets, currentProjectId), [assets, currentProjectId]);

  return {
    assets,
    setAssets,
    visibleAssets,
    addAssetRecord,
    onAssetAdd,
    deleteAsset,
    updateAssetMetadata,
    uploadFiles,
    resolveAssetUrl,
  };
}

export type AssetLibrary = ReturnType<typeof useAssetLibrary>;
