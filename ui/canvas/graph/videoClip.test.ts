import { beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAppLogs, listAppLogs } from '../../foundation/runtimeLog';
import type { CanvasNode } from '../model';
import { defaultNodeSizes, nodeSizeFunctions } from '../nodeSize';
import { runGuardedAction } from '../../workspace/state/toastMessages';
import { commitGraphInsertSafely } from './guardedInsert';
import { createFakeRoot } from './testing/fakeRoot';
import { createVideoClip, type VideoClipTarget } from './videoClip';

const CLIP = { relativePath: 'assets/videos/video_clip_1_abc.mp4', sizeBytes: 4321, strategy: 'accurate-transcode' };
const video = (extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id: 's',
  type: 'video',
  x: 0,
  y: 0,
  content: 'assets/videos/a.mp4',
  name: '海边',
  ...extra,
});

function root(nodes: CanvasNode[], trim: VideoClipTarget['trimVideoClip'] = async () => CLIP) {
  const { state, target: insertTarget } = createFakeRoot(nodes);
  const sizes = nodeSizeFunctions(1);
  const history: unknown[] = [];
  const assets: unknown[] = [];
  insertTarget.runGuarded = (label, action, options = {}) =>
    runGuardedAction(label, action, options, (message) => state.toasts.push(message));
  const trimVideoClip = vi.fn(trim);
  const target: VideoClipTarget = {
    getProjectId: () => state.projectId,
    getNodes: () => state.nodes,
    getEdges: () => state.edges,
    setEdges: (edges) => void (state.edges = edges),
    placement: () => ({ nodes: state.nodes, sizes: defaultNodeSizes(1), constrain: (p) => p, ...sizes }),
    commitInsert: (label, producer, options) => commitGraphInsertSafely(insertTarget, label, producer, options),
    trimVideoClip,
    addHistoryItem: (item) => void history.unshift(item),
    addAssetRecord: (record) => void assets.unshift(record),
    showToast: (message) => void state.toasts.push(message),
  };
  return { state, target, history, assets, trimVideoClip };
}

beforeEach(() => {
  clearAppLogs();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('createVideoClip', () => {
  it('adds the clip beside its source, connected, selected, in the history and the asset list', async () => {
    const { state, target, history, assets, trimVideoClip } = root([video({ width: 400, height: 225 })]);
    expect(await createVideoClip(target, 's', { startSeconds: 1, endSeconds: 3 })).toBe(true);

    expect(trimVideoClip).toHaveBeenCalledWith('project-a', 'assets/videos/a.mp4', 1, 3);
    const made = state.nodes[1];
    // 32 right of the source's right edge: free at once
    expect(made).toEqual({
      id: expect.stringMatching(/^[0-9a-z]{9}$/),
      type: 'video',
      x: 432,
      y: 0,
      width: 400,
      height: 225,
      content: CLIP.relativePath,
      name: '海边 片段',
      mediaMimeType: 'video/mp4',
      mediaSizeBytes: 4321,
    });
    expect(state.selectedNodeIds).toEqual([made.id]);
    expect(state.undoSnapshots).toBe(1);
    expect(state.edges).toEqual([
      expect.objectContaining({ source: 's', target: made.id, sourceHandle: 'right', targetHandle: 'left' }),
    ]);
    expect(history).toEqual([
      {
        id: expect.stringMatching(/^\d+$/),
        timestamp: expect.any(Number),
        type: 'video',
        content: CLIP.relativePath,
        nodeName: '海边 片段',
      },
    ]);
    expect(assets).toEqual([{ name: '海边 片段', type: 'video', data: CLIP.relativePath, projectId: 'project-a' }]);
    expect(state.toasts).toEqual(['视频片段已生成新节点']);
  });

  it('names a clip of an unnamed legacy video after the type', async () => {
    const { state, target } = root([video({ type: 'avatar_video', name: '' })]);
    expect(await createVideoClip(target, 's', { startSeconds: 0, endSeconds: 1 })).toBe(true);
    expect(state.nodes[1].name).toBe('视频 片段');
  });

  it.each<[string, CanvasNode[], VideoClipTarget['trimVideoClip'] | undefined, string]>([
    ['a missing source', [], undefined, 'create trimmed video node produced no nodes'],
    ['an image', [video({ type: 'image' })], undefined, 'create trimmed video node produced no nodes'],
    ['a video without content', [video({ content: '' })], undefined, 'create trimmed video node produced no nodes'],
    [
      'a refused trim',
      [video()],
      async () => {
        throw '源文件不是支持的视频格式';
      },
      '源文件不是支持的视频格式',
    ],
  ])('fails for %s with one toast and both log entries', async (_name, nodes, trim, reason) => {
    const { state, target, history, assets } = root(nodes, trim);
    expect(await createVideoClip(target, 's', { startSeconds: 1, endSeconds: 3 })).toBe(false);

    expect(state.toasts).toEqual(['视频片段生成失败']);
    expect(state.nodes).toEqual(nodes);
    expect([state.edges, history, assets, state.undoSnapshots]).toEqual([[], [], [], 0]);
    const logs = listAppLogs().map((entry) => [entry.category, entry.message, entry.details]);
    expect(logs).toContainEqual(['general', 'create trimmed video node', expect.stringContaining(reason)]);
    expect(logs).toContainEqual(['node-create', 'create trimmed video node failed', expect.stringContaining(reason)]);
  });

  it('drops a clip that arrives after a project switch, still with one toast', async () => {
    let finish!: () => void;
    const { state, target, history } = root([video()], () => new Promise((resolve) => (finish = () => resolve(CLIP))));
    const pending = createVideoClip(target, 's', { startSeconds: 1, endSeconds: 3 });
    await Promise.resolve();
    state.projectId = 'project-b';
    finish();
    expect(await pending).toBe(false);
    expect(state.nodes).toHaveLength(1);
    expect(history).toEqual([]);
    expect(state.toasts).toEqual(['视频片段生成失败']);
  });
});
