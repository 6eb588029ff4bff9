import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { buildStoryboardDocument, normalizeStoryboardDocument } from './storyboardDocument';
import { useStoryboardEditor, STORYBOARD_SAVE_MESSAGES, type StoryboardEditorDeps } from './useStoryboardEditor';

const PNG = 'data:image/png;base64,iVBORw0KGgoA';
const doodle: CanvasNode = {
  id: 'doodle_1',
  type: 'doodle',
  x: 100,
  y: 50,
  width: 320,
  height: 180,
  content: 'assets/images/old.png',
  mediaCertificationStatus: 'ready',
  mediaCertificationAssetId: 'asset-1',
};
const savedDocument = () => buildStoryboardDocument(normalizeStoryboardDocument(undefined, PNG, () => 'blank'));

function setup(initial: Partial<StoryboardEditorDeps> = {}) {
  const state = { nodes: [doodle], request: null as string | null, projectId: 'project_a' as string | null };
  const nodesRef = {
    get current() {
      return state.nodes;
    },
  };
  const deps = (): StoryboardEditorDeps => ({
    requestedNodeId: state.request,
    setRequestedNodeId: (id) => {
      state.request = id;
    },
    nodes: state.nodes,
    nodesRef,
    setNodes: (update) => {
      state.nodes = update(state.nodes);
    },
    pushUndoSnapshot: vi.fn(),
    currentProjectId: state.projectId,
    nodeHeight: 180,
    showToast: vi.fn(),
    pictureStore: {
      isDesktop: true,
      storeProjectAsset: async (_project, id) => `assets/images/${id}.png`,
      putBrowserMedia: vi.fn(),
    },
    ...initial,
  });
  let current = deps();
  const hook = renderHook(() => useStoryboardEditor(current));
  const rerender = () => {
    current = { ...deps(), pushUndoSnapshot: current.pushUndoSnapshot, showToast: current.showToast };
    hook.rerender();
  };
  return { state, hook, rerender, deps: () => current };
}

describe('the root’s storyboard editor wiring', () => {
  it('opens once per request on the node as it was, and forgets a request for another node type', () => {
    const { state, hook, rerender } = setup();
    state.request = 'doodle_1';
    rerender();
    const session = hook.result.current.session;
    expect(session).toMatchObject({ nodeId: 'doodle_1', projectId: 'project_a', content: 'assets/images/old.png' });
    state.nodes = [{ ...doodle, content: 'assets/images/changed.png' }];
    rerender();
    expect(hook.result.current.session).toBe(session);

    state.request = null;
    rerender();
    expect(hook.result.current.isOpen).toBe(false);
    state.nodes = [{ ...doodle, type: 'image' }];
    state.request = 'doodle_1';
    rerender();
    expect(hook.result.current.session).toBeNull();
    expect(state.request).toBeNull();
  });

  it('saves as one undo step: stored picture, document, fitted size, trust fields reset', async () => {
    const { state, hook, rerender, deps } = setup();
    state.request = 'doodle_1';
    rerender();
    await act(() => hook.result.current.onSave(PNG, 1080, 1920, savedDocument()) as Promise<void>);
    const node = state.nodes[0];
    expect(deps().pushUndoSnapshot).toHaveBeenCalledTimes(1);
    expect(node.content).toMatch(/^assets\/images\/doodle_[0-9a-f]{16}\.png$/);
    expect(node.doodleData?.boards[0].bitmapDataUrl).toBe(node.content);
    expect(node).toMatchObject({ x: 100, y: 50, width: 180, height: 320, mediaCertificationStatus: 'unverified' });
    expect(node.mediaCertificationAssetId).toBeUndefined();
  });

  it.each([
    ['an unnamed node gets its automatic name at once', undefined, /^doodle \d{4}-1$/],
    ['a generic name is replaced as a reload would', '图片节点', /^doodle \d{4}-1$/],
    ["a name of the user's own stays", '分镜 A', /^分镜 A$/],
  ])('a saved picture: %s', async (_label, name, expected) => {
    const { state, hook, rerender } = setup();
    state.nodes = [{ ...doodle, name }];
    state.request = 'doodle_1';
    rerender();
    await act(() => hook.result.current.onSave(PNG, 1920, 1080, savedDocument()) as Promise<void>);
    expect(state.nodes[0].name).toMatch(expected);
    expect(state.nodes[0].content).toMatch(/^assets\/images\/doodle_/);
  });

  it('keeps content and size when the editor hands no picture', async () => {
    const { state, hook, rerender } = setup();
    state.request = 'doodle_1';
    rerender();
    await act(() => hook.result.current.onSave(null, 1920, 1080, savedDocument()) as Promise<void>);
    expect(state.nodes[0]).toMatchObject({
      content: 'assets/images/old.png',
      width: 320,
      mediaCertificationStatus: 'ready',
    });
    expect(state.nodes[0].doodleData?.version).toBe(3);
  });

  it.each([
    ['the project changed', (state: { projectId: string | null }) => (state.projectId = 'project_b')],
    ['the node was deleted', (state: { nodes: CanvasNode[] }) => (state.nodes = [])],
  ])('drops a save when %s, with a toast', async (_name, change) => {
    const { state, hook, rerender, deps } = setup();
    state.request = 'doodle_1';
    rerender();
    const { onSave } = hook.result.current;
    change(state);
    rerender();
    await act(() => onSave(PNG, 1920, 1080, savedDocument()) as Promise<void>);
    expect(deps().showToast).toHaveBeenCalledWith(STORYBOARD_SAVE_MESSAGES.nodeGone);
    expect(deps().pushUndoSnapshot).not.toHaveBeenCalled();
    expect(state.nodes.every((node) => node.doodleData === undefined)).toBe(true);
  });

  it('saves an open editor before the caller goes on', async () => {
    const { state, hook, rerender } = setup();
    state.request = 'doodle_1';
    rerender();
    const save = vi.fn(() => hook.result.current.onSave(PNG, 1920, 1080, savedDocument()) as Promise<void>);
    act(() => hook.result.current.attachEditor({ save }));
    await act(() => hook.result.current.saveOpenEditor());
    expect(save).toHaveBeenCalledTimes(1);
    expect(state.nodes[0].doodleData?.version).toBe(3);
  });
});
