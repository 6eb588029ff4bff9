// The asset library's views as the chrome draws them: the hidden library upload input, the rail
// popup, the browser in the library frame and the detail dialog.
import type { CSSProperties, RefObject } from 'react';
import { createPortal } from 'react-dom';
import { placeRailPopup, RAIL_POPUP_SCROLL_STYLE } from '../chrome/chromeLayout';
import type { ChromeState } from '../chrome/useChromeState';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import { Z_INDEX } from '../foundation/zIndex';
import { resolveNodeContent } from '../media/mediaReferences';
import { AssetBrowser } from '../libraries/assets/AssetBrowser';
import { AssetDetailModal } from '../libraries/assets/AssetDetailModal';
import { AssetLibraryPopup } from '../libraries/assets/AssetLibraryPopup';
import type { AssetRecord } from '../libraries/assets/assetRecords';
import { ASSET_INSERT_LABELS } from '../libraries/assets/assetTexts';
import { insertAssetGuarded } from '../libraries/assets/assetViewParts';
import { BrowserModal } from '../libraries/assets/BrowserModal';
import { DragPreviewCard } from '../libraries/assets/DragPreviewCard';
import { ownEntry } from '../foundation/ownEntry';

export const LIBRARY_UPLOAD_INPUT_TEST_ID = 'library-upload-input';
export const LIBRARY_UPLOAD_ACCEPT = '.txt,.md,.doc,.docx,image/*,video/*,audio/*';

export interface AssetLibraryViewsProps {
  workspace: CanvasWorkspaceApi;
  chrome: ChromeState;
  uploadInputRef: RefObject<HTMLInputElement | null>;
}

export function AssetLibraryViews({ workspace, chrome, uploadInputRef }: AssetLibraryViewsProps) {
  const { ui, store, assetViews, assetLibrary, previews, t, library, drops } = workspace;
  const drag = drops.libraryDrag;
  const isLight = workspace.stage.view.canvasTheme === 'light';
  const currentProjectId = store.currentProjectId;
  const openUpload = () => uploadInputRef.current?.click();
  const insert = drops.insertAssetAtViewportCenter;
  const guardedInsert = (asset: AssetRecord, label: string) =>
    void insertAssetGuarded(asset, label, {
      runGuarded: workspace.runGuarded,
      insertAssetAtViewportCenter: insert,
      getMediaImportMessage: workspace.getMediaImportMessage,
      showToast: workspace.showToast,
      textFailureMessage: t('mediaImportReadFailed'),
    });
  const placement = chrome.isLibraryPopupOpen
    ? placeRailPopup('library', chrome.anchors.library, {
        preferences: ui.uiPreferences,
        sizes: ui.uiSizes,
        accountButton: chrome.anchors.zelkMenu,
        view: { width: window.innerWidth, height: window.innerHeight },
      })
    : null;
  const detail = library.assetDetailId
    ? assetLibrary.visibleAssets.find((asset) => asset.id === library.assetDetailId)
    : undefined;
  const shared = {
    isLight,
    assetBrowserSearch: assetViews.search,
    setAssetBrowserSearch: assetViews.setSearch,
    assetCategories: assetViews.categories,
    assetCategory: assetViews.category,
    setAssetCategory: assetViews.setCategory,
    filteredAssets: assetViews.filteredAssets,
    currentProjectId,
    assetVideoThumbnails: assetViews.thumbnails,
    getRuntimeMediaPreviewUrl: previews.getRuntimeMediaPreviewUrl,
    resolveNodeContent,
    startLibraryPointerDrag: drag.startPointerDrag,
  };

  return (
    <>
      <input
        ref={uploadInputRef}
        type="file"
        multiple
        hidden
        accept={LIBRARY_UPLOAD_ACCEPT}
        data-testid={LIBRARY_UPLOAD_INPUT_TEST_ID}
        onChange={(event) => {
          const files = Array.from(event.currentTarget.files ?? []);
          // emptied so that picking the same files again reports a change
          event.currentTarget.value = '';
          void assetViews.onLibraryUpload(files);
        }}
      />
      {placement &&
        createPortal(
          <AssetLibraryPopup
            {...shared}
            popupRef={chrome.refs.libraryPopup}
            shellStyle={{ ...placement.shellStyle, zIndex: Z_INDEX.railPopup }}
            contentStyle={placement.contentStyle}
            scrollAreaStyle={RAIL_POPUP_SCROLL_STYLE as CSSProperties}
            selectedLibraryAssetId={library.selectedAssetId}
            draggingLibraryAssetId={drag.draggingAssetId}
            setSelectedLibraryAssetId={library.setSelectedAssetId}
            runGuarded={workspace.runGuarded}
            insertAssetAtViewportCenter={insert}
            getMediaImportMessage={workspace.getMediaImportMessage}
            showToast={workspace.showToast}
            t={t}
            setAssetDetail={library.setAssetDetailId}
            deleteAsset={assetLibrary.deleteAsset}
            closeFloatingPopups={chrome.closeFloatingPopups}
            setBrowserModal={library.setBrowserView}
            onClose={chrome.closeFloatingPopups}
            onUploadClick={openUpload}
          />,
          document.body,
        )}
      {library.browserView === 'assets' && (
        <BrowserModal isLight={isLight} onClose={library.closeLibraryViews}>
          <AssetBrowser
            {...shared}
            onSelectAsset={library.setSelectedAssetId}
            onOpenAssetDetail={library.setAssetDetailId}
            onInsertAsset={(asset) => guardedInsert(asset, ASSET_INSERT_LABELS.view)}
            onUploadClick={openUpload}
            onClose={library.closeLibraryViews}
          />
        </BrowserModal>
      )}
      {detail && (
        <AssetDetailModal
          isLight={isLight}
          asset={detail}
          currentProjectId={currentProjectId}
          assetVideoThumbnail={ownEntry(assetViews.thumbnails, detail.id)}
          getRuntimeMediaPreviewUrl={previews.getRuntimeMediaPreviewUrl}
          resolveNodeContent={resolveNodeContent}
          updateAssetMetadata={assetLibrary.updateAssetMetadata}
          onApplyToCanvas={() => guardedInsert(detail, ASSET_INSERT_LABELS.detail)}
          onClose={() => library.setAssetDetailId(null)}
        />
      )}
      <DragPreviewCard preview={drag.dragPreview} isLight={isLight} />
    </>
  );
}
