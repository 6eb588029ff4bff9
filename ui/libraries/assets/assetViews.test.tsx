import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { createRef } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AssetBrowser } from './AssetBrowser';
import { ASSET_DETAIL_TEST_ID, AssetDetailModal } from './AssetDetailModal';
import {
  ASSET_POPUP_TEST_ID,
  ASSET_TILE_TEST_ID,
  AssetLibraryPopup,
  type AssetLibraryPopupProps,
} from './AssetLibraryPopup';
import type { AssetRecord } from './assetRecords';
import { ASSET_TEXTS } from './assetTexts';
import type { Translate } from '../../foundation/translate';
import { ALL_CATEGORY } from './assetFilters';
import { useAssetLibrary } from './useAssetLibrary';
import { useAssetViews } from './useAssetViews';
import { scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';

const assets: AssetRecord[] = Array.from({ length: 14 }, (_, index) => ({
  id: `a${index}`,
  name: `asset ${index}.png`,
  type: 'image',
  data: `assets/images/${index}.png`,
  createdAt: index,
}));

const common = {
  isLight: false,
  assetBrowserSearch: '',
  setAssetBrowserSearch: vi.fn(),
  assetCategories: [ALL_CATEGORY],
  assetCategory: ALL_CATEGORY,
  setAssetCategory: vi.fn(),
  filteredAssets: assets,
  currentProjectId: 'p1',
  assetVideoThumbnails: {},
  getRuntimeMediaPreviewUrl: () => null,
  resolveNodeContent: (_: string, reference: string) => `asset://localhost/${reference}`,
};

function popupProps(overrides: Partial<AssetLibraryPopupProps> = {}): AssetLibraryPopupProps {
  return {
    ...common,
    popupRef: createRef(),
    shellStyle: {},
    contentStyle: {},
    scrollAreaStyle: {},
    selectedLibraryAssetId: null,
    draggingLibraryAssetId: null,
    setSelectedLibraryAssetId: vi.fn(),
    startLibraryPointerDrag: vi.fn(),
    runGuarded: vi.fn(async (_label, action) => action()),
    insertAssetAtViewportCenter: vi.fn(),
    getMediaImportMessage: () => 'import failed',
    showToast: vi.fn(),
    t: ((key: string) => key) as Translate,
    setAssetDetail: vi.fn(),
    deleteAsset: vi.fn(),
    closeFloatingPopups: vi.fn(),
    setBrowserModal: vi.fn(),
    onClose: vi.fn(),
    onUploadClick: vi.fn(),
    ...overrides,
  };
}

beforeEach(() => localStorage.clear());

describe('asset views', () => {
  it('show twelve tiles in the popup and every asset in the browser', () => {
    const popup = render(<AssetLibraryPopup {...popupProps()} />);
    expect(screen.getAllByTestId(ASSET_TILE_TEST_ID)).toHaveLength(12);
    popup.unmount();
    render(
      <AssetBrowser
        {...common}
        startLibraryPointerDrag={vi.fn()}
        onSelectAsset={vi.fn()}
        onOpenAssetDetail={vi.fn()}
        onInsertAsset={vi.fn()}
        onUploadClick={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    expect(screen.getAllByRole('img')).toHaveLength(14);
  });

  it("a long name and a prompt: the name keeps the tile's width and its full text is on hover", () => {
    const name = '视频节点 很长的名字 第一号 · 雨夜街头';
    const long: AssetRecord = { ...assets[0], type: 'video', name, prompt: 'a cat walking' };
    render(<AssetLibraryPopup {...popupProps({ filteredAssets: [long] })} />);
    const tile = screen.getByTestId(ASSET_TILE_TEST_ID);
    // the preview's icon tile names it too; the label is the line under it
    const label = within(tile).getAllByTitle(name).at(-1)!;
    // the badge is not squeezed into the name's line: it sits on a line of its own
    const badge = within(tile).getByText(ASSET_TEXTS.hasPrompt);
    expect(label.parentElement!.className).toContain('flex-col');
    expect(badge.parentElement).toBe(label.parentElement);
  });

  it('starts the drag from a tile press, never from its hover buttons', () => {
    const props = popupProps();
    render(<AssetLibraryPopup {...props} />);
    const [tile] = screen.getAllByTestId(ASSET_TILE_TEST_ID);
    for (const title of [ASSET_TEXTS.insert, ASSET_TEXTS.edit, ASSET_TEXTS.delete]) {
      fireEvent.pointerDown(within(tile!).getByTitle(title));
    }
    expect(props.startLibraryPointerDrag).not.toHaveBeenCalled();
    fireEvent.click(within(tile!).getByTitle(ASSET_TEXTS.edit));
    expect(props.setAssetDetail).toHaveBeenCalledWith('a0');
    fireEvent.pointerDown(tile!);
    expect(props.startLibraryPointerDrag).toHaveBeenCalledWith(assets[0], expect.anything());
  });

  it('keeps the detail edits over a reload', () => {
    localStorage.clear();
    const first = renderHook(() => useAssetLibrary('p1'));
    act(() => first.result.current.onAssetAdd({ name: 'poster.png', type: 'image', data: 'assets/images/p.png' }));
    const edit = (library: typeof first.result.current) =>
      render(
        <AssetDetailModal
          isLight={false}
          asset={library.assets[0]!}
          currentProjectId="p1"
          assetVideoThumbnail={undefined}
          getRuntimeMediaPreviewUrl={() => null}
          resolveNodeContent={(_, reference) => reference}
          updateAssetMetadata={library.updateAssetMetadata}
          onApplyToCanvas={vi.fn()}
          onClose={vi.fn()}
        />,
      );
    const dialog = edit(first.result.current);
    fireEvent.change(screen.getByPlaceholderText(ASSET_TEXTS.promptPlaceholder), { target: { value: '海边' } });
    fireEvent.change(screen.getByPlaceholderText(ASSET_TEXTS.descriptionPlaceholder), { target: { value: '蓝色' } });
    dialog.unmount();
    first.unmount();

    const reloaded = renderHook(() => useAssetLibrary('p1'));
    edit(reloaded.result.current);
    expect(screen.getByPlaceholderText(ASSET_TEXTS.promptPlaceholder)).toHaveProperty('value', '海边');
    expect(screen.getByPlaceholderText(ASSET_TEXTS.descriptionPlaceholder)).toHaveProperty('value', '蓝色');
  });

  it('open over stored records whose type or id is a name every object inherits', () => {
    const words = ['constructor', '__proto__', 'toString', 'hasOwnProperty'];
    const stored = words.flatMap((word, index) => [
      { id: `asset_${index}`, name: `${word}.bin`, type: word, data: 'https://cdn.example/a.bin', createdAt: index },
      { id: word, name: `${word}.mp4`, type: 'video', data: 'https://cdn.example/a.mp4', createdAt: 10 + index },
    ]);
    localStorage.setItem(scopedStorageKey(SCOPED_KEYS.assets), JSON.stringify(stored));
    const onAssetDetail = vi.fn();

    // the library as the workspace holds it: the stored list, its categories, filter and thumbnails
    function Library({ detailId }: { detailId: string | null }) {
      const library = useAssetLibrary('p1');
      const views = useAssetViews({
        library,
        currentProjectId: 'p1',
        saveMode: 'browser',
        previews: {
          runtimeMediaPreviews: {},
          getRuntimeMediaPreviewUrl: () => null,
          registerRuntimeMediaPreview: vi.fn(),
        } as never,
        runGuarded: vi.fn(),
        showToast: vi.fn(),
        getMediaImportMessage: () => '',
      });
      const shared = {
        ...common,
        assetCategories: views.categories,
        filteredAssets: views.filteredAssets,
        assetVideoThumbnails: views.thumbnails,
      };
      const detail = library.visibleAssets.find((asset) => asset.id === detailId);
      return (
        <>
          <AssetLibraryPopup {...popupProps(shared)} setAssetDetail={onAssetDetail} />
          <AssetBrowser
            {...shared}
            startLibraryPointerDrag={vi.fn()}
            onSelectAsset={vi.fn()}
            onOpenAssetDetail={onAssetDetail}
            onInsertAsset={vi.fn()}
            onUploadClick={vi.fn()}
            onClose={vi.fn()}
          />
          {detail && (
            <AssetDetailModal
              isLight={false}
              asset={detail}
              currentProjectId="p1"
              assetVideoThumbnail={undefined}
              getRuntimeMediaPreviewUrl={() => null}
              resolveNodeContent={(_, reference) => reference}
              updateAssetMetadata={library.updateAssetMetadata}
              onApplyToCanvas={vi.fn()}
              onClose={vi.fn()}
            />
          )}
        </>
      );
    }

    const reported = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = render(<Library detailId={null} />);
    expect(screen.getAllByTestId(ASSET_TILE_TEST_ID)).toHaveLength(stored.length);
    const popup = screen.getByTestId(ASSET_POPUP_TEST_ID);
    expect(
      within(popup)
        .getAllByRole('button', { pressed: false })
        .map((chip) => chip.textContent),
    ).toEqual(['音频', '视频']);
    // no thumbnail was taken, so no tile shows a picture
    expect(screen.queryAllByRole('img')).toEqual([]);
    for (const [index, word] of words.entries()) {
      view.rerender(<Library detailId={`asset_${index}`} />);
      expect(within(screen.getByTestId(ASSET_DETAIL_TEST_ID)).getByText(word, { selector: 'p' })).toBeTruthy();
    }
    expect(reported).not.toHaveBeenCalled();
    reported.mockRestore();
  });
});
