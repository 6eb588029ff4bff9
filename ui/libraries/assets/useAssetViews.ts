// The asset views' state in the workspace root: search, category, selection, the video thumbnails
// of the shown assets and the library upload action. Nothing here is stored.
import { useCallback, useMemo, useState } from 'react';
import type { RuntimeMediaPreviews } from '../../media/useRuntimeMediaPreviews';
import { MEDIA_PREVIEW_RETRY_DELAYS_MS } from '../../media-views/mediaSourceRules';
import { PROJECT_ASSET_PREFIX, tryResolveNodeContent } from '../../media/mediaReferences';
import { ALL_CATEGORY, assetCategories, filterAssets } from './assetFilters';
import type { AssetRecord } from './assetRecords';
import type { AssetLibrary } from './useAssetLibrary';
import { useAssetUploadHandler } from './useAssetUploadHandler';
import { useVideoThumbnails } from './useVideoThumbnails';
import type { RunGuarded } from '../../foundation/runGuarded';

export interface AssetViewsInputs {
  library: AssetLibrary;
  currentProjectId: string;
  saveMode: string;
  previews: Pick<
    RuntimeMediaPreviews,
    'runtimeMediaPreviews' | 'getRuntimeMediaPreviewUrl' | 'registerRuntimeMediaPreview'
  >;
  runGuarded: RunGuarded;
  showToast(message: string): void;
  getMediaImportMessage(error: unknown): string;
}

export function useAssetViews(inputs: AssetViewsInputs) {
  const { library, currentProjectId, previews } = inputs;
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState(ALL_CATEGORY);
  const shown = library.visibleAssets;
  const categories = useMemo(() => assetCategories(shown), [shown]);
  const filteredAssets = useMemo(() => filterAssets(shown, category, search), [shown, category, search]);

  const { getRuntimeMediaPreviewUrl, runtimeMediaPreviews } = previews;
  const resolveVideoSrc = useCallback(
    (asset: AssetRecord) => {
      const src =
        getRuntimeMediaPreviewUrl(currentProjectId, asset.data) ?? tryResolveNodeContent(currentProjectId, asset.data);
      return src ? { src, shouldRetry: asset.data.startsWith(PROJECT_ASSET_PREFIX) } : null;
    },
    // a new preview may give a source to a video that had none
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [getRuntimeMediaPreviewUrl, currentProjectId, runtimeMediaPreviews],
  );
  const thumbnails = useVideoThumbnails(shown, MEDIA_PREVIEW_RETRY_DELAYS_MS, resolveVideoSrc);

  const onLibraryUpload = useAssetUploadHandler({
    currentProjectId,
    saveMode: inputs.saveMode,
    setAssets: library.setAssets,
    uploadFiles: library.uploadFiles,
    registerRuntimeMediaPreview: previews.registerRuntimeMediaPreview,
    runGuarded: inputs.runGuarded,
    showToast: inputs.showToast,
    getMediaImportMessage: inputs.getMediaImportMessage,
  });

  return {
    search,
    setSearch,
    category,
    setCategory,
    categories,
    filteredAssets,
    thumbnails,
    onLibraryUpload,
  };
}

export type AssetViews = ReturnType<typeof useAssetViews>;
