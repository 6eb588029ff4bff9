import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { buildCanvasSummary, contentPreview } from './canvasSummary';

describe('contentPreview', () => {
  it.each([
    [undefined, ''],
    ['   ', ''],
    [`  data:image/png;base64,${'A'.repeat(100)}`, `data:image/png;base64,${'A'.repeat(26)}`],
    ['a \n\t b  c', 'a b c'],
    ['x'.repeat(200), 'x'.repeat(160)],
  ])('%j → %j', (value, preview) => {
    expect(contentPreview(value)).toBe(preview);
  });
});

describe('buildCanvasSummary', () => {
  const nodes: CanvasNode[] = [
    { id: 'a', type: 'text', x: 1.6, y: -2.4 },
    {
      id: 'b',
      type: 'audio',
      x: 0,
      y: 0,
      name: 'Song',
      content: 'https://media.example/secret-song.mp3',
      audioTracks: [
        { audioIndex: 1, url: 'https://media.example/track-1.mp3' },
        { audioIndex: 2, url: 'https://media.example/track-2.mp3' },
      ],
      audioActiveTrackIndex: 2,
      audioInstrumental: false,
      mediaTask: { taskId: 'task-12345678' } as never,
      generationStatus: 'success',
    },
  ];
  const summary = buildCanvasSummary({
    nodes,
    edges: [{ id: 'e1', source: 'a', target: 'b', sourceHandle: 'right', targetHandle: 'left' }],
    historyItems: Array.from({ length: 7 }, (_, index) => ({ type: 'image', content: `h${index}`, promptText: 'p' })),
    assets: [{ type: 'video', name: 'Clip', data: 'assets/videos/clip.mp4', prompt: 7 }],
  });
  const parsed = JSON.parse(summary) as {
    nodes: Record<string, unknown>[];
    recentHistory: unknown[];
    recentAssets: unknown[];
  };

  it('keeps the key order and leaves out the keys a node has no value for', () => {
    expect(Object.keys(parsed)).toEqual(['nodeCount', 'edgeCount', 'nodes', 'edges', 'recentHistory', 'recentAssets']);
    expect(parsed.nodes[0]).toEqual({
      id: 'a',
      type: 'text',
      name: '',
      x: 2,
      y: -2,
      prompt: '',
      contentPreview: '',
      model: '',
      aspectRatio: '',
      resolution: '',
      imageQuality: '',
      videoResolution: '',
      audioTitle: '',
      audioStyle: '',
      audioSourceTaskId: '',
      audioTrackCount: 0,
      mediaTaskId: '',
    });
    expect(Object.keys(parsed.nodes[1])).toEqual([
      'id',
      'type',
      'name',
      'x',
      'y',
      'prompt',
      'contentPreview',
      'model',
      'aspectRatio',
      'resolution',
      'imageQuality',
      'videoResolution',
      'audioTitle',
      'audioStyle',
      'audioInstrumental',
      'audioSourceTaskId',
      'audioTrackCount',
      'audioActiveTrackIndex',
      'mediaTaskId',
      'generationStatus',
    ]);
    expect(parsed.nodes[1]).toMatchObject({ audioTrackCount: 2, mediaTaskId: 'task-12345678' });
  });

  it('keeps five recent items with text keys defaulting to empty', () => {
    expect(parsed.recentHistory).toHaveLength(5);
    expect(parsed.recentHistory[0]).toEqual({ type: 'image', nodeName: '', contentPreview: 'h0', prompt: 'p' });
    expect(parsed.recentAssets).toEqual([
      { type: 'video', name: 'Clip', contentPreview: 'assets/videos/clip.mp4', prompt: '' },
    ]);
  });

  it('never holds track addresses', () => {
    expect(summary).not.toContain('track-1');
    expect(summary).not.toContain('track-2');
  });
});
