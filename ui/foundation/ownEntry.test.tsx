// Every lookup keyed by a word from storage, a file or a server answer, fed the names every plain
// object inherits: each must answer as for any unknown word.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { chatModelCatalog, defaultModelCatalog } from '../ai/catalog';
import { checkNodeUpload } from '../workspace/media/nodeUpload';
import { mediaFileExtension } from '../workspace/media/saveNodeMedia';
import type { CanvasNode, CanvasNodeType } from '../canvas/model';
import { assetCategories, assetTypeWord } from '../libraries/assets/assetFilters';
import { AssetBrowser } from '../libraries/assets/AssetBrowser';
import { AssetDetailModal } from '../libraries/assets/AssetDetailModal';
import { ASSET_TILE_TEST_ID, AssetLibraryPopup } from '../libraries/assets/AssetLibraryPopup';
import type { AssetRecord, AssetType } from '../libraries/assets/assetRecords';
import { AssetTypeIcon } from '../libraries/assets/assetViewParts';
import { MediaImportError } from '../media/mediaImportErrors';
import { buildAudioTracks, cleanStemTracks } from '../node-card/audio/tracks';
import { nodeDisplayName } from '../node-card/cardModel';
import { offeredModels } from '../node-card/plan/models';
import { ModelControl, TypeIcon } from '../node-card/settings-row/ModelControl';
import type { BarControls } from '../node-card/settings-row/barControls';
import { StoryPanel, type StoryPanelProps } from '../storyboard/StoryPanel';
import { normalizeStoryboardDocument } from '../storyboard/storyboardDocument';
import { openStoryState } from '../storyboard/useStoryPanel';
import type { Translate } from './translate';
import { ownEntry } from './ownEntry';
import { RuntimeLogsModal } from './RuntimeLogsModal';
import type { AppLogEntry } from './runtimeLog';
import { TEST_IDS } from './testIds';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const INHERITED_NAMES = ['constructor', '__proto__', 'toString', 'hasOwnProperty'] as const;

const asset = ({ type, ...fields }: Partial<Omit<AssetRecord, 'type'>> & { type: string }): AssetRecord => ({
  id: 'asset-1',
  name: 'stored.bin',
  data: 'https://cdn.example/stored.bin',
  createdAt: 1,
  ...fields,
  type: type as AssetType,
});

/** Any call of any member is a no-op: the views under test only read. */
const inert = <T,>() => new Proxy({}, { get: () => vi.fn() }) as T;

const assetViewProps = (assets: AssetRecord[]) => ({
  isLight: false,
  assetBrowserSearch: '',
  setAssetBrowserSearch: vi.fn(),
  assetCategories: assetCategories(assets),
  assetCategory: '全部',
  setAssetCategory: vi.fn(),
  filteredAssets: assets,
  currentProjectId: 'p1',
  assetVideoThumbnails: {},
  getRuntimeMediaPreviewUrl: () => null,
  resolveNodeContent: (_: string, reference: string) => reference,
  startLibraryPointerDrag: vi.fn(),
});

const iconClass = (container: HTMLElement) => container.querySelector('svg')?.getAttribute('class') ?? '';

function renderModelControl(type: string) {
  const controls = {
    node: { id: 'n1', type: type as CanvasNodeType, x: 0, y: 0 },
    type,
    plan: { offeredModels: [], modelName: 'Model', shortModelName: 'Model' },
    isLight: false,
    sizes: { buttonFontSize: 12 },
    sizeConfig: { promptBtnIconSize: 14, promptBtnPadding: 6 },
    dropdowns: { open: null, toggle: vi.fn(), close: vi.fn(), setOpen: vi.fn() },
    update: vi.fn(),
    applyAspectRatio: vi.fn(),
  } as unknown as BarControls;
  return render(<ModelControl controls={controls} />);
}

function renderStoryPanel(kind: string) {
  const story = {
    ...openStoryState(normalizeStoryboardDocument(undefined, '', () => '')),
    extractedAssets: [{ id: 'a1', type: kind as 'character', name: '灯塔', selected: false, prompt: '' }],
  };
  const props: StoryPanelProps = {
    isLight: false,
    isVisible: true,
    story,
    actions: inert(),
    models: [],
    promptReferences: [],
    isGenerating: false,
    resolve: async () => null,
    onUploadStory: vi.fn(),
    onAttachReference: vi.fn(),
    onDropReference: vi.fn(),
    onGenerate: vi.fn(),
  };
  render(<StoryPanel {...props} />);
}

const logEntry = (level: string): AppLogEntry =>
  ({ id: 'log_1', timestamp: 0, level, category: 'stored', message: 'from an older run' }) as AppLogEntry;

