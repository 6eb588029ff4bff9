import { act, cleanup, fireEvent, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog } from '../ai/catalog';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import { jsonAnswer } from '../foundation/cloud/fakeCloudFetch';
import { BASIC_NODE_CARD_INTERACTION, NodeCardInteractionContext, type NodeCardInteraction } from './interactionSeam';
import { NodeCard } from './NodeCard';
import { useGenerationPlan } from './plan/useGenerationPlan';
import type { NodeCardProps } from './nodeCardProps';
import { cardProps } from './testing/cardProps';
import { installCloudAndClock, node, preferences } from './testing/planFixtures';
import { useCardColor } from './useCardColor';
import { fitMediaDisplaySize } from '../canvas/mediaSize';

// passed through, so the tests can tell which cards built a plan
vi.mock('./plan/useGenerationPlan', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./plan/useGenerationPlan')>();
  return { ...actual, useGenerationPlan: vi.fn(actual.useGenerationPlan) };
});

// Remote media is downloaded for a stable preview and read for waveforms: these tests stay offline.
beforeEach(() =>
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline'))),
  ),
);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const assetPicture = 'asset://localhost/%2Ftmp%2Ffox.png';
const assetSound = 'asset://localhost/%2Ftmp%2Fa.mp3';
const imageNode: CanvasNode = { id: 'n1', type: 'image', x: 100, y: 50, content: 'https://x/fox.png' };

function renderCard(props: NodeCardProps, interaction: NodeCardInteraction = BASIC_NODE_CARD_INTERACTION) {
  const view = render(
    <LanguageProvider>
      <NodeCardInteractionContext.Provider value={interaction}>
        <NodeCard {...props} />
      </NodeCardInteractionContext.Provider>
    </LanguageProvider>,
  );
  const rerender = (next: NodeCardProps) =>
    view.rerender(
      <LanguageProvider>
        <NodeCardInteractionContext.Provider value={interaction}>
          <NodeCard {...next} />
        </NodeCardInteractionContext.Provider>
      </LanguageProvider>,
    );
  return { card: screen.getByTestId(TEST_IDS.canvasNode), rerender };
}

const selectedOnly = { isSelected: true, selectedCount: 1 };
const promptBar = () => screen.queryByTestId(TEST_IDS.canvasNodePromptBar);
const actionBar = (type = 'image') => screen.queryByTestId(`canvas-node-upload-${type}`);

