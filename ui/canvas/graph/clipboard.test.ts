import { describe, expect, it, vi } from 'vitest';
import { createEdge } from '../factories';
import { worldPoint } from '../geometry/space';
import type { CanvasNode } from '../model';
import { nodeSizeFunctions } from '../nodeSize';
import { copyPastedProjectMedia, copySelection, planPaste, type CanvasClipboard } from './clipboard';

const origin = { projectId: 'project-a', accountScope: 'zelk_ai_studio' };
const sizes = nodeSizeFunctions(1);
const node = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x,
  y,
  ...extra,
});

const nodes = [
  node('a', 0, 0, { groupId: 'g1', groupName: 'Set', groupColor: '#ff0000', generationStatus: 'failed' }),
  node('b', 400, 200),
  node('c', 900, 900),
];
const ab = createEdge('a', 'right', 'b');
const bc = createEdge('b', 'right', 'c');

function copied(): CanvasClipboard {
  return copySelection(nodes, [ab, bc], ['a', 'b'], origin)!;
}

describe('copy', () => {
  it('keeps copies of the selected nodes and every edge touching them', () => {
    const clipboard = copied();
    expect(clipboard.nodes.map((each) => [each.id, each.generationStatus])).toEqual([
      ['a', 'idle'],
      ['b', 'idle'],
    ]);
    expect(clipboard.edges.map((each) => each.id)).toEqual([ab.id, bc.id]);
    expect(clipboard.origin).toEqual(origin);
    expect(copySelection(nodes, [ab], [], origin)).toBeNull();
  });
});

describe('planPaste', () => {
  const outside = { pointer: null, zoom: 1, ...sizes };

  it('offsets by (30, 30) with the pointer outside the stage, out of the groups but keeping the tint', () => {
    const batch = planPaste(copied(), outside);
    expect(batch.nodes.map((each) => [each.x, each.y])).toEqual([
      [30, 30],
      [430, 230],
    ]);
    expect(batch.nodes[0]).not.toHaveProperty('groupId');
    expect(batch.nodes[0]).not.toHaveProperty('groupName');
    expect(batch.nodes[0].groupColor).toBe('#ff0000');
    expect(batch.nodes.every((each) => /^[0-9a-z]{7}$/.test(each.id))).toBe(true);
    expect(batch.selectedIds).toEqual(batch.nodes.map((each) => each.id));
  });

  it('puts the copies’ box centre 24 / zoom right and below the pointer, again on a second paste', () => {
    const clipboard = copied();
    // a: -160..160 × -90..90, b: 240..560 × 110..290 → centre (200, 100)
    const placement = { pointer: worldPoint(1000, -500), zoom: 2, ...sizes };
    const first = planPaste(clipboard, placement);
    const second = planPaste(clipboard, placement);
    expect(first.nodes.map((each) => [each.x, each.y])).toEqual([
      [812, -588],
      [1212, -388],
    ]);
    expect(second.nodes.map((each) => [each.x, each.y])).toEqual(first.nodes.map((each) => [each.x, each.y]));
    expect(second.nodes[0].id).not.toBe(first.nodes[0].id);
  });

  it('keeps a copied pair’s edge with a new 7-character id and drops a dangling one', () => {
    const batch = planPaste(copied(), outside);
    const [a, b] = batch.nodes;
    expect(batch.edges).toEqual([{ ...ab, id: expect.stringMatching(/^[0-9a-z]{7}$/), source: a.id, target: b.id }]);
  });

  it('falls back to the fixed offset when no copied node has a place', () => {
    const clipboard = copySelection([node('x', Number.NaN, 0)], [], ['x'], origin)!;
    expect(planPaste(clipboard, { ...outside, pointer: worldPoint(5, 5) }).nodes[0].y).toBe(30);
  });
});

describe('copyPastedProjectMedia', () => {
  const bytes = new Uint8Array([1, 2, 3]);

  it('copies each project medium once into the current project and points the nodes at the copies', async () => {
    const copier = {
      readProjectAsset: vi.fn(async () => bytes),
      storeProjectAsset: vi.fn(async () => 'assets/images/paste_1.png'),
    };
    const pasted = [
      node('p1', 0, 0, { content: 'assets/images/x.png', mediaMimeType: 'image/png' }),
      node('p2', 0, 0, { content: 'assets/images/x.png' }),
      node('p3', 0, 0, { type: 'text', content: 'plain words' }),
      node('p4', 0, 0, { content: 'https://example.test/y.png' }),
    ];
    const result = await copyPastedProjectMedia(pasted, 'project-a', 'project-b', copier);
    expect(result.map((each) => each.content)).toEqual([
      'assets/images/paste_1.png',
      'assets/images/paste_1.png',
      'plain words',
      'https://example.test/y.png',
    ]);
    expect(copier.readProjectAsset).toHaveBeenCalledTimes(1);
    expect(copier.readProjectAsset).toHaveBeenCalledWith('project-a', 'assets/images/x.png');
    expect(copier.storeProjectAsset).toHaveBeenCalledWith(
      'project-b',
      expect.stringMatching(/^paste_/),
      bytes,
      'image/png',
    );
  });

  it.each([
    ['from the path when the node names no type', {}, 'video/mp4'],
    [
      'from the path when the node’s type has no extension of ours',
      { mediaMimeType: 'application/octet-stream' },
      'video/mp4',
    ],
  ])('takes the stored type %s', async (_name, extra, expected) => {
    const storeProjectAsset = vi.fn(async (..._args: unknown[]) => 'assets/videos/paste_2.mp4');
    await copyPastedProjectMedia(
      [node('v', 0, 0, { type: 'video', content: 'assets/videos/clip.MP4', ...extra })],
      'a',
      'b',
      {
        readProjectAsset: async () => bytes,
        storeProjectAsset,
      },
    );
    expect(storeProjectAsset.mock.calls[0][3]).toBe(expected);
  });

  it('fails when a medium cannot be read', async () => {
    const copier = {
      readProjectAsset: async () => Promise.reject(new Error('项目媒体文件不存在')),
      storeProjectAsset: vi.fn(),
    };
    await expect(
      copyPastedProjectMedia([node('p', 0, 0, { content: 'assets/images/x.png' })], 'a', 'b', copier),
    ).rejects.toThrow('项目媒体文件不存在');
    expect(copier.storeProjectAsset).not.toHaveBeenCalled();
  });
});
