import { describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { canDeriveImage, createDerivedImage, planDerivedImage, storeDerivedPicture } from './derivedImage';

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, type: 'image', x: 0, y: 0, ...extra });
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

describe('derived image', () => {
  it.each([
    ['an image with content', node('s', { content: 'assets/images/a.png' }), true],
    ['a video with content', node('s', { type: 'video', content: 'assets/videos/a.mp4' }), true],
    ['blank content', node('s', { content: '  ' }), false],
    ['a text node', node('s', { type: 'text', content: 'words' }), false],
  ])('is offered for %s: %s', (_name, source, expected) => {
    expect(canDeriveImage(source)).toBe(expected);
  });

  it('goes right of the source, as a finished picture without the source’s group, task or note', () => {
    const source = node('s', {
      x: 0,
      y: 0,
      content: 'assets/images/a.png',
      groupId: 'g',
      groupName: 'G',
      noteData: { text: '', strokes: [], workflow: 'annotation', collapsed: false, updatedAt: 0 },
      mediaTask: { operationId: 'op' } as never,
      generationRequestId: 'req',
      generationError: 'old',
    });
    const made = planDerivedImage(
      source,
      { content: 'assets/images/derived_1.png', name: 'copy', promptText: 'p' },
      { nodes: [source], ...nodeSizeFunctions(1), constrain: (p) => p },
    );
    // start at 0 + 320 + 40: free already (|dx| 360 is not < 320 + 24)
    expect(made).toMatchObject({ type: 'image', x: 360, y: 0, content: 'assets/images/derived_1.png', name: 'copy' });
    expect(made).toMatchObject({ mediaMimeType: 'image/png', generationStatus: 'success' });
    for (const field of ['groupId', 'groupName', 'noteData', 'mediaTask', 'generationRequestId', 'generationError']) {
      expect(made).not.toHaveProperty(field);
    }
    expect(made.id).toMatch(/^[0-9a-z]{9}$/);
  });

  // a 4:3 source card of 320 × 240 with a 4:3 ratio setting
  const wide = node('s', { content: 'assets/images/a.png', width: 320, height: 240, aspectRatio: '4:3' });
  it.each([
    ['a 1:1 crop takes a square card on the source’s short side', 900, 900, { width: 240, height: 240 }],
    ['a 9:16 crop stands upright', 540, 960, { width: 243, height: 432 }],
    ['an uncropped 4:3 picture keeps the source’s card', 1024, 768, { width: 320, height: 240 }],
  ])('%s', (_name, width, height, size) => {
    const made = planDerivedImage(
      wide,
      { content: 'assets/images/derived_1.png', name: 'copy', promptText: '', width, height },
      { nodes: [wide], ...nodeSizeFunctions(1), constrain: (p) => p },
    );
    expect({ width: made.width, height: made.height }).toEqual(size);
    expect(made).not.toHaveProperty('aspectRatio');
  });

  it('without a known picture size keeps the source’s card and ratio', () => {
    const made = planDerivedImage(
      wide,
      { content: 'assets/images/derived_1.png', name: 'copy', promptText: '' },
      { nodes: [wide], ...nodeSizeFunctions(1), constrain: (p) => p },
    );
    expect(made).toMatchObject({ width: 320, height: 240, aspectRatio: '4:3' });
  });
});

describe('storeDerivedPicture', () => {
  const stores = () => ({
    projectId: 'project-a',
    storeProjectAsset: vi.fn(async (..._args: unknown[]) => 'assets/images/derived_1.png'),
    putBrowserMedia: vi.fn(async (..._args: unknown[]) => 'browser-media://m1'),
  });

  it('stores the picture as project media on the desktop', async () => {
    const store = { ...stores(), isDesktop: true };
    expect(await storeDerivedPicture(PNG, 'copy', store)).toBe('assets/images/derived_1.png');
    expect(store.storeProjectAsset).toHaveBeenCalledWith(
      'project-a',
      expect.stringMatching(/^derived_/),
      PNG,
      'image/png',
    );
  });

  it('puts the bytes into the browser media store in a page', async () => {
    const store = { ...stores(), isDesktop: false };
    expect(await storeDerivedPicture(PNG, 'copy', store)).toBe('browser-media://m1');
    const [blob, name, mime] = store.putBrowserMedia.mock.calls[0] as [Blob, string, string];
    expect([blob.size, blob.type, name, mime]).toEqual([8, 'image/png', 'copy.png', 'image/png']);
  });

  it('leaves a stored reference as it is', async () => {
    const store = { ...stores(), isDesktop: true };
    expect(await storeDerivedPicture('assets/images/x.png', 'copy', store)).toBe('assets/images/x.png');
    expect(store.storeProjectAsset).not.toHaveBeenCalled();
  });
});

describe('createDerivedImage', () => {
  function root(source: CanvasNode) {
    const state = { projectId: 'project-a', nodes: [source], edges: [] as never[], selected: [] as string[], undo: 0 };
    let release!: () => void;
    const stored = new Promise<void>((resolve) => (release = resolve));
    const target = {
      getProjectId: () => state.projectId,
      getNodes: () => state.nodes,
      getEdges: () => state.edges,
      ...nodeSizeFunctions(1),
      constrain: (p: { x: number; y: number }) => p,
      pushUndoSnapshot: () => void (state.undo += 1),
      setNodes: (next: CanvasNode[]) => void (state.nodes = next),
      setEdgesAndPersist: (next: never[]) => void (state.edges = next),
      clearSelectionAndPopups: (ids: string[]) => void (state.selected = ids),
      storePicture: async () => {
        await stored;
        return 'assets/images/derived_1.png';
      },
    };
    return { state, target, release };
  }
  const picture = { content: PNG, name: 'copy', promptText: '' };

  it('adds the stored picture beside its source, connected and selected', async () => {
    const { state, target, release } = root(node('s', { content: 'assets/images/a.png' }));
    release();
    expect(await createDerivedImage(target, 's', picture)).toBe(true);
    const made = state.nodes[1];
    expect(made.content).toBe('assets/images/derived_1.png');
    expect(state.edges).toEqual([expect.objectContaining({ source: 's', target: made.id })]);
    expect(state.selected).toEqual([made.id]);
    expect(state.undo).toBe(1);
  });

  it('drops the picture when the project changed while it was stored', async () => {
    const { state, target, release } = root(node('s', { content: 'assets/images/a.png' }));
    const pending = createDerivedImage(target, 's', picture);
    state.projectId = 'project-b';
    release();
    expect(await pending).toBe(false);
    expect(state.nodes).toHaveLength(1);
    expect(state.undo).toBe(0);
  });

  it('answers false for a source without a picture', async () => {
    const { target } = root(node('s', { type: 'text', content: 'words' }));
    expect(await createDerivedImage(target, 's', picture)).toBe(false);
  });
});
