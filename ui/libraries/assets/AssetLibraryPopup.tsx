// The compact asset popup at the toolbar rail: search, upload, category chips and the first twelve
// matching assets, each insertable, editable, deletable and draggable onto the canvas.
import { BookUser, Images, Pencil, Plus, Search, Trash2, Upload, X } from 'lucide-react';
import { type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode, type RefObject } from 'react';
import type { Translate } from '../../foundation/translate';
import type { AssetRecord } from './assetRecords';
import { ASSET_INSERT_LABELS, ASSET_TEXTS } from './assetTexts';
import {
  AssetPreview,
  mediaAddressOf,
  CategoryChips,
  insertAssetGuarded,
  keepPressFromDrag,
  type GetRuntimeMediaPreviewUrl,
} from './assetViewParts';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import type { VideoThumbnails } from './useVideoThumbnails';
import { ownEntry } from '../../foundation/ownEntry';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import type { RunGuarded } from '../../foundation/runGuarded';
import type { LibraryBrowserView } from './BrowserModal';

export const ASSET_POPUP_TEST_ID = 'asset-library-popup';
export const ASSET_TILE_TEST_ID = 'asset-library-tile';
export const ASSET_POPUP_TILE_LIMIT = 12;

export type StartLibraryPointerDrag = (asset: AssetRecord, event: ReactPointerEvent<HTMLElement>) => void;

export interface AssetLibraryPopupProps {
  popupRef: RefObject<HTMLDivElement | null>;
  isLight: boolean;
  shellStyle: CSSProperties;
  contentStyle: CSSProperties;
  scrollAreaStyle: CSSProperties;
  assetBrowserSearch: string;
  setAssetBrowserSearch(search: string): void;
  assetCategories: readonly string[];
  assetCategory: string;
  setAssetCategory(category: string): void;
  filteredAssets: readonly AssetRecord[];
  selectedLibraryAssetId: string | null;
  draggingLibraryAssetId: string | null;
  setSelectedLibraryAssetId(id: string | null): void;
  startLibraryPointerDrag: StartLibraryPointerDrag;
  currentProjectId: string;
  assetVideoThumbnails: VideoThumbnails;
  getRuntimeMediaPreviewUrl: GetRuntimeMediaPreviewUrl;
  resolveNodeContent?: (projectId: string, reference: string) => string;
  runGuarded: RunGuarded;
  insertAssetAtViewportCenter(asset: AssetRecord): unknown;
  getMediaImportMessage(error: unknown): string;
  showToast(message: string): void;
  t: Translate;
  setAssetDetail(assetId: string | null): void;
  deleteAsset(id: string): void;
  closeFloatingPopups(): void;
  setBrowserModal(view: LibraryBrowserView | null): void;
  onClose(): void;
  onUploadClick(): void;
}

const palette = (isLight: boolean) =>
  isLight
    ? { panel: '#ffffff', text: '#171717', muted: '#737373', border: 'rgba(0,0,0,0.08)', soft: 'rgba(0,0,0,0.04)' }
    : {
        panel: '#18181b',
        text: '#f5f5f5',
        muted: '#a3a3a3',
        border: 'rgba(255,255,255,0.08)',
        soft: 'rgba(255,255,255,0.05)',
      };

function HeaderButton(props: { title: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      onClick={props.onClick}
      className="flex h-8 items-center gap-1 rounded-full px-2 text-xs hover:bg-black/10"
    >
      {props.children}
    </button>
  );
}