describe('NodeCard', () => {
  it('marks its root with the node id and the displayed type', () => {
    const { card } = renderCard(cardProps({ ...imageNode, type: 'avatar_video' }));
    expect(card.getAttribute('data-node-id')).toBe('n1');
    expect(card.getAttribute('data-node-type')).toBe('video');
  });

  it.each([
    ['a plain click opens the bars', {}, false, true],
    ['a Shift click does not', { shiftKey: true }, false, false],
    ['a click that ends a drag does not', {}, true, false],
  ])('%s', (_name, modifiers, dragged, opens) => {
    const interaction: NodeCardInteraction = {
      ...BASIC_NODE_CARD_INTERACTION,
      useNodePointer: () => ({ handleMouseDown: () => {}, consumeSuppressedClick: () => dragged }),
    };
    const { card } = renderCard(cardProps(imageNode, selectedOnly), interaction);
    fireEvent.click(card, modifiers);
    expect(!!actionBar()).toBe(opens);
    expect(!!promptBar()).toBe(opens);
  });

  it('stands above every other card, selected or not, while its note is open, and with its note over its body', async () => {
    // the note is loaded when first opened: a card with its note open is read once the note is drawn
    const zIndexOf = async (props: NodeCardProps) => {
      const { card } = renderCard(props);
      const noteSelector = '[data-node-note-root="true"]';
      if (props.isNoteActive) await waitFor(() => expect(card.querySelector(noteSelector)).not.toBeNull());
      const z = Number(card.style.zIndex);
      const noteRoot = card.querySelector<HTMLElement>(noteSelector);
      const note = noteRoot ? Number(noteRoot.style.zIndex) : null;
      cleanup();
      return { z, note };
    };
    const noteProps = { isNoteActive: true, onCloseNote: vi.fn(), onChangeNote: vi.fn() };
    const plain = await zIndexOf(cardProps(imageNode));
    const selected = await zIndexOf(cardProps(imageNode, selectedOnly));
    const noted = await zIndexOf(cardProps(imageNode, noteProps));
    const notedAndSelected = await zIndexOf(cardProps(imageNode, { ...selectedOnly, ...noteProps }));
    expect(selected.z).toBeGreaterThan(plain.z);
    expect(noted.z).toBeGreaterThan(selected.z);
    expect(notedAndSelected.z).toBe(noted.z);
    expect([plain.note, noted.note]).toEqual([null, 90]);
  });

  it('drops the intent when the card stops being the only selection', () => {
    const props = cardProps(imageNode, selectedOnly);
    const { card, rerender } = renderCard(props);
    fireEvent.click(card);
    rerender({ ...props, selectedCount: 2 });
    rerender({ ...props });
    expect(promptBar()).toBeNull();
  });

  it('shows a doodle that arrives as an image with its badge and without bars', () => {
    const { card } = renderCard(cardProps(imageNode, { ...selectedOnly, isDoodle: true }));
    fireEvent.click(card);
    expect(screen.getByTestId(TEST_IDS.doodleNodeBadge).textContent).toBe('涂鸦 · 双击编辑');
    expect(actionBar()).toBeNull();
    expect(promptBar()).toBeNull();
  });

  it.each([
    ['Enter writes the trimmed name', '  Fox ', 'Enter', { name: 'Fox' }],
    ['a blank name removes it', '   ', 'Enter', { name: undefined }],
    ['Escape writes nothing', 'Fox', 'Escape', null],
  ])('rename: %s', (_name, text, key, patch) => {
    const props = cardProps({ ...imageNode, name: 'Old' }, selectedOnly);
    renderCard(props);
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasNodeName));
    const input = screen.getByLabelText('节点名称') as HTMLInputElement;
    expect(input.value).toBe('Old');
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key });
    if (patch) expect(props.onUpdateNode).toHaveBeenCalledWith('n1', patch);
    else expect(props.onUpdateNode).not.toHaveBeenCalled();
    expect(screen.getByTestId(TEST_IDS.canvasNodeName).textContent).toBe('Old');
  });

  it('a click away that deselects the card while its name is typed writes the name', () => {
    const props = cardProps({ ...imageNode, name: 'Old' }, selectedOnly);
    const { rerender } = renderCard(props);
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasNodeName));
    fireEvent.change(screen.getByLabelText('节点名称'), { target: { value: 'Fox' } });
    rerender({ ...props, isSelected: false, selectedCount: 0 });
    expect(screen.queryByLabelText('节点名称')).toBeNull();
    expect(props.onUpdateNode).toHaveBeenCalledExactlyOnceWith('n1', { name: 'Fox' });
  });

  it.each([
    [9, '5 星节点', 5],
    [Number.NaN, null, 0],
  ])('rating %s', (rating, label, stars) => {
    renderCard(cardProps({ ...imageNode, rating }));
    const badge = screen.queryByTestId(TEST_IDS.canvasNodeRating);
    expect(badge?.getAttribute('aria-label') ?? null).toBe(label);
    expect(badge?.querySelectorAll('svg').length ?? 0).toBe(stars);
  });

  it.each([
    ['a picture', imageNode, 'img', '正在准备图片预览 0%'],
    ['a sound', { ...imageNode, type: 'audio', content: 'https://x/a.mp3' } as CanvasNode, 'audio', ''],
  ])('loads no web address of %s while its copy is downloaded', (_name, node, element, text) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<never>(() => {})),
    );
    const { card } = renderCard(cardProps(node));
    expect(card.querySelector(element)).toBeNull();
    expect(card.textContent).toContain(text);
  });

  it('fits an imported picture to its proportions on load and clears the flag', () => {
    const props = cardProps({ ...imageNode, content: assetPicture, width: 320, height: 200, autoFitImageOnLoad: true });
    const { card } = renderCard(props);
    const picture = card.querySelector('img')!;
    Object.defineProperties(picture, { naturalWidth: { value: 1000 }, naturalHeight: { value: 500 } });
    fireEvent.load(picture);
    const fitted = fitMediaDisplaySize(1000, 500, 200);
    expect(props.onResize).toHaveBeenCalledWith('n1', fitted.width, fitted.height);
    expect(props.onUpdateNode).toHaveBeenCalledWith('n1', { autoFitImageOnLoad: undefined });
  });

  it.each([
    ['an imported node toasts', {}, ['预览不可用: 文件已导入']],
    ['a generated node does not', { generationRequestId: 'r1' }, []],
  ])('preview failure after the last retry: %s', (_name, extra, toasts) => {
    const time = createManualClock();
    setClock(time);
    try {
      const props = cardProps({ ...imageNode, content: assetPicture, ...extra });
      const { card } = renderCard(props);
      for (const delay of [180, 360, 720]) {
        fireEvent.error(card.querySelector('img')!);
        act(() => time.advance(delay));
      }
      expect(props.showToast).not.toHaveBeenCalled();
      expect(card.querySelector('img')!.getAttribute('src')).toMatch(/#zelkRetry=3$/);
      fireEvent.error(card.querySelector('img')!);
      expect(vi.mocked(props.showToast).mock.calls.map(([message]) => message)).toEqual(toasts);
      expect(card.querySelector('img')).toBeNull();
    } finally {
      setClock(null);
    }
  });

  it('plays a video in the player: frames readable until a web address loses its cross-origin mode', () => {
    const time = createManualClock();
    setClock(time);
    try {
      const node: CanvasNode = { id: 'v1', type: 'video', x: 0, y: 0, content: 'https://x/v.mp4' };
      const { card } = renderCard(cardProps(node, { onCreateStillFrame: vi.fn() }));
      const video = () => card.querySelector('video')!;
      expect(video().getAttribute('crossorigin')).toBe('anonymous');
      expect(screen.queryByLabelText('截取静帧')).not.toBeNull();
      fireEvent.error(video());
      act(() => time.advance(180));
      expect(video().getAttribute('src')).toBe('https://x/v.mp4#zelkRetry=1');
      expect(video().hasAttribute('crossorigin')).toBe(false);
      expect(screen.queryByLabelText('截取静帧')).toBeNull();
    } finally {
      setClock(null);
    }
  });

  it('shows the visible layers of a video over the player, bottom first', () => {
    const layer = (id: string, visible: boolean) => ({
      id,
      name: id,
      dataUrl: `data:image/png;base64,${id}`,
      visible,
      strokes: [],
    });
    const node: CanvasNode = {
      id: 'v1',
      type: 'video',
      x: 0,
      y: 0,
      content: 'https://x/v.mp4',
      doodleLayers: [layer('A', true), layer('B', false), layer('C', true)],
    };
    const { card } = renderCard(cardProps(node));
    const shown = [...card.querySelectorAll(`[data-testid="${TEST_IDS.canvasNodeDoodleLayer}"]`)];
    expect(shown.map((picture) => picture.getAttribute('src'))).toEqual([
      'data:image/png;base64,A',
      'data:image/png;base64,C',
    ]);
    expect(shown[0]!.parentElement).toBe(card.querySelector('video')!.parentElement);
  });

  it('plays audio in the audio player', () => {
    const node: CanvasNode = { id: 'a1', type: 'audio', x: 0, y: 0, content: assetSound };
    renderCard(cardProps(node));
    expect(screen.getByTestId(TEST_IDS.canvasAudioPlayer).querySelector('audio')!.getAttribute('src')).toBe(assetSound);
  });

  describe('prompt references', () => {
    const edge = (source: string): CanvasEdge => ({
      id: `e-${source}`,
      source,
      target: 'n1',
      sourceHandle: 'right',
      targetHandle: 'left',
    });
    const upstreamImage: CanvasNode = { id: 'up', type: 'image', x: 0, y: 0, content: 'https://x/up.png' };
    const emptied: CanvasNode = { id: 'txt', type: 'text', x: 0, y: 0, content: '' };

    it('drops a disconnected reference once and keeps the chip of an emptied connected text node', () => {
      const node: CanvasNode = {
        ...imageNode,
        promptSegments: [
          { type: 'reference', nodeId: 'gone' },
          { type: 'text', text: 'a fox' },
          { type: 'reference', nodeId: 'txt' },
        ],
      };
      const props = cardProps(node, { allNodes: [node, emptied], edges: [edge('txt')] });
      renderCard(props);
      expect(props.onUpdateNode).toHaveBeenCalledTimes(1);
      expect(props.onUpdateNode).toHaveBeenCalledWith('n1', {
        promptSegments: [
          { type: 'text', text: 'a fox' },
          { type: 'reference', nodeId: 'txt' },
        ],
        promptText: 'a fox',
        promptReferenceNodeIds: ['txt'],
      });
    });

    it('writes nothing for a legacy prompt whose references are all connected', () => {
      const node: CanvasNode = { ...imageNode, promptText: '@图片1 a fox' };
      const props = cardProps(node, { allNodes: [node, upstreamImage], edges: [edge('up')], ...selectedOnly });
      const { card } = renderCard(props);
      expect(props.onUpdateNode).not.toHaveBeenCalled();
      fireEvent.click(card);
      const editor = screen.getByTestId(TEST_IDS.canvasNodePromptInput);
      expect(editor.querySelector('[data-prompt-reference-id="up"]')).not.toBeNull();
      expect(editor.textContent).toContain('a fox');
    });

    it('writes an edit as one three-field patch and removes a reference with its edge', () => {
      const node: CanvasNode = { ...imageNode, promptSegments: [{ type: 'reference', nodeId: 'up' }] };
      const props = cardProps(node, { allNodes: [node, upstreamImage], edges: [edge('up')], ...selectedOnly });
      const { card } = renderCard(props);
      fireEvent.click(card);
      const editor = screen.getByTestId(TEST_IDS.canvasNodePromptInput);
      editor.append('night');
      fireEvent.input(editor);
      expect(props.onEditorPromptChange).toHaveBeenLastCalledWith('n1', {
        promptSegments: [
          { type: 'reference', nodeId: 'up' },
          { type: 'text', text: 'night' },
        ],
        promptText: 'night',
        promptReferenceNodeIds: ['up'],
      });
      const thumbnail = screen.getByTestId(TEST_IDS.refThumbnail);
      expect(thumbnail.title).toBe('点击引用 图片1');
      fireEvent.keyDown(thumbnail, { key: 'Enter' });
      expect(editor.querySelectorAll('[data-prompt-reference-id="up"]')).toHaveLength(2);
      expect(props.onEditorPromptChange).toHaveBeenLastCalledWith(
        'n1',
        expect.objectContaining({ promptReferenceNodeIds: ['up'], promptText: 'night' }),
      );
      fireEvent.mouseEnter(thumbnail);
      expect(screen.getByTestId(TEST_IDS.referenceHoverPreview).querySelector('img')?.getAttribute('src')).toBe(
        'https://x/up.png',
      );
      fireEvent.click(screen.getByTestId(TEST_IDS.refThumbnailRemove));
      expect(props.onUpdateNode).toHaveBeenLastCalledWith('n1', {
        promptSegments: [{ type: 'text', text: 'night' }],
        promptText: 'night',
        promptReferenceNodeIds: [],
      });
      expect(props.onRemoveEdge).toHaveBeenCalledWith('up', 'n1');
    });
  });

  it('starts a connection at the side of the node in world units', () => {
    const props = cardProps({ ...imageNode, width: 300 }, selectedOnly);
    renderCard(props);
    fireEvent.mouseDown(screen.getByTestId('canvas-node-handle-right'));
    fireEvent.mouseUp(screen.getByTestId('canvas-node-handle-right'));
    expect(props.onConnectStart).toHaveBeenCalledWith('n1', 'right', 250, 50);
    expect(props.onConnectEnd).toHaveBeenCalledWith('n1', 'right');
  });

  it('builds its connection handles only while it is the only selection', () => {
    const handles = () => document.querySelectorAll('[data-node-interaction="connection-handle"]').length;
    const { rerender } = renderCard(cardProps(imageNode));
    for (const [selection, count] of [
      [{ isSelected: false, selectedCount: 0 }, 0],
      [{ isSelected: true, selectedCount: 2 }, 0],
      [selectedOnly, 2],
      [{ isSelected: false, selectedCount: 1 }, 0],
    ] as const) {
      rerender(cardProps(imageNode, selection));
      expect({ selection, handles: handles() }).toEqual({ selection, handles: count });
    }
  });

  it('reports a failed upload in the log and as a toast, and clears the input', async () => {
    const failure = new Error('bad file');
    const interaction: NodeCardInteraction = {
      ...BASIC_NODE_CARD_INTERACTION,
      useNodeUpload: () => ({
        handleNodeUpload: () => Promise.reject(failure),
        getNodeImportErrorMessage: (error) => `无法导入：${(error as Error).message}`,
      }),
    };
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const props = cardProps(imageNode, selectedOnly);
    const { card } = renderCard(props, interaction);
    fireEvent.click(card);
    const input = card.querySelector('input[type="file"]') as HTMLInputElement;
    expect(input.accept).toBe('image/*');
    await act(async () => {
      fireEvent.change(input, { target: { files: [new File(['x'], 'a.png', { type: 'image/png' })] } });
    });
    expect(consoleError).toHaveBeenCalledWith('Node upload failed:', failure);
    expect(props.showToast).toHaveBeenCalledWith('无法导入：bad file');
    expect(input.value).toBe('');
    consoleError.mockRestore();
  });

  it('downloads the content, and offers nothing to download without it', () => {
    const props = cardProps(imageNode, selectedOnly);
    const { card } = renderCard(props);
    fireEvent.click(card);
    fireEvent.click(screen.getByTestId('canvas-node-download-image'));
    expect(props.onDownloadNode).toHaveBeenCalledWith(expect.objectContaining({ id: 'n1' }), 'https://x/fox.png');
    cleanup();
    const empty = renderCard(cardProps({ ...imageNode, content: '' }, selectedOnly));
    fireEvent.click(empty.card);
    const download = screen.getByTestId('canvas-node-download-image') as HTMLButtonElement;
    expect(download.disabled).toBe(true);
    expect(download.title).toBe('当前没有可下载的素材');
  });

  it('returns the card colour to the theme default on a theme switch', () => {
    const { result, rerender } = renderHook(({ theme }) => useCardColor(theme), {
      initialProps: { theme: 'dark' as 'dark' | 'light' },
    });
    expect(result.current[0]).toBe('#1c1c1c');
    act(() => result.current[1]('#ff0000'));
    expect(result.current[0]).toBe('#ff0000');
    rerender({ theme: 'light' });
    expect(result.current[0]).toBe('#ffffff');
    rerender({ theme: 'dark' });
    expect(result.current[0]).toBe('#1c1c1c');
  });

  it('edits a text node only after a double click, through onContentChange', () => {
    const props = cardProps({ id: 't', type: 'text', x: 0, y: 0, content: 'hi' }, selectedOnly);
    const { card } = renderCard(props);
    const area = card.querySelector('textarea')!;
    expect(area.getAttribute('data-node-id')).toBe('t');
    expect(area.readOnly).toBe(true);
    fireEvent.doubleClick(card);
    expect(area.readOnly).toBe(false);
    fireEvent.change(area, { target: { value: 'hi there' } });
    expect(props.onContentChange).toHaveBeenCalledWith('hi there');
  });
});

