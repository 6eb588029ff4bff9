import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { defaultNodeSizes, nodeSizeFunctions } from '../nodeSize';
import { isVideoNode, planStillFrame } from './stillFrame';

const context = (nodes: CanvasNode[]) => ({
  nodes,
  sizes: defaultNodeSizes(1),
  ...nodeSizeFunctions(1),
  constrain: (point: { x: number; y: number }) => point,
});

describe('still frame', () => {
  it('sits right of the video at its picture’s proportions, named after it, leaving the video selected', () => {
    const video: CanvasNode = { id: 'v', type: 'video', x: 0, y: 0, width: 320, height: 180, name: '海边' };
    const batch = planStillFrame(
      video,
      { content: 'assets/images/video_still_1.png', width: 1920, height: 1080 },
      context([video]),
    );
    const [frame] = batch.nodes;
    // 16:9 with a short side of min(320, 180): 320 × 180; start 0 + (320 + 320) / 2 + 32
    expect(frame).toMatchObject({ type: 'image', width: 320, height: 180, x: 352, y: 0, name: '海边 静帧' });
    expect(frame).toMatchObject({ content: 'assets/images/video_still_1.png', mediaMimeType: 'image/png' });
    expect(frame.id).toMatch(/^[a-z0-9]{9}$/);
    expect(batch.selectedIds).toEqual(['v']);
  });

  it('names a frame of an unnamed video after videos in general', () => {
    const video: CanvasNode = { id: 'v', type: 'video', x: 0, y: 0, name: '  ' };
    const [frame] = planStillFrame(video, { content: 'c', width: 100, height: 100 }, context([video])).nodes;
    expect(frame.name).toBe('视频 静帧');
  });

  it.each([
    ['a video', { type: 'video' }, true],
    ['an image', { type: 'image' }, false],
    ['nothing', undefined, false],
  ] as const)('is made from %s: %s', (_case, fields, expected) => {
    expect(isVideoNode(fields && ({ id: 'n', x: 0, y: 0, ...fields } as CanvasNode))).toBe(expected);
  });
});
