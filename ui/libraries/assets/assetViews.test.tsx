import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { createRef } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AssetBrowser } from './AssetBrowser';
import { AssetDetailModal } from './AssetDetailModal';
import { ASSET_TILE_TEST_ID, AssetLibraryPopup, type AssetLibraryPopupProps } from './AssetLibraryPopup';
import type { AssetRecord } from './assetRecords';
import { ASSET_TEXTS } from './assetTexts';
import type { Translate } from '../../foundation/translate';
import { ALL_CATEGORY } from './assetFilters';
import { useAssetLibrary } from './useAssetLibrary';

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
});
