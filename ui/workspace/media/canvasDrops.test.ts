import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import { listAppLogs } from '../../foundation/runtimeLog';
import { serializeDragPayload } from '../../media/drops';
import type { ImportedMedia } from '../../media/importedMedia';
import { MediaImportError } from '../../media/mediaImportErrors';
import { TEXT_DOCUMENT_MAX_BYTES } from '../../media/mediaKinds';
import { DROP_TEXTS, importDroppedItems, importNativeDrop } from './canvasDrops';
import { createFakeDropRoot, deferred, importedMedia } from './testing/fakeDropRoot';

vi.mock('../../foundation/objectUrls', () => ({ revokeMediaObjectUrl: vi.fn() }));
const { revokeMediaObjectUrl } = await import('../../foundation/objectUrls');

const file = (name: string, text = 'x', type = '') => new File([text], name, { type });
const dragLogs = () => listAppLogs().filter((entry) => entry.category === 'drag-import');
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function setUp() {
  const fake = createFakeDropRoot();
  vi.mocked(fake.services.createLocalPreviewMedia).mockImplementation((dropped: File) =>
    importedMedia(`blob:preview-${dropped.name}`, { name: dropped.name, renderProbe: 'preview', persisted: false }),
  );
  return fake;
}

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  localStorage.clear();
  clock = createManualClock(1_000);
  setClock(clock);
});
afterEach(() => {
  setClock(null);
  vi.mocked(revokeMediaObjectUrl).mockClear();
});

