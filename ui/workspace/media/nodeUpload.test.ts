import { afterEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import type { ImportedMedia } from '../../media/importedMedia';
import { MediaImportError } from '../../media/mediaImportErrors';
import { createUndoHistory } from '../state/undoHistory';
import type { CanvasNode } from '../../canvas/model';
import { uploadFileIntoNode, type NodeUploadContext } from './nodeUpload';

vi.mock('../../foundation/objectUrls', () => ({ revokeMediaObjectUrl: vi.fn() }));
const { revokeMediaObjectUrl } = await import('../../foundation/objectUrls');

const media = (relativePath: string, extra: Partial<ImportedMedia> = {}): ImportedMedia => ({
  type: 'image',
  relativePath,
  resolvedUrl: relativePath,
  previewUrl: null,
  renderProbe: 'disk',
  persisted: true,
  mimeType: 'image/png',
  name: 'photo.png',
  sizeBytes: 3,
  width: 1600,
  height: 900,
  aspectRatio: '16:9',
  previewStatus: 'ready',
  ...extra,
});

function harness(node: CanvasNode, importFile: NodeUploadContext['importFile']) {
  let content = node.content ?? '';
  let current = true;
  const patches: unknown[] = [];
  const context: NodeUploadContext & { content(): string } = {
    node,
    projectId: 'p1',
    box: { width: 320, height: 180, audioHeight: 144 },
    imageNodeName: '图片节点',
    isCurrent: () => current,
    setContent: (next) => {
      content = next;
    },
    patchNode: (patch) => patches.push(patch),
    registerRuntimePreview: vi.fn(),
    replaceMediaReference: vi.fn(),
    addHistoryItem: vi.fn(),
    importFile,
    createPreview: () => media('blob:preview-1', { renderProbe: 'preview', persisted: false }),
    content: () => content,
  };
  return { context, patches, leave: () => (current = false) };
}

const file = (name: string, bytes: number | string, type = '') =>
  new File([typeof bytes === 'string' ? bytes : new Uint8Array(bytes)], name, { type });

afterEach(() => {
  setClock(null);
  vi.mocked(revokeMediaObjectUrl).mockClear();
});

describe('upload into a node', () => {
  it.each([
    ['a 6 MiB text file into a text node', 'text', file('big.txt', 6 * 1024 * 1024), 'source-read-failed'],
    ['a picture into a text node', 'text', file('a.png', 4, 'image/png'), 'unsupported-media'],
    ['a video into an image node', 'image', file('clip.mp4', 4, 'video/mp4'), 'unsupported-media'],
    ['a picture into an audio node', 'audio', file('a.png', 4, 'image/png'), 'unsupported-media'],
    ['a Word file that does not parse', 'text', file('plan.docx', 'not a zip'), 'source-read-failed'],
  ] as const)('refuses %s', async (_case, type, picked, code) => {
    const importFile = vi.fn();
    const { context } = harness({ id: 'n', type, x: 0, y: 0, content: 'old' }, importFile);
    await expect(uploadFileIntoNode(picked, context)).rejects.toMatchObject({ code });
    expect(context.content()).toBe('old');
    expect(importFile).not.toHaveBeenCalled();
  });

  it('puts a text document’s text into a text node', async () => {
    const { context } = harness({ id: 'n', type: 'text', x: 0, y: 0 }, vi.fn());
    await uploadFileIntoNode(file('notes.md', '# 标题'), context);
    expect(context.content()).toBe('# 标题');
  });

  it('shows the preview at once, then the stored file, and releases the preview later', async () => {
    const clock = createManualClock(5_000);
    setClock(clock);
    let finish: (value: ImportedMedia) => void = () => undefined;
    const importFile = vi.fn(() => new Promise<ImportedMedia>((resolve) => (finish = resolve)));
    const { context, patches } = harness({ id: 'n', type: 'image', x: 0, y: 0, name: 'photo' }, importFile);
    const undo = createUndoHistory();
    context.replaceMediaReference = (from, to) => undo.replaceMediaReference(from, to);

    const running = uploadFileIntoNode(file('photo.png', 3, 'image/png'), context);
    expect(context.content()).toBe('blob:preview-1');
    expect(patches[0]).toMatchObject({ width: 320, height: 180, mediaCertificationStatus: 'unverified' });
    // something else is edited while the import runs: the snapshot holds the preview address
    const graph = { nodes: [{ id: 'n', type: 'image', x: 0, y: 0, content: 'blob:preview-1' }], edges: [] };
    undo.push(graph as never);
    finish(media('assets/images/import_1.png'));
    await running;

    expect(context.content()).toBe('assets/images/import_1.png');
    expect(context.addHistoryItem).toHaveBeenCalledWith(
      expect.objectContaining({ type: 'image', content: 'assets/images/import_1.png', nodeName: 'photo' }),
    );
    expect(context.registerRuntimePreview).toHaveBeenCalledWith('p1', expect.anything());
    const restored = undo.undo({ nodes: [], edges: [] } as never);
    expect(JSON.stringify(restored)).toContain('assets/images/import_1.png');
    expect(JSON.stringify(restored)).not.toContain('blob:');
    expect(revokeMediaObjectUrl).not.toHaveBeenCalled();
    clock.advance(1_000);
    expect(revokeMediaObjectUrl).toHaveBeenCalledWith('blob:preview-1');
  });

  it.each([
    ['succeeds', () => Promise.resolve(media('assets/images/import_1.png'))],
    ['fails', () => Promise.reject(new MediaImportError('asset-write-failed', 'disk full'))],
  ])('after a project switch an import that %s only releases its preview', async (_case, outcome) => {
    const { context, leave } = harness({ id: 'n', type: 'image', x: 0, y: 0 }, () => {
      leave();
      return outcome();
    });
    await expect(uploadFileIntoNode(file('photo.png', 3, 'image/png'), context)).resolves.toBeUndefined();
    expect(context.content()).toBe('blob:preview-1');
    expect(context.addHistoryItem).not.toHaveBeenCalled();
    expect(context.registerRuntimePreview).not.toHaveBeenCalled();
    expect(revokeMediaObjectUrl).toHaveBeenCalledWith('blob:preview-1');
  });

  it('passes a current upload’s import failure on', async () => {
    const { context } = harness({ id: 'n', type: 'image', x: 0, y: 0 }, () =>
      Promise.reject(new MediaImportError('asset-write-failed', 'disk full')),
    );
    await expect(uploadFileIntoNode(file('photo.png', 3, 'image/png'), context)).rejects.toMatchObject({
      code: 'asset-write-failed',
    });
  });
});
