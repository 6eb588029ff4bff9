// The library upload input's action: the picked files become assets of the open project, under
// the guarded runner with the import message of the first failure.
import { useCallback, type Dispatch, type SetStateAction } from 'react';
import type { ImportedMedia } from '../../media/importedMedia';
import { getSavePath } from '../../projects/storageLocation';
import { useLatest } from '../../foundation/stateRefs';
import type { AssetRecord } from './assetRecords';
import { runAssetUploadAction, type AssetUploadResult } from './assetUploads';
import type { RunGuarded } from '../../foundation/runGuarded';

export const ASSET_UPLOAD_LABEL = 'asset upload';

export interface AssetUploadHandlerInputs {
  currentProjectId: string;
  saveMode: string;
  setAssets: Dispatch<SetStateAction<AssetRecord[]>>;
  uploadFiles(files: readonly File[], projectId: string): Promise<AssetUploadResult>;
  registerRuntimeMediaPreview(projectId: string, media: ImportedMedia): void;
  runGuarded: RunGuarded;
  showToast(message: string): void;
  getMediaImportMessage(error: unknown): string;
}

export function useAssetUploadHandler(inputs: AssetUploadHandlerInputs) {
  const latest = useLatest(inputs);
  return useCallback(
    async (files: readonly File[]) => {
      if (files.length === 0) return;
      const { currentProjectId, saveMode, setAssets, runGuarded } = latest.current;
      await runGuarded(
        ASSET_UPLOAD_LABEL,
        () =>
          runAssetUploadAction(files, {
            projectId: currentProjectId,
            saveMode,
            savePathPresent: Boolean(getSavePath()),
            append: (record) => setAssets((list) => [...list, record]),
            uploadFiles: (media, projectId) => latest.current.uploadFiles(media, projectId),
            registerRuntimeMediaPreview: (projectId, media) =>
              latest.current.registerRuntimeMediaPreview(projectId, media),
          }),
        {
          suppressToast: true,
          onError: (error) => latest.current.showToast(latest.current.getMediaImportMessage(error)),
        },
      );
    },
    [latest],
  );
}