export function AssetLibraryPopup({ popupRef, ...props }: AssetLibraryPopupProps) {
  const { isLight, currentProjectId } = props;
  useDismissOnEscape(props.onClose);
  const colors = palette(isLight);
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  const shown = props.filteredAssets.slice(0, ASSET_POPUP_TILE_LIMIT);

  return (
    <div
      ref={popupRef}
      data-testid={ASSET_POPUP_TEST_ID}
      {...{ [DATA_ATTRIBUTES.libraryPopup]: '' }}
      className="flex flex-col overflow-hidden rounded-2xl border shadow-2xl"
      style={{ ...props.shellStyle, background: colors.panel, color: colors.text, borderColor: colors.border }}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onWheel={stop}
    >
      <div className="flex min-h-0 flex-1 flex-col" style={props.contentStyle}>
        <div className="flex items-center gap-1 border-b px-3 py-2" style={{ borderColor: colors.border }}>
          <h2 className="flex-1 font-semibold" style={{ fontSize: 16 }}>
            {ASSET_TEXTS.title}
          </h2>
          <HeaderButton
            title={ASSET_TEXTS.roleLibrary}
            onClick={() => {
              props.closeFloatingPopups();
              props.setBrowserModal('roles');
            }}
          >
            <BookUser size={14} aria-hidden="true" />
            {ASSET_TEXTS.roleLibrary}
          </HeaderButton>
          <HeaderButton title={ASSET_TEXTS.browseAll} onClick={() => props.setBrowserModal('assets')}>
            <Images size={15} aria-hidden="true" />
          </HeaderButton>
          <HeaderButton title={ASSET_TEXTS.close} onClick={props.onClose}>
            <X size={15} aria-hidden="true" />
          </HeaderButton>
        </div>
        <div className="flex flex-col gap-2 px-3 pt-2.5 pb-2">
          <div className="flex items-center gap-2">
            <label
              className="flex h-8 flex-1 items-center gap-1.5 rounded-full px-3"
              style={{ background: colors.soft }}
            >
              <Search size={13} aria-hidden="true" style={{ color: colors.muted }} />
              <input
                value={props.assetBrowserSearch}
                placeholder={ASSET_TEXTS.popupSearch}
                onChange={(event) => props.setAssetBrowserSearch(event.target.value)}
                className="min-w-0 flex-1 bg-transparent text-xs outline-none"
              />
            </label>
            <button
              type="button"
              title={ASSET_TEXTS.upload}
              aria-label={ASSET_TEXTS.upload}
              onClick={props.onUploadClick}
              className="flex h-8 w-8 items-center justify-center rounded-full"
              style={{ background: colors.soft }}
            >
              <Upload size={14} aria-hidden="true" />
            </button>
          </div>
          <CategoryChips
            isLight={isLight}
            categories={props.assetCategories}
            selected={props.assetCategory}
            onSelect={props.setAssetCategory}
          />
        </div>
        <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-3 pb-3" style={props.scrollAreaStyle}>
          {shown.length === 0 ? (
            <div className="flex flex-col items-center gap-1.5 py-10 text-center" style={{ color: colors.muted }}>
              <Images size={26} aria-hidden="true" />
              <p className="text-sm">{ASSET_TEXTS.empty}</p>
              <p className="text-xs">{ASSET_TEXTS.emptyHint}</p>
            </div>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {shown.map((asset) => {
                const isDragging = props.draggingLibraryAssetId === asset.id;
                const outlined = isDragging || props.selectedLibraryAssetId === asset.id;
                const address =
                  asset.type === 'image'
                    ? mediaAddressOf(
                        asset.data,
                        currentProjectId,
                        props.getRuntimeMediaPreviewUrl,
                        props.resolveNodeContent,
                      )
                    : null;
                return (
                  <div
                    key={asset.id}
                    data-testid={ASSET_TILE_TEST_ID}
                    data-asset-id={asset.id}
                    className="group relative flex cursor-grab flex-col overflow-hidden rounded-xl border transition-transform select-none"
                    style={{
                      borderColor: outlined ? (isLight ? '#171717' : '#fafafa') : colors.border,
                      borderWidth: outlined ? 2 : 1,
                      transform: isDragging ? 'scale(0.96)' : undefined,
                      background: colors.soft,
                    }}
                    onClick={() => props.setSelectedLibraryAssetId(asset.id)}
                    onPointerDown={(event) => props.startLibraryPointerDrag(asset, event)}
                  >
                    <div className="relative flex items-center justify-center overflow-hidden" style={{ height: 128 }}>
                      <AssetPreview
                        asset={asset}
                        address={address}
                        thumbnail={ownEntry(props.assetVideoThumbnails, asset.id)}
                        textLines={4}
                        fit="contain"
                      />
                      <span
                        className={`absolute inset-x-0 top-0 bg-black/55 py-0.5 text-center text-[10px] text-white ${
                          isDragging ? '' : 'hidden group-hover:block'
                        }`}
                      >
                        {isDragging ? ASSET_TEXTS.dragging : ASSET_TEXTS.draggable}
                      </span>
                      {!isDragging && (
                        <span className="opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">
                          <button
                            type="button"
                            title={ASSET_TEXTS.insert}
                            aria-label={ASSET_TEXTS.insert}
                            className="absolute top-1 left-1 flex h-6 w-6 items-center justify-center rounded-full bg-black/65 text-white"
                            {...keepPressFromDrag}
                            onClick={(event) => {
                              event.stopPropagation();
                              void insertAssetGuarded(asset, ASSET_INSERT_LABELS.view, {
                                runGuarded: props.runGuarded,
                                insertAssetAtViewportCenter: props.insertAssetAtViewportCenter,
                                getMediaImportMessage: props.getMediaImportMessage,
                                showToast: props.showToast,
                                textFailureMessage: props.t('mediaImportReadFailed'),
                              });
                            }}
                          >
                            <Plus size={13} aria-hidden="true" />
                          </button>
                          <span className="absolute top-1 right-1 flex gap-1">
                            <button
                              type="button"
                              title={ASSET_TEXTS.edit}
                              aria-label={ASSET_TEXTS.edit}
                              className="flex h-6 w-6 items-center justify-center rounded-full bg-black/65 text-white"
                              {...keepPressFromDrag}
                              onClick={(event) => {
                                event.stopPropagation();
                                props.setAssetDetail(asset.id);
                              }}
                            >
                              <Pencil size={12} aria-hidden="true" />
                            </button>
                            <button
                              type="button"
                              title={ASSET_TEXTS.delete}
                              aria-label={ASSET_TEXTS.delete}
                              className="flex h-6 w-6 items-center justify-center rounded-full bg-black/65 text-white"
                              {...keepPressFromDrag}
                              onClick={(event) => {
                                event.stopPropagation();
                                props.deleteAsset(asset.id);
                              }}
                            >
                              <Trash2 size={12} aria-hidden="true" />
                            </button>
                          </span>
                        </span>
                      )}
                    </div>
                    {/* the name has the tile's width to itself: beside the badge a narrow tile showed two characters */}
                    <div className="flex flex-col items-start gap-0.5 px-2 py-1.5">
                      <span className="w-full truncate text-xs" title={asset.name}>
                        {asset.name}
                      </span>
                      {asset.prompt && (
                        <span className="rounded-full bg-emerald-500/15 px-1.5 text-[10px] whitespace-nowrap text-emerald-500">
                          {ASSET_TEXTS.hasPrompt}
                        </span>
                      )}
                    </div>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