describe('importDroppedItems with files', () => {
  it('shows an image at once and adds a .docx as a text node once its text is read, each selected', async () => {
    const { state, root, services } = setUp();
    const stored = deferred<ImportedMedia>();
    vi.mocked(services.importMedia).mockReturnValue(stored.promise);
    const text = deferred<string>();
    vi.mocked(services.extractTextDocument).mockReturnValue(text.promise);

    const accepted = await importDroppedItems(root, [file('photo.png'), file('notes.docx')], 100, 100, null, 'files');
    expect(accepted).toBe(true);
    expect(state.nodes).toHaveLength(1);
    const [image] = state.nodes;
    expect(image).toMatchObject({ type: 'image', content: 'blob:preview-photo.png', autoFitImageOnLoad: true });
    expect(image.x).toBeCloseTo(100 - 339 / 2);
    expect(state.selectedNodeIds).toEqual([image.id]);
    expect(services.importMedia).toHaveBeenCalledWith(
      'project-a',
      { kind: 'file', file: expect.any(File) },
      {
        localFirst: true,
      },
    );

    text.resolve('meeting notes');
    await flush();
    expect(state.nodes).toHaveLength(2);
    const textNode = state.nodes[1];
    expect(textNode).toMatchObject({ type: 'text', content: 'meeting notes', name: 'notes' });
    expect(textNode.x).toBeCloseTo(100 + 339 / 2);
    expect(state.selectedNodeIds).toEqual([textNode.id]);

    stored.resolve(importedMedia('assets/images/import_1.png', { width: 640, height: 360 }));
    await flush();
    expect(state.nodes[0]).toMatchObject({ id: image.id, content: 'assets/images/import_1.png', x: image.x });
    expect(state.nodes[0]).not.toHaveProperty('autoFitImageOnLoad');
    expect(root.registerRuntimeMediaPreview).toHaveBeenCalledWith('project-a', expect.anything());
    expect(revokeMediaObjectUrl).not.toHaveBeenCalled();
    clock.advance(1_000);
    expect(revokeMediaObjectUrl).toHaveBeenCalledWith('blob:preview-photo.png');
  });

  it('a background result after a project switch changes neither project', async () => {
    const { state, root, services } = setUp();
    const stored = deferred<ImportedMedia>();
    vi.mocked(services.importMedia).mockReturnValue(stored.promise);
    await importDroppedItems(root, [file('photo.png')], 100, 100, null, 'files');
    const firstProjectNodes = state.nodes;

    state.projectId = 'project-b';
    const otherNodes = [{ id: 'b1', type: 'image' as const, x: 0, y: 0, content: 'assets/images/b.png' }];
    state.nodes = otherNodes;
    stored.resolve(importedMedia('assets/images/import_1.png'));
    await flush();

    expect(state.nodes).toBe(otherNodes);
    expect(firstProjectNodes[0].content).toBe('blob:preview-photo.png');
    expect(state.toasts).toEqual([]);
    expect(dragLogs().at(-1)).toMatchObject({
      level: 'warn',
      message: 'Background import completed after project switch: photo.png',
    });
  });

  it('a failed background import keeps the preview and asks for a new drop', async () => {
    const { state, root, services } = setUp();
    vi.mocked(services.importMedia).mockRejectedValue(new MediaImportError('asset-write-failed', 'disk full'));
    await importDroppedItems(root, [file('photo.png')], 100, 100, null, 'files');
    await flush();
    expect(state.nodes[0].content).toBe('blob:preview-photo.png');
    expect(state.toasts).toEqual([`mediaImportWriteFailed${DROP_TEXTS.previewStillUsable}`]);
    expect(revokeMediaObjectUrl).not.toHaveBeenCalled();
  });

  it('undo and redo after the background result never bring back the released preview', async () => {
    const { state, root, services, history, undo, redo } = setUp();
    const stored = deferred<ImportedMedia>();
    vi.mocked(services.importMedia).mockReturnValue(stored.promise);
    await importDroppedItems(root, [file('photo.png')], 100, 100, null, 'files');
    // the user moves the node while it still shows the preview: that snapshot holds the preview
    history.push({ nodes: state.nodes, edges: state.edges });
    state.nodes = state.nodes.map((node) => ({ ...node, x: node.x + 50 }));

    stored.resolve(importedMedia('assets/images/import_1.png'));
    await flush();
    clock.advance(1_000);
    expect(history.refersTo('blob:preview-photo.png')).toBe(false);
    undo();
    expect(state.nodes[0].content).toBe('assets/images/import_1.png');
    redo();
    expect(state.nodes[0].content).toBe('assets/images/import_1.png');
  });

  it.each([
    ['only a PDF', [file('manual.pdf')], [], ['mediaImportUnsupported']],
    [
      'one file whose preview fails among good ones',
      [file('a.png'), file('broken.png'), file('c.png')],
      ['a', 'c'],
      ['mediaImportReadFailed'],
    ],
  ])('%s', async (_name, files, previewed, toasts) => {
    const { state, root, services } = setUp();
    vi.mocked(services.importMedia).mockReturnValue(new Promise(() => undefined));
    vi.mocked(services.createLocalPreviewMedia).mockImplementation((dropped: File) => {
      if (dropped.name === 'broken.png') throw new MediaImportError('source-read-failed', 'no preview');
      return importedMedia(`blob:${dropped.name}`, { name: dropped.name });
    });
    await importDroppedItems(root, files, 100, 100, null, 'files');
    expect(state.nodes.map((node) => node.content)).toEqual(previewed.map((stem) => `blob:${stem}.png`));
    expect(state.toasts).toEqual(toasts);
  });

  it('refuses a dropped text document over the text limit before reading it', async () => {
    const { state, root, services } = setUp();
    const big = file('huge.txt');
    Object.defineProperty(big, 'size', { value: TEXT_DOCUMENT_MAX_BYTES + 1 });
    const read = vi.spyOn(big, 'arrayBuffer');
    expect(await importDroppedItems(root, [big], 100, 100, null, 'files')).toBe(true);
    await flush();
    expect(read).not.toHaveBeenCalled();
    expect(services.extractTextDocument).not.toHaveBeenCalled();
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual(['mediaImportReadFailed']);
  });

  it('files dropped outside the canvas land around the view centre; an open storyboard takes none', async () => {
    const { state, extra, root, services } = setUp();
    vi.mocked(services.importMedia).mockReturnValue(new Promise(() => undefined));
    extra.blocked = true;
    expect(await importDroppedItems(root, [file('a.png')], 900, 900, null, 'files')).toBe(false);
    expect(state.nodes).toEqual([]);
    extra.blocked = false;
    await importDroppedItems(root, [file('a.png')], 900, 900, null, 'files');
    expect(state.nodes[0]).toMatchObject({ x: 400, y: 300 });
  });
});