describe('the plan of cards on a canvas', () => {
  it('asks for routes and prices only for the card whose prompt bar shows', async () => {
    const { cloud, clock, restore } = installCloudAndClock();
    try {
      cloud.on('GET /api/ai/model-routes/seedance-2.0', () =>
        jsonAnswer(200, {
          routes: [{ id: 'r1', name: 'main', provider: 'p', capabilities: {} }],
          preference: { mode: 'default', routeId: 'r1' },
        }),
      );
      cloud.on('POST /api/ai/quote', () => jsonAnswer(200, { estimatedPoints: 12 }));
      const videos = ['v1', 'v2', 'v3'].map((id) =>
        node(id, 'video', { generationModelId: 'seedance-2.0', promptText: 'go' }),
      );
      const props = (id: string, selected: boolean) =>
        cardProps(
          videos.find((video) => video.id === id)!,
          {
            allNodes: videos,
            models: defaultModelCatalog,
            projectModelPreferences: preferences({ video: ['seedance-2.0'] }),
            ...(selected ? selectedOnly : {}),
          },
        );
      const canvas = (selectedId?: string) => (
        <LanguageProvider>
          {videos.map((video) => (
            <NodeCard key={video.id} {...props(video.id, video.id === selectedId)} />
          ))}
        </LanguageProvider>
      );
      const routes = () => cloud.paths().filter((path) => path.startsWith('GET /api/ai/model-routes/'));
      const quotes = () => cloud.paths().filter((path) => path === 'POST /api/ai/quote');
      const settle = async () => {
        await act(async () => clock.advance(1000));
        await act(async () => {});
      };

      const view = render(canvas());
      await settle();
      expect(routes()).toEqual([]);
      expect(quotes()).toEqual([]);

      view.rerender(canvas('v2'));
      fireEvent.click(screen.getAllByTestId(TEST_IDS.canvasNode)[1]);
      await settle();
      expect(routes()).toHaveLength(1);
      expect(quotes()).toHaveLength(1);
      expect(promptBar()?.textContent).toContain('≈12点');
    } finally {
      restore();
    }
  });
});

