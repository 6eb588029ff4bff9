import { afterEach, describe, expect, it } from 'vitest';
import { setRandomSource } from '../foundation/ids';
import {
  cloneNodeForCopy,
  createCopyId,
  createEdge,
  createEdgeId,
  createMediaNodeFromAsset,
  createNodeInsertBatch,
  createTextNode,
  createTypedNode,
  EMPTY_NODE_TEXT_FIELDS,
  fitMediaNodeSize,
  type MediaNodeSource,
} from './factories';
import type { CanvasNode, CanvasNodeType } from './model';
import { defaultNodeSizes, nodeHeight, nodeSizeFunctions, nodeWidth } from './nodeSize';

afterEach(() => setRandomSource(null));

describe('ids', () => {
  it.each([
    ['a short fraction', () => 0.5],
    ['zero', () => 0],
  ])('keep their lengths with %s', (_name, source) => {
    setRandomSource(source);
    expect(createTypedNode('text', 0, 0).id).toMatch(/^[0-9a-z]{9}$/);
    expect(createCopyId()).toMatch(/^[0-9a-z]{7}$/);
    expect(createEdgeId()).toMatch(/^edge-[0-9a-z]{9}$/);
  });
});

describe('createTypedNode', () => {
  const baseKeys = ['content', 'id', 'name', 'promptText', 'type', 'x', 'y'];
  const videoKeys = [
    ...baseKeys,
    'aspectRatio',
    'generationModelId',
    'videoDuration',
    'videoGenerationMode',
    'videoResolution',
  ].sort();

  it.each<[CanvasNodeType, string[]]>([
    ['text', baseKeys],
    ['image', baseKeys],
    ['audio', baseKeys],
    ['doodle', baseKeys],
    ['3d', baseKeys],
    ['video', videoKeys],
  ])('%s has exactly its default fields', (type, keys) => {
    const node = createTypedNode(type, 10, 20);
    expect(Object.keys(node).sort()).toEqual(keys);
    expect(node).toMatchObject({ type, x: 10, y: 20, content: '', name: '', promptText: '' });
  });

  it('gives a video node the video defaults', () => {
    expect(createTypedNode('video', 0, 0)).toMatchObject({
      generationModelId: 'seedance-2.0-fast',
      videoGenerationMode: 'auto',
      videoResolution: '720P',
      videoDuration: 5,
      aspectRatio: '16:9',
    });
  });

  it('leaves the shared empty fields frozen', () => {
    expect(Object.isFrozen(EMPTY_NODE_TEXT_FIELDS)).toBe(true);
    const node = createTypedNode('text', 0, 0);
    node.content = 'changed';
    expect(EMPTY_NODE_TEXT_FIELDS.content).toBe('');
  });
});

describe('createTextNode and createNodeInsertBatch', () => {
  it('makes a text node with an empty name unless one is given', () => {
    expect(createTextNode('hello', 1, 2)).toMatchObject({ type: 'text', content: 'hello', name: '', promptText: '' });
    expect(createTextNode('hello', 1, 2, 'n', 'p')).toMatchObject({ name: 'n', promptText: 'p' });
  });

  it.each([
    ['no edge maker', undefined, false],
    ['an empty edge list', () => [], false],
    ['edges', (node: CanvasNode) => [createEdge('other', 'right', node.id)], true],
  ])('with %s', (_name, makeEdges, hasEdges) => {
    const batch = createNodeInsertBatch('image', 5, 6, makeEdges);
    expect(batch.nodes).toHaveLength(1);
    expect(batch.selectedIds).toEqual([batch.nodes[0].id]);
    expect('edges' in batch).toBe(hasEdges);
    if (hasEdges) expect(batch.edges?.[0]).toMatchObject({ source: 'other', target: batch.nodes[0].id });
  });
});

describe('createEdge', () => {
  it.each([
    ['right', 'a', 'b'],
    ['left', 'b', 'a'],
    ['top', 'b', 'a'],
  ])('side %s gives source %s and target %s', (side, source, target) => {
    expect(createEdge('a', side, 'b')).toEqual({
      id: expect.stringMatching(/^edge-[0-9a-z]{9}$/),
      source,
      target,
      sourceHandle: 'right',
      targetHandle: 'left',
    });
  });
});