describe('importDroppedItems with a payload', () => {
  it.each([
    ['not an object', '[1]', 'Invalid imported content payload'],
    ['type "3d"', JSON.stringify({ type: '3d', content: 'x' }), 'Unsupported imported content payload type'],
    ['no content', JSON.stringify({ type: 'image' }), 'Imported content payload is missing content'],
  ])('%s: logged, the failure shown, nothing created', async (_name, text, message) => {
    const { state, root } = setUp();
    expect(await importDroppedItems(root, [], 100, 100, text, 'dataTransfer')).toBe(false);
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual(['mediaImportFailed']);
    const [log] = dragLogs();
    expect(log).toMatchObject({ level: 'error', message: 'Custom payload drop import failed' });
    expect(JSON.parse(log.details!)).toMatchObject({ error: message, payloadSource: 'dataTransfer' });
    expect(root.clearLibraryDragPayload).toHaveBeenCalled();
  });

  it.each([
    ['inside the canvas', { x: 120, y: 80 }, null, { x: 120, y: 80 }],
    ['outside, at the remembered in-canvas pointer', { x: 900, y: 80 }, { x: 700, y: 500 }, { x: 700, y: 500 }],
    ['outside without one, at the canvas centre', { x: 900, y: 80 }, null, { x: 400, y: 300 }],
  ])('a text payload dropped %s', async (_name, pointer, remembered, expected) => {
    const { state, extra, root } = setUp();
    extra.lastCanvasPointer = remembered;
    const text = serializeDragPayload({ type: 'text', content: 'hello', nodeName: 'greeting', promptText: 'p' });
    expect(await importDroppedItems(root, [], pointer.x, pointer.y, text, 'library-ref')).toBe(true);
    expect(state.nodes).toEqual([
      expect.objectContaining({ type: 'text', content: 'hello', name: 'greeting', promptText: 'p', ...expected }),
    ]);
    expect(dragLogs().at(-1)?.message).toBe('Custom payload drop import succeeded: greeting');
  });

  it('a media payload is imported from its content and keeps its model ids', async () => {
    const { state, root, services } = setUp();
    vi.mocked(services.importMedia).mockResolvedValue(importedMedia('assets/images/a.png'));
    const text = serializeDragPayload({
      type: 'image',
      content: 'assets/images/a.png',
      nodeName: 'cat',
      modelId: 'model-1',
      historyModelUnavailable: false,
    });
    expect(await importDroppedItems(root, [], 50, 60, text, 'library-ref')).toBe(true);
    expect(services.importMedia).toHaveBeenCalledWith('project-a', {
      kind: 'content',
      content: 'assets/images/a.png',
      name: 'cat',
      type: 'image',
      previewUrl: undefined,
    });
    expect(state.nodes).toEqual([
      expect.objectContaining({
        name: 'cat',
        content: 'assets/images/a.png',
        x: 50,
        y: 60,
        generationModelId: 'model-1',
      }),
    ]);
  });
});

describe('importNativeDrop', () => {
  it('imports the importable paths at the drop point in one selected insert', async () => {
    const { state, root, services } = setUp();
    vi.mocked(services.importMedia).mockImplementation(async (_project, source) =>
      importedMedia(`assets/images/drop_${source.kind === 'path' ? source.path.split('/').pop() : ''}`),
    );
    vi.mocked(services.readExternalFile).mockResolvedValue(new TextEncoder().encode('from disk'));
    await importNativeDrop(root, {
      paths: ['/tmp/a.png', '/tmp/manual.pdf', '/tmp/b.TXT'],
      position: { x: 200, y: 100 },
    });
    expect(state.nodes.map((node) => [node.type, node.name, node.content])).toEqual([
      ['image', 'a', 'assets/images/drop_a.png'],
      ['text', 'b', 'from disk'],
    ]);
    expect(state.selectedNodeIds).toEqual(state.nodes.map((node) => node.id));
    expect(state.undoSnapshots).toBe(0);
  });

  it.each([
    ['outside the canvas', { paths: ['/tmp/a.png'], position: { x: 900, y: 100 } }],
    ['with nothing importable', { paths: ['/tmp/a.pdf'], position: { x: 10, y: 10 } }],
    ['without a position', { paths: ['/tmp/a.png'] }],
  ])('is ignored %s', async (_name, event) => {
    const { state, root, services } = setUp();
    await importNativeDrop(root, event);
    expect(services.importMedia).not.toHaveBeenCalled();
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual([]);
  });

  it('a batch finishing after a project switch changes neither project', async () => {
    const { state, root, services } = setUp();
    const stored = deferred<ImportedMedia>();
    vi.mocked(services.importMedia).mockReturnValue(stored.promise);
    const running = importNativeDrop(root, { paths: ['/tmp/a.png'], position: { x: 10, y: 10 } });
    state.projectId = 'project-b';
    stored.resolve(importedMedia('assets/images/drop_a.png'));
    await running;
    expect(state.nodes).toEqual([]);
    expect(state.toasts).toEqual([]);
    expect(dragLogs().at(-1)).toMatchObject({ level: 'warn', message: expect.stringContaining('project switch') });
  });

  it('shows the first failure: beside inserted files, and when every file failed', async () => {
    const { state, root, services } = setUp();
    vi.mocked(services.fileSize).mockResolvedValue(TEXT_DOCUMENT_MAX_BYTES + 1);
    vi.mocked(services.importMedia).mockResolvedValue(importedMedia('assets/images/drop_a.png'));
    await importNativeDrop(root, { paths: ['/tmp/log.txt', '/tmp/a.png'], position: { x: 10, y: 10 } });
    expect(services.readExternalFile).not.toHaveBeenCalled();
    expect(state.nodes).toHaveLength(1);
    expect(state.toasts).toEqual(['mediaImportReadFailed']);

    await importNativeDrop(root, { paths: ['/tmp/log.txt'], position: { x: 10, y: 10 } });
    expect(state.nodes).toHaveLength(1);
    expect(state.toasts).toEqual(['mediaImportReadFailed', 'mediaImportReadFailed']);
  });
});
