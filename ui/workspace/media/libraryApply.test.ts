import { beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs } from '../../foundation/runtimeLog';
import type { ImportedMedia } from '../../media/importedMedia';
import { MediaImportError } from '../../media/mediaImportErrors';
import {
  applyHistoryItemToCanvas,
  insertAssetAtViewportCenter,
  LIBRARY_APPLY_TEXTS,
  revealHistoryItem,
  type HistoryItemLike,
} from './libraryApply';
import { createFakeDropRoot, deferred, importedMedia } from './testing/fakeDropRoot';

beforeEach(() => localStorage.clear());

describe('revealHistoryItem', () => {
  const image = (content: string): HistoryItemLike => ({ type: 'image', content });
  it.each([
    ['in a browser', image('assets/images/a.png'), { desktop: false }, LIBRARY_APPLY_TEXTS.revealInBrowser],
    ['a text item', { type: 'text', content: 'hello' }, {}, LIBRARY_APPLY_TEXTS.revealText],
    ['a remote address', image('https://cdn.example/a.png'), {}, LIBRARY_APPLY_TEXTS.revealNoLocalFile],
    ['a browser-store record', image('browser-media://abc'), {}, LIBRARY_APPLY_TEXTS.revealNoLocalFile],
    [
      'an assets path, project folder known',
      image(' assets/images/a.png '),
      {},
      '/data/projects/project-a/assets/images/a.png',
    ],
    [
      'an assets path, no project folder',
      image('assets/images/a.png'),
      { folder: null },
      LIBRARY_APPLY_TEXTS.revealNoLocalFile,
    ],
    ['an assets path climbing out', image('assets/../../etc/passwd'), {}, LIBRARY_APPLY_TEXTS.revealInvalidAssetPath],
    ['an absolute path', image('/home/u/Pictures/a.png'), {}, '/home/u/Pictures/a.png'],
  ])('%s', async (_name, item, options: { desktop?: boolean; folder?: null }, expected) => {
    const { state, root, services } = createFakeDropRoot();
    services.isDesktop = () => options.desktop ?? true;
    if (options.folder === null) vi.mocked(services.projectDirectory).mockReturnValue(null);
    await revealHistoryItem(root, item);
    if (expected.startsWith('/')) {
      expect(services.revealFile).toHaveBeenCalledWith(expected);
      expect(state.toasts).toEqual([]);
    } else {
      expect(services.revealFile).not.toHaveBeenCalled();
      expect(state.toasts).toEqual([expected]);
    }
  });

  it.each([
    ['the host’s text', 'no such file: /home/u/a.png', 'no such file: /home/u/a.png'],
    ['the fallback without one', '', LIBRARY_APPLY_TEXTS.revealFailed],
  ])('a failed reveal shows %s', async (_name, rejection, shown) => {
    const { state, root, services } = createFakeDropRoot();
    vi.mocked(services.revealFile).mockRejectedValue(rejection);
    await revealHistoryItem(root, { type: 'video', content: '/home/u/a.mp4' });
    expect(state.toasts).toEqual([shown]);
  });
});