const card = (node: Partial<CanvasNode>): CanvasNode => ({ id: 'n1', type: 'image', x: 0, y: 0, ...node });
const renderPlainCard = (node: CanvasNode, selection = {}) =>
  render(
    <LanguageProvider>
      <NodeCard {...cardProps(node, selection)} />
    </LanguageProvider>,
  );

describe('the plan and generation parts of a card', () => {
  beforeEach(() => {
    vi.mocked(useGenerationPlan).mockClear();
  });

  it.each([
    ['an idle picture', false, card({ content: assetPicture })],
    ['an idle text', false, card({ type: 'text', content: 'hi' })],
    ['a finished picture', false, card({ content: assetPicture, generationStatus: 'success' })],
    ['a picture with a job running', true, card({ content: assetPicture, generationStatus: 'pending' })],
    [
      'a picture whose job failed',
      true,
      card({ content: assetPicture, generationStatus: 'failed', generationError: 'x' }),
    ],
    ['a text still holding a reasoning block', true, card({ type: 'text', content: '<think>a</think>b' })],
    ['a video, whose plan keeps its frames', true, card({ type: 'video', content: '' })],
    ['an audio node, whose plan keeps its tracks', true, card({ type: 'audio', content: '' })],
  ])('%s at rest: built %s', (_name, built, node) => {
    renderPlainCard(node);
    expect(vi.mocked(useGenerationPlan).mock.calls.length > 0).toBe(built);
  });

  it('are built when the card opens its prompt bar', () => {
    renderPlainCard(card({ content: assetPicture }), { isSelected: true, selectedCount: 1 });
    expect(useGenerationPlan).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasNode));
    expect(useGenerationPlan).toHaveBeenCalled();
    expect(screen.getByTestId(TEST_IDS.canvasNodePromptBar)).toBeTruthy();
  });
});