const lookups: Array<[string, (word: string) => void]> = [
  [
    'stem label of a music answer and of the stems clean-up',
    (word) => {
      const made = buildAudioTracks({
        url: 'https://x/1.mp3',
        tracks: [{ audioIndex: 1, url: 'https://x/1.mp3', stemType: word }],
      });
      expect(made.audioTracks[0].displayLabel).toBe('分轨结果');
      const cleaned = cleanStemTracks({
        audioTransformAction: 'stems',
        audioTracks: [{ audioIndex: 1, url: 'https://x/1.mp3', stemType: word }],
      });
      expect(cleaned?.audioTracks[0].displayLabel).toBe('分轨结果');
    },
  ],
  [
    'asset type word and category chips',
    (word) => {
      expect(assetTypeWord(word)).toBe('音频');
      expect(assetCategories([asset({ type: word })])).toEqual(['全部', '音频']);
    },
  ],
  [
    'asset type icon',
    (word) => {
      const { container } = render(<AssetTypeIcon type={word} size={16} />);
      expect(iconClass(container)).toContain('lucide-music');
    },
  ],
  [
    'asset detail type label',
    (word) => {
      render(
        <AssetDetailModal
          isLight={false}
          asset={asset({ type: word })}
          currentProjectId="p1"
          assetVideoThumbnail={undefined}
          getRuntimeMediaPreviewUrl={() => null}
          resolveNodeContent={(_, reference) => reference}
          updateAssetMetadata={vi.fn()}
          onApplyToCanvas={vi.fn()}
          onClose={vi.fn()}
        />,
      );
      expect(screen.getByText(word, { selector: 'p' })).toBeTruthy();
    },
  ],
  [
    'video thumbnail of the popup and the browser, by asset id',
    (word) => {
      const videos = [asset({ id: word, type: 'video' })];
      const popup = render(
        <AssetLibraryPopup
          {...assetViewProps(videos)}
          popupRef={{ current: null }}
          shellStyle={{}}
          contentStyle={{}}
          scrollAreaStyle={{}}
          selectedLibraryAssetId={null}
          draggingLibraryAssetId={null}
          setSelectedLibraryAssetId={vi.fn()}
          runGuarded={vi.fn()}
          insertAssetAtViewportCenter={vi.fn()}
          getMediaImportMessage={() => ''}
          showToast={vi.fn()}
          t={((key: string) => key) as Translate}
          setAssetDetail={vi.fn()}
          deleteAsset={vi.fn()}
          closeFloatingPopups={vi.fn()}
          setBrowserModal={vi.fn()}
          onClose={vi.fn()}
          onUploadClick={vi.fn()}
        />,
      );
      expect(screen.getAllByTestId(ASSET_TILE_TEST_ID)).toHaveLength(1);
      expect(screen.queryByRole('img')).toBeNull();
      popup.unmount();
      render(
        <AssetBrowser
          {...assetViewProps(videos)}
          onSelectAsset={vi.fn()}
          onOpenAssetDetail={vi.fn()}
          onInsertAsset={vi.fn()}
          onUploadClick={vi.fn()}
          onClose={vi.fn()}
        />,
      );
      expect(screen.queryByRole('img')).toBeNull();
    },
  ],
  [
    'node card name by type',
    (word) => {
      expect(nodeDisplayName({ id: 'n1', type: word as CanvasNodeType, x: 0, y: 0 }, false)).toBe('文本节点');
    },
  ],
  [
    'model button icon and name width by type',
    (word) => {
      const icon = render(<TypeIcon type={word} size={14} />);
      expect(iconClass(icon.container)).toContain('lucide-type');
      icon.unmount();
      renderModelControl(word);
      expect(screen.getByText('Model').style.maxWidth).toBe('108px');
    },
  ],
  [
    'models offered by node type',
    (word) => {
      const node: CanvasNode = { id: 'n1', type: word as CanvasNodeType, x: 0, y: 0 };
      const offered = offeredModels({
        node,
        models: defaultModelCatalog,
        preferences: undefined,
        allNodes: [node],
        edges: [],
      });
      expect(offered).toEqual([...chatModelCatalog]);
    },
  ],
  [
    'upload check by node type',
    (word) => {
      const upload = () =>
        checkNodeUpload({ type: word as CanvasNodeType }, new File(['x'], 'a.png', { type: 'image/png' }));
      expect(upload).toThrow(MediaImportError);
    },
  ],
  [
    'file extension by media subtype',
    (word) => {
      // as any other subtype: kept when it is a short plain word
      const plain = /^[a-z0-9]{1,8}$/.test(word.toLowerCase()) ? word.toLowerCase() : 'bin';
      expect(mediaFileExtension({ type: 'image', mediaMimeType: `image/${word}` })).toBe(plain);
    },
  ],
  [
    'storyboard asset kind',
    (word) => {
      renderStoryPanel(word);
      expect(screen.getByRole('button', { name: `灯塔 · ${word}` })).toBeTruthy();
    },
  ],
  [
    'runtime log level colour',
    (word) => {
      render(
        <RuntimeLogsModal
          isLight={false}
          appLogs={[logEntry(word)]}
          latestError={null}
          onClose={vi.fn()}
          onCopyLogs={vi.fn()}
          onExportDiagnostics={vi.fn()}
          onClearLogs={vi.fn()}
        />,
      );
      const badge = screen.getByTestId(TEST_IDS.runtimeLogEntry).querySelector('span')!;
      expect(badge.style.color).toBe('rgb(96, 165, 250)');
    },
  ],
];

describe('lookups keyed by outside words', () => {
  it.each(lookups.flatMap(([name, check]) => INHERITED_NAMES.map((word) => [name, word, check] as const)))(
    '%s: %j reads as an unknown word',
    (_, word, check) => {
      // React reports a function child on the console instead of throwing
      const reported = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      check(word);
      expect(reported).not.toHaveBeenCalled();
    },
  );

  it('ownEntry answers own entries only', () => {
    const table: Readonly<Record<string, number>> = { text: 1, constructor: 2 };
    expect(INHERITED_NAMES.map((word) => ownEntry(table, word))).toEqual([2, undefined, undefined, undefined]);
    expect(ownEntry(undefined, 'text')).toBeUndefined();
  });
});