describe('insertAssetAtViewportCenter', () => {
  it('a text asset becomes a text node named without its extension, with its prompt', async () => {
    const { state, root } = createFakeDropRoot();
    expect(await insertAssetAtViewportCenter(root, { type: 'text', data: 'story', name: 'plot.md', prompt: 'p' })).toBe(
      true,
    );
    expect(state.nodes).toEqual([
      expect.objectContaining({ type: 'text', content: 'story', name: 'plot', promptText: 'p', x: 400, y: 300 }),
    ]);
  });

  it('a media asset is imported with its registered preview and named after the asset', async () => {
    const { state, root, services } = createFakeDropRoot();
    vi.mocked(root.getRuntimeMediaPreviewUrl).mockReturnValue('blob:live');
    vi.mocked(services.importMedia).mockResolvedValue(importedMedia('assets/videos/a.mp4', { type: 'video' }));
    await insertAssetAtViewportCenter(root, { type: 'video', data: 'assets/videos/a.mp4', name: 'clip.mp4' });
    expect(services.importMedia).toHaveBeenCalledWith('project-a', {
      kind: 'content',
      content: 'assets/videos/a.mp4',
      name: 'clip.mp4',
      type: 'video',
      previewUrl: 'blob:live',
    });
    expect(state.nodes).toEqual([expect.objectContaining({ type: 'video', name: 'clip.mp4' })]);
  });

  it('an import finishing in another project is dropped without a failure toast', async () => {
    const { state, root, services } = createFakeDropRoot();
    const imported = deferred<ImportedMedia>();
    vi.mocked(services.importMedia).mockReturnValue(imported.promise);
    const running = insertAssetAtViewportCenter(root, { type: 'image', data: 'assets/images/a.png', name: 'a' });
    state.projectId = 'project-b';
    imported.resolve(importedMedia('assets/images/a.png'));
    expect(await running).toBe(false);
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual([]);
    expect(listAppLogs().at(-1)).toMatchObject({
      category: 'drag-import',
      level: 'warn',
      message: 'Background import completed after project switch: a',
    });
  });

  it('a failed import shows the asset failure text', async () => {
    const { state, root, services } = createFakeDropRoot();
    vi.mocked(services.importMedia).mockRejectedValue(new MediaImportError('asset-resolve-failed', 'gone'));
    expect(await insertAssetAtViewportCenter(root, { type: 'image', data: 'x', name: 'a' })).toBe(false);
    expect(state.toasts).toEqual([LIBRARY_APPLY_TEXTS.assetFailed]);
  });
});

describe('applyHistoryItemToCanvas', () => {
  it.each([
    ['without model ids', {}, { historyModelUnavailable: true }],
    ['with a model id', { modelId: 'm1' }, { generationModelId: 'm1' }],
  ])('a text item %s', async (_name, ids, expected) => {
    const { state, root } = createFakeDropRoot();
    expect(await applyHistoryItemToCanvas(root, { type: 'prompt', content: 'words', promptText: 'p', ...ids })).toBe(
      true,
    );
    expect(state.nodes).toEqual([
      expect.objectContaining({ type: 'text', content: 'words', promptText: 'p', x: 400, y: 300, ...expected }),
    ]);
    expect(state.nodes[0].id).toMatch(/^[a-z0-9]{9}$/);
  });

  it('a remote video without a preview gets one fetched, then goes through the content insert', async () => {
    const { state, root, services } = createFakeDropRoot();
    vi.mocked(services.fetchVideoPreviewUrl).mockResolvedValue('https://cdn.example/preview.mp4');
    vi.mocked(services.importMedia).mockResolvedValue(importedMedia('https://cdn.example/v.mp4', { type: 'video' }));
    const item = { type: 'video', content: 'https://cdn.example/v.mp4', nodeName: 'run', actualModelId: 'm2' };
    expect(await applyHistoryItemToCanvas(root, item)).toBe(true);
    expect(services.importMedia).toHaveBeenCalledWith(
      'project-a',
      expect.objectContaining({ previewUrl: 'https://cdn.example/preview.mp4', name: 'run' }),
    );
    expect(state.nodes).toEqual([expect.objectContaining({ name: 'run', generationActualModelId: 'm2' })]);
  });

  it('a failed media import answers false after one failure text', async () => {
    const { state, root, services } = createFakeDropRoot();
    vi.mocked(services.importMedia).mockRejectedValue(new MediaImportError('asset-resolve-failed', 'gone'));
    expect(await applyHistoryItemToCanvas(root, { type: 'image', content: 'assets/images/a.png' })).toBe(false);
    expect(services.fetchVideoPreviewUrl).not.toHaveBeenCalled();
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual(['mediaImportFailed']);
  });
});
