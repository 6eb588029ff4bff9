// The full asset browser inside the library frame: every matching asset in a five-column grid,
// each card draggable, selectable, and opening the detail dialog or inserting the asset.
import { Pencil, Plus, Search, Upload, X } from 'lucide-react';
import type { AssetRecord } from './assetRecords';
import type { StartLibraryPointerDrag } from './AssetLibraryPopup';
import { ASSET_TEXTS } from './assetTexts';
import {
  AssetPreview,
  mediaAddressOf,
  CategoryChips,
  keepPressFromDrag,
  type GetRuntimeMediaPreviewUrl,
  type ResolveNodeContent,
} from './assetViewParts';
import type { VideoThumbnails } from './useVideoThumbnails';
import { ownEntry } from '../../foundation/ownEntry';

export const ASSET_BROWSER_TEST_ID = 'asset-browser';
export const ASSET_BROWSER_CARD_TEST_ID = 'asset-browser-card';

export interface AssetBrowserProps {
  isLight: boolean;
  assetBrowserSearch: string;
  setAssetBrowserSearch(search: string): void;
  assetCategories: readonly string[];
  assetCategory: string;
  setAssetCategory(category: string): void;
  filteredAssets: readonly AssetRecord[];
  currentProjectId: string;
  assetVideoThumbnails: VideoThumbnails;
  getRuntimeMediaPreviewUrl: GetRuntimeMediaPreviewUrl;
  resolveNodeContent: ResolveNodeContent;
  startLibraryPointerDrag: StartLibraryPointerDrag;
  onSelectAsset(id: string): void;
  onOpenAssetDetail(id: string): void;
  onInsertAsset(asset: AssetRecord): void;
  onUploadClick(): void;
  onClose(): void;
}

export function AssetBrowser(props: AssetBrowserProps) {
  const { isLight, currentProjectId } = props;
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  const soft = isLight ? 'bg-black/[0.04]' : 'bg-white/[0.05]';
  const button = `flex items-center gap-1 rounded-full px-2.5 py-1 text-xs ${
    isLight ? 'bg-black/5 hover:bg-black/10' : 'bg-white/10 hover:bg-white/15'
  }`;
  return (
    <div data-testid={ASSET_BROWSER_TEST_ID} className="flex min-h-0 flex-1 flex-col gap-3 p-6">
      <div className="flex items-center gap-3">
        <h2 className="flex-1 text-xl font-semibold">{ASSET_TEXTS.title}</h2>
        <label className={`flex h-9 w-72 items-center gap-2 rounded-full px-3 ${soft}`}>
          <Search size={14} aria-hidden="true" className={muted} />
          <input
            value={props.assetBrowserSearch}
            placeholder={ASSET_TEXTS.browserSearch}
            onChange={(event) => props.setAssetBrowserSearch(event.target.value)}
            className="min-w-0 flex-1 bg-transparent text-sm outline-none"
          />
        </label>
        <button type="button" className={`${button} h-9 px-3 text-sm`} onClick={props.onUploadClick}>
          <Upload size={14} aria-hidden="true" />
          {ASSET_TEXTS.upload}
        </button>
        <button
          type="button"
          title={ASSET_TEXTS.close}
          aria-label={ASSET_TEXTS.close}
          className={`${button} h-9 w-9 justify-center`}
          onClick={props.onClose}
        >
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <CategoryChips
        isLight={isLight}
        categories={props.assetCategories}
        selected={props.assetCategory}
        onSelect={props.setAssetCategory}
      />
      <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto" onWheel={(event) => event.stopPropagation()}>
        <div className="grid grid-cols-5 gap-3">
          {props.filteredAssets.map((asset) => (
            <div
              key={asset.id}
              data-testid={ASSET_BROWSER_CARD_TEST_ID}
              data-asset-id={asset.id}
              className={`flex flex-col overflow-hidden rounded-2xl ${soft}`}
            >
              <div
                className="flex cursor-grab items-center justify-center overflow-hidden select-none"
                style={{ height: 180 }}
                onClick={() => props.onSelectAsset(asset.id)}
                onPointerDown={(event) => props.startLibraryPointerDrag(asset, event)}
              >
                <AssetPreview
                  asset={asset}
                  address={
                    asset.type === 'image'
                      ? mediaAddressOf(
                          asset.data,
                          currentProjectId,
                          props.getRuntimeMediaPreviewUrl,
                          props.resolveNodeContent,
                        )
                      : null
                  }
                  thumbnail={ownEntry(props.assetVideoThumbnails, asset.id)}
                  textLines={5}
                  fit="cover"
                />
              </div>
              <div className="flex flex-col gap-1 p-2.5">
                <span className="truncate text-sm font-medium" title={asset.name}>
                  {asset.name}
                </span>
                <span className={`truncate text-xs ${muted}`} title={asset.prompt || ASSET_TEXTS.noPrompt}>
                  {asset.prompt || ASSET_TEXTS.noPrompt}
                </span>
                <div className="flex gap-1.5 pt-1">
                  <button
                    type="button"
                    className={button}
                    {...keepPressFromDrag}
                    onClick={() => props.onOpenAssetDetail(asset.id)}
                  >
                    <Pencil size={12} aria-hidden="true" />
                    {ASSET_TEXTS.detail}
                  </button>
                  <button
                    type="button"
                    className={button}
                    {...keepPressFromDrag}
                    onClick={() => props.onInsertAsset(asset)}
                  >
                    <Plus size={12} aria-hidden="true" />
                    {ASSET_TEXTS.insert}
                  </button>
                </div>
              </div>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
