import { describe, expect, it } from 'vitest';
import { createEdge } from '../factories';
import { stagePoint, worldPoint } from '../geometry/space';
import type { CanvasNode } from '../model';
import { defaultNodeSizes, nodeSizeFunctions } from '../nodeSize';
import { planDragDuplicate } from './duplicate';
import { planNodeAtPoint, planNodeAtViewCenter, planNodeFromConnection, type PlacementContext } from './placement';

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, type: 'image', x: 0, y: 0, ...extra });
const context = (nodes: CanvasNode[], constrain = (p: { x: number; y: number }) => p): PlacementContext => ({
  nodes,
  sizes: defaultNodeSizes(1),
  ...nodeSizeFunctions(1),
  constrain,
});

describe('new nodes', () => {
  it('at the view centre: exactly there on an empty canvas, else the nearest free cell with gap 24', () => {
    expect(planNodeAtViewCenter('text', worldPoint(50, 60), context([])).nodes[0]).toMatchObject({ x: 50, y: 60 });
    const beside = planNodeAtViewCenter('audio', worldPoint(0, 0), context([node('a')])).nodes[0];
    // an audio cell is 144 + 24 high: one cell up still meets the 180-high image, so it goes left
    expect(beside).toMatchObject({ type: 'audio', x: -344, y: 0 });
  });

  it('at the view centre the spot is kept in view', () => {
    const clampTop = (p: { x: number; y: number }) => ({ x: p.x, y: Math.max(p.y, 0) });
    expect(planNodeAtViewCenter('image', worldPoint(0, 0), context([node('a')], clampTop)).nodes[0]).toMatchObject({
      x: -344,
      y: 0,
    });
  });

  it('at a point: the world point under the stage position, no search', () => {
    const batch = planNodeAtPoint('video', stagePoint(300, 250), stagePoint(100, 50), 2);
    expect(batch.nodes[0]).toMatchObject({ type: 'video', x: 100, y: 100, videoGenerationMode: 'auto' });
    expect(batch.selectedIds).toEqual([batch.nodes[0].id]);
  });
});

describe('planNodeFromConnection', () => {
  const images = ['i1', 'i2', 'i3', 'i4', 'i5', 'i6', 'i7', 'i8', 'i9', 'i10'].map((id) => node(id));

  it('from a right handle feeds the new node from every source, beside the point', () => {
    const plan = planNodeFromConnection(
      'video',
      { sourceIds: ['i1', 'i2'], sourceHandle: 'right', x: 0, y: 40 },
      [],
      context(images),
    );
    const made = plan.batch!.nodes[0];
    expect(made).toMatchObject({ type: 'video', x: 352, y: 40 });
    expect(plan.batch!.edges!.map((each) => [each.source, each.target])).toEqual([
      ['i1', made.id],
      ['i2', made.id],
    ]);
  });

  it('from a left handle the new node feeds every source, on the left', () => {
    const plan = planNodeFromConnection(
      'text',
      { sourceIds: ['i1'], sourceHandle: 'left', x: 0, y: 0 },
      [],
      context(images),
    );
    const made = plan.batch!.nodes[0];
    expect(made.x).toBe(-352);
    expect(plan.batch!.edges!.map((each) => [each.source, each.target])).toEqual([[made.id, 'i1']]);
  });

  it('refuses a video beyond the default model’s image limit, each source seeing the ones before it', () => {
    const origin = { sourceIds: images.map((each) => each.id), sourceHandle: 'right', x: 0, y: 0 };
    expect(planNodeFromConnection('video', origin, [], context(images))).toEqual({
      message: '多参最多支持 9 张图片。',
    });
    const nine = { ...origin, sourceIds: origin.sourceIds.slice(0, 9) };
    expect(planNodeFromConnection('video', nine, [], context(images)).batch?.edges).toHaveLength(9);
  });

  it('an audio node from one audio source continues it', () => {
    const source = node('song', {
      type: 'audio',
      name: '  Theme ',
      promptText: 'calm',
      generationModelId: 'suno_v4',
      audioStyle: 'lofi',
      audioInstrumental: true,
      audioActiveTrackIndex: 2,
      mediaTask: { taskId: ' task-1 ' } as never,
    });
    const made = planNodeFromConnection(
      'audio',
      { sourceIds: ['song'], sourceHandle: 'right', x: 0, y: 0 },
      [],
      context([source]),
    ).batch!.nodes[0];
    expect(made).toMatchObject({
      name: 'Theme 衍生',
      promptText: 'calm',
      generationModelId: 'suno_v4',
      generationRequestModelId: 'suno_v4',
      audioStyle: 'lofi',
      audioInstrumental: true,
      audioSourceTaskId: 'task-1',
      audioSourceTrackIndex: 2,
      audioTransformAction: 'extend',
      audioContinueAt: 30,
      audioWorkbenchSection: 'create',
    });
    expect(made).not.toHaveProperty('audioTitle');
    const bare = planNodeFromConnection(
      'audio',
      { sourceIds: ['a'], sourceHandle: 'right', x: 0, y: 0 },
      [],
      context([node('a', { type: 'audio' })]),
    ).batch!.nodes[0];
    expect(bare).toMatchObject({ name: '音频 衍生', generationModelId: 'suno_music', audioSourceTrackIndex: 1 });
    expect(bare).not.toHaveProperty('audioSourceTaskId');
  });
});

describe('planDragDuplicate', () => {
  const original = node('n', { groupId: 'g', groupName: 'G', groupColor: '#111111', x: 5, y: 6 });
  const edges = [createEdge('a', 'right', 'n'), createEdge('n', 'right', 'b'), createEdge('a', 'right', 'b')];

  it('copies the node in place out of its group, with its edges moved to the copy', () => {
    const plan = planDragDuplicate([node('a'), original, node('b')], edges, 'n', true)!;
    expect(plan.node).toMatchObject({ x: 5, y: 6, groupColor: '#111111' });
    expect(plan.node.id).toMatch(/^[0-9a-z]{7}$/);
    expect(plan.node).not.toHaveProperty('groupId');
    expect(plan.edges.map((each) => [each.source, each.target])).toEqual([
      ['a', plan.node.id],
      [plan.node.id, 'b'],
    ]);
    expect(plan.edges.every((each) => /^[0-9a-z]{7}$/.test(each.id))).toBe(true);
    expect(planDragDuplicate([original], edges, 'n', false)!.edges).toEqual([]);
    expect(planDragDuplicate([original], edges, 'gone', true)).toBeNull();
  });
});
