import { afterEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import type { ImportedMedia } from '../../media/importedMedia';
import type { HistoryItem } from '../../projects/snapshot';
import type { CanvasNode } from '../../canvas/model';
import { patchNodeIn } from '../../canvas/nodeEdits';
import { createImageCompositeCommitter, editedImageFileName, type ImageCompositeDeps } from './imageComposite';

vi.mock('../../foundation/objectUrls', () => ({
  createMediaObjectUrl: vi.fn(() => 'blob:edited'),
  revokeMediaObjectUrl: vi.fn(),
}));
const { revokeMediaObjectUrl } = await import('../../foundation/objectUrls');

const png = () => new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' });
const stored = (relativePath: string): ImportedMedia => ({
  type: 'image',
  relativePath,
  resolvedUrl: relativePath,
  previewUrl: null,
  renderProbe: 'disk',
  persisted: true,
  mimeType: 'image/png',
  name: 'x.png',
  sizeBytes: 3,
  width: 320,
  height: 180,
  aspectRatio: '16:9',
  previewStatus: 'ready',
});

function setup(importFile: ImageCompositeDeps['importFile']) {
  const state = {
    projectId: 'p1',
    nodes: [
      {
        id: 'n',
        type: 'image',
        x: 0,
        y: 0,
        name: 'cat.png',
        content: 'assets/images/cat.png',
        doodleLayers: [],
        mediaCertificationStatus: 'ready',
        mediaCertificationAssetId: 'a1',
      },
    ] as CanvasNode[],
    history: [] as HistoryItem[],
    toasts: [] as string[],
  };
  const puts: Array<(reference: string) => void> = [];
  const deps: ImageCompositeDeps = {
    getProjectId: () => state.projectId,
    getNode: (id) => state.nodes.find((node) => node.id === id),
    patchNode: (id, patch) => (state.nodes = patchNodeIn(state.nodes, id, patch)),
    updateHistoryItems: (update) => (state.history = update(state.history)),
    registerRuntimeMediaPreview: vi.fn(),
    replaceMediaReference: vi.fn(),
    showToast: (text) => state.toasts.push(text),
    putBrowserMedia: () => new Promise((resolve) => puts.push(resolve)),
    importFile,
  };
  return { state, deps, puts, commit: createImageCompositeCommitter(deps) };
}

const image = (blob = png()) => ({ blob, width: 1600, height: 900, mimeType: blob.type });

afterEach(() => {
  setClock(null);
  vi.mocked(revokeMediaObjectUrl).mockClear();
});

describe('edited image', () => {
  it('names the file after the node without reserved characters', () => {
    expect(editedImageFileName('a/b:c?.png', 7)).toBe('a_b_c_-edited-7.png');
    expect(editedImageFileName('  ', 7)).toBe('图片节点-edited-7.png');
  });

  it('shows the edit at once, keeps both pictures in the history, and takes the stored file later', async () => {
    const clock = createManualClock(1_000);
    setClock(clock);
    let finish: (media: ImportedMedia) => void = () => undefined;
    const { state, deps, puts, commit } = setup(() => new Promise((resolve) => (finish = resolve)));
    const result = commit('n', image());
    puts[0]('browser-media://edit-1');
    await expect(result).resolves.toBe(true);

    expect(state.nodes[0]).toMatchObject({
      content: 'browser-media://edit-1',
      aspectRatio: '16:9',
      mediaSizeBytes: 3,
      mediaCertificationStatus: 'unverified',
    });
    expect(state.nodes[0]).not.toHaveProperty('doodleLayers');
    expect(state.nodes[0]).not.toHaveProperty('mediaCertificationAssetId');
    expect(state.history.map((item) => [item.id, item.content, item.nodeName])).toEqual([
      ['history_1000_edited', 'browser-media://edit-1', 'cat.png · 已编辑'],
      ['history_1000_before', 'assets/images/cat.png', 'cat.png · 编辑前'],
    ]);
    expect(deps.registerRuntimeMediaPreview).toHaveBeenCalledWith(
      'p1',
      expect.objectContaining({ relativePath: 'browser-media://edit-1', previewUrl: 'blob:edited' }),
    );

    finish(stored('assets/images/cat-edited.png'));
    await vi.waitFor(() => expect(state.nodes[0].content).toBe('assets/images/cat-edited.png'));
    expect(state.history[0].content).toBe('assets/images/cat-edited.png');
    expect(deps.replaceMediaReference).toHaveBeenCalledWith('browser-media://edit-1', 'assets/images/cat-edited.png');
    clock.advance(1_199);
    expect(revokeMediaObjectUrl).not.toHaveBeenCalled();
    clock.advance(1);
    expect(revokeMediaObjectUrl).toHaveBeenCalledWith('blob:edited');
  });

  it.each([
    ['a newer edit of the node started', (run: ReturnType<typeof setup>) => void run.commit('n', image())],
    ['the project changed', (run: ReturnType<typeof setup>) => void (run.state.projectId = 'p2')],
  ])('drops an edit when %s meanwhile', async (_case, interfere) => {
    const importFile = vi.fn();
    const run = setup(importFile);
    const first = run.commit('n', image());
    interfere(run);
    run.puts[0]('browser-media://edit-1');
    await expect(first).resolves.toBe(false);
    expect(run.state.nodes[0].content).toBe('assets/images/cat.png');
    expect(run.state.history).toEqual([]);
    expect(importFile).not.toHaveBeenCalled();
  });

  it('keeps the browser copy and says so when the background import fails', async () => {
    const { state, puts, commit } = setup(() => Promise.reject(new Error('offline')));
    const result = commit('n', image());
    puts[0]('browser-media://edit-1');
    await result;
    await vi.waitFor(() =>
      expect(state.toasts).toEqual(['编辑结果已显示并保存在当前浏览器；云端保存失败，请稍后重试']),
    );
    expect(state.nodes[0].content).toBe('browser-media://edit-1');
  });

  it.each([
    ['a text node', 'text', png()],
    ['a blob that is no image', 'image', new Blob(['x'], { type: 'text/plain' })],
  ] as const)('refuses %s', async (_case, type, blob) => {
    const { state, commit } = setup(vi.fn());
    state.nodes[0].type = type;
    await expect(commit('n', { blob, width: 1, height: 1, mimeType: blob.type })).resolves.toBe(false);
    expect(state.nodes[0].content).toBe('assets/images/cat.png');
  });
});