describe('cloneNodeForCopy', () => {
  const runState: Partial<CanvasNode> = {
    generationStatus: 'processing',
    generationError: 'boom',
    generationRequestModelId: 'm',
    generationActualModelId: 'm2',
    generationEstimatedPoints: 3,
    generationActualPoints: 3,
    generationPointsBalance: 97,
    generationRequestId: 'zelk-media-1',
    mediaTask: { operationId: 'zelk-media-1', phase: 'processing' } as never,
    previewStatus: 'degraded',
  };

  it.each<[string, Partial<CanvasNode>, string, boolean]>([
    ['a finished image', { type: 'image', content: 'assets/images/a.png' }, 'success', true],
    ['a finished video', { type: 'video', content: 'https://x/v.mp4' }, 'success', true],
    ['a finished audio', { type: 'audio', content: 'assets/audio/a.wav' }, 'success', true],
    ['a legacy avatar video', { type: 'avatar_video', content: 'https://x/v.mp4' }, 'success', true],
    ['an image with blank content', { type: 'image', content: '   ' }, 'idle', false],
    ['an image without content', { type: 'image' }, 'idle', false],
    ['a text node', { type: 'text', content: 'words' }, 'idle', false],
    ['a doodle with a picture', { type: 'doodle', content: 'data:image/png;base64,AA==' }, 'idle', false],
  ])('%s copies as %s', (_name, fields, status, keepsPreview) => {
    const node = { id: 'n1', x: 0, y: 0, ...runState, ...fields } as CanvasNode;
    const copy = cloneNodeForCopy(node);
    expect(copy.generationStatus).toBe(status);
    expect(copy.content).toBe(node.content);
    expect(copy.id).toBe('n1');
    expect('previewStatus' in copy).toBe(keepsPreview);
    for (const field of [
      'generationError',
      'generationRequestModelId',
      'generationActualModelId',
      'generationEstimatedPoints',
      'generationActualPoints',
      'generationPointsBalance',
      'generationRequestId',
      'mediaTask',
    ]) {
      expect(copy).not.toHaveProperty(field);
    }
  });

  it('is independent of the original', () => {
    const node: CanvasNode = {
      id: 'n1',
      type: 'image',
      x: 0,
      y: 0,
      promptSegments: [{ type: 'text', text: 'a cat' }],
      noteData: {
        text: 'note',
        strokes: [{ id: 's', kind: 'freehand', points: [{ x: 1, y: 2 }], color: '#fff', size: 2, opacity: 1 }],
        workflow: 'annotation',
        collapsed: false,
        updatedAt: 0,
      },
    };
    const copy = cloneNodeForCopy(node);
    (copy.promptSegments![0] as { text: string }).text = 'a dog';
    copy.noteData!.strokes[0].points.push({ x: 3, y: 4 });
    expect(node.promptSegments).toEqual([{ type: 'text', text: 'a cat' }]);
    expect(node.noteData!.strokes[0].points).toEqual([{ x: 1, y: 2 }]);
  });
});

describe('media nodes', () => {
  const image: MediaNodeSource = {
    type: 'image',
    relativePath: 'assets/images/photo.png',
    name: 'photo.final.png',
    mimeType: 'image/png',
    sizeBytes: 1234,
    width: 1920,
    height: 1080,
    aspectRatio: '16:9',
    previewStatus: 'ready',
  };

  it.each<[string, Partial<MediaNodeSource>, [number, number]]>([
    ['the aspect ratio first', { aspectRatio: '9:16', width: 100, height: 100 }, [180, 320]],
    ['width and height without a ratio', { aspectRatio: undefined, width: 1000, height: 500 }, [360, 180]],
    ['a malformed ratio', { aspectRatio: '0:9', width: 1000, height: 1000 }, [180, 180]],
    ['the box without any size', { aspectRatio: undefined, width: undefined, height: undefined }, [320, 180]],
    ['audio: the box width and the audio height', { type: 'audio' }, [320, 144]],
  ])('fitMediaNodeSize takes %s', (_name, fields, [width, height]) => {
    expect(fitMediaNodeSize({ ...image, ...fields }, 320, 180, 144)).toEqual({ width, height });
  });

  it('createMediaNodeFromAsset builds the node from the media', () => {
    const node = createMediaNodeFromAsset(image, 10, 20, 320, 180, 144);
    expect(node).toEqual({
      id: expect.stringMatching(/^[0-9a-z]{9}$/),
      type: 'image',
      x: 10,
      y: 20,
      width: 320,
      height: 180,
      content: 'assets/images/photo.png',
      name: 'photo.final',
      promptText: '',
      aspectRatio: '16:9',
      mediaSizeBytes: 1234,
      mediaMimeType: 'image/png',
      previewStatus: 'ready',
      autoFitImageOnLoad: true,
    });
  });

  it('createMediaNodeFromAsset sets nothing the media lacks', () => {
    const node = createMediaNodeFromAsset(
      { type: 'audio', relativePath: 'browser-media://x', name: 'song.mp3' },
      0,
      0,
      320,
      180,
      144,
      'my song',
      'prompt',
    );
    expect(Object.keys(node).sort()).toEqual([
      'content',
      'height',
      'id',
      'name',
      'promptText',
      'type',
      'width',
      'x',
      'y',
    ]);
    expect(node).toMatchObject({ name: 'my song', promptText: 'prompt', width: 320, height: 144 });
  });
});

describe('node sizes', () => {
  it.each([
    [1, 320, 180, 144],
    [1.5, 480, 270, 216],
    [0.55, 176, 99, 79],
    [0, 320, 180, 144],
    [Number.NaN, 320, 180, 144],
  ])('node scale %d gives defaults %i x %i (audio %i)', (scale, width, height, audioHeight) => {
    expect(defaultNodeSizes(scale)).toEqual({ width, height, audioHeight });
  });

  it('a node without a usable size is measured with the default and keeps no size', () => {
    const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(2);
    const audio: CanvasNode = { id: 'a', type: 'audio', x: 0, y: 0 };
    expect([getNodeWidth(audio), getNodeHeight(audio)]).toEqual([640, 288]);
    expect(audio).not.toHaveProperty('width');
    const broken = { id: 'b', type: 'image', x: 0, y: 0, width: 0, height: Number.NaN } as CanvasNode;
    expect([nodeWidth(broken), nodeHeight(broken)]).toEqual([320, 180]);
    const own: CanvasNode = { id: 'c', type: 'image', x: 0, y: 0, width: 77, height: 1e9 };
    expect([getNodeWidth(own), getNodeHeight(own)]).toEqual([77, 1e9]);
  });
});
