// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import {
  buildGenerationInput,
  EXCLUSION_REASONS,
  promptTextFromSegments,
  toGenerationAssetRef,
  type GenerationInputRequest,
} from './generationInput';

const node = (id: string, type: CanvasNode['type'], extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type,
  x: 0,
  y: 0,
  ...extra,
});
const edge = (source: string, target = 'T'): CanvasEdge => ({
  id: `${source}-${target}`,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

const trustedImage = node('I', 'image', {
  content: 'assets/cat.png',
  mediaMimeType: 'image/png',
  mediaCertificationStatus: 'ready',
  mediaCertificationAssetId: ' ASSET://abc123 ',
});

function build(target: CanvasNode, upstream: CanvasNode[], extra: Partial<GenerationInputRequest> = {}) {
  return buildGenerationInput({
    node: target,
    nodes: [target, ...upstream],
    edges: upstream.map((n) => edge(n.id, target.id)),
    requestModel: 'model-x',
    mode: 'text',
    ...extra,
  });
}

describe('promptTextFromSegments', () => {
  it.each([
    [
      [
        { type: 'text', text: ' a\u200b' },
        { type: 'reference', nodeId: 'n' },
        { type: 'text', text: 'b ' },
      ],
      'x',
      'ab',
    ],
    [[], ' fall\u200bback ', 'fallback'],
    [undefined, '', ''],
  ] as const)('%j with fallback %j gives %j', (segments, fallback, expected) => {
    expect(promptTextFromSegments(segments, fallback)).toBe(expected);
  });
});

describe('toGenerationAssetRef', () => {
  it.each<[Partial<CanvasNode>, boolean, object]>([
    [{ content: ' https://x.test/a.png ' }, false, { kind: 'remote_url', value: 'https://x.test/a.png' }],
    [{ content: 'HTTP://x.test/a.png' }, false, { kind: 'remote_url', value: 'HTTP://x.test/a.png' }],
    [{ content: 'browser-media://m1' }, false, { kind: 'local_media', value: 'browser-media://m1' }],
    [{ content: 'asset://localhost/%2Fhome%2Fa.png' }, false, { kind: 'local_asset' }],
    [{ content: 'asset://abc' }, false, { kind: 'remote_url', value: 'asset://abc' }],
    [{ content: '/home/me/a.png' }, false, { kind: 'local_asset', value: '/home/me/a.png' }],
    // a review that is not ready, or an empty id, falls back to the content
    [{ ...trustedImage, mediaCertificationStatus: 'pending' }, true, { kind: 'local_asset', value: 'assets/cat.png' }],
    [{ ...trustedImage, mediaCertificationAssetId: ' ' }, true, { kind: 'local_asset', value: 'assets/cat.png' }],
    [trustedImage, true, { kind: 'remote_url', value: 'asset://abc123', mimeType: 'image/png' }],
  ])('%j preferring trusted %s', (fields, preferTrusted, expected) => {
    expect(toGenerationAssetRef(node('n', 'image', fields), preferTrusted)).toMatchObject(expected);
  });

  it('replaces a data URL by its grouped length and takes its type', () => {
    const content = 'data:image/webp;base64,' + 'A'.repeat(1_234_567 - 23);
    const ref = toGenerationAssetRef(node('n', 'image', { content, mediaMimeType: 'image/png' }), false, 'en-US');
    expect(ref).toEqual({
      kind: 'inline_data',
      value: '[inline data omitted: 1,234,567 characters]',
      mimeType: 'image/webp',
      characterCount: 1_234_567,
    });
    const untyped = toGenerationAssetRef(node('n', 'image', { content: 'data:,x', mediaMimeType: 'image/png' }));
    expect(untyped.mimeType).toBe('image/png');
  });
});

describe('buildGenerationInput', () => {
  it('without edges gives the editor text alone', () => {
    const target = node('T', 'image', { promptText: ' own prompt ' });
    expect(build(target, [])).toEqual({
      schema: 'zelk.generation-input/v1',
      target: { nodeId: 'T', nodeType: 'image', model: 'model-x', mode: 'text' },
      prompt: { editorText: 'own prompt', textReferences: [], finalText: 'own prompt' },
      mediaInputs: [],
      parameters: {},
      excludedFields: [],
    });
  });

  it('joins text neighbours and the editor text by blank lines, skipping blank ones', () => {
    const doc = build(
      node('T', 'text'),
      [
        node('A', 'text', { content: ' A ' }),
        node('W', 'text', { content: '  \n ' }),
        node('B', 'text', { content: 'B' }),
      ],
      { promptSegments: [{ type: 'text', text: 'C' }], editorPromptText: 'ignored' },
    );
    expect(doc.prompt.textReferences).toEqual([
      { sourceNodeId: 'A', order: 0, text: 'A' },
      { sourceNodeId: 'B', order: 2, text: 'B' },
    ]);
    expect(doc.prompt.finalText).toBe('A\n\nB\n\nC');
  });

  it('lists a doodle as an image and sends the trusted id only to a video target', () => {
    const doodle = node('D', 'doodle', { content: 'assets/sketch.png' });
    const image = build(node('T', 'image'), [trustedImage, doodle]);
    expect(image.mediaInputs.map((m) => [m.sourceNodeId, m.sourceType, m.asset.value])).toEqual([
      ['I', 'image', 'assets/cat.png'],
      ['D', 'image', 'assets/sketch.png'],
    ]);
    const video = build(node('T', 'video'), [trustedImage]);
    expect(video.mediaInputs[0].asset).toEqual({ kind: 'remote_url', value: 'asset://abc123', mimeType: 'image/png' });
  });

  it('names frames in first-last-frame mode only, first frame winning', () => {
    const other = node('O', 'image', { content: 'assets/o.png' });
    const both = { firstFrameNodeId: 'I', lastFrameNodeId: 'I' };
    const roles = (mode: GenerationInputRequest['mode'], frames: object) =>
      build(node('T', 'video'), [trustedImage, other], { mode, ...frames }).mediaInputs.map((m) => m.role);
    expect(roles('first-last-frame', both)).toEqual(['first_frame', 'reference']);
    expect(roles('first-last-frame', { firstFrameNodeId: 'O', lastFrameNodeId: 'I' })).toEqual([
      'last_frame',
      'first_frame',
    ]);
    expect(roles('multi-reference', both)).toEqual(['reference', 'reference']);
  });

  it('omits undefined parameters and keeps the others', () => {
    const doc = build(node('T', 'image'), [], {
      parameters: { aspectRatio: '16:9', quality: undefined, count: 2, generateAudio: false },
    });
    expect(doc.parameters).toEqual({ aspectRatio: '16:9', count: 2, generateAudio: false });
    expect('quality' in doc.parameters).toBe(false);
  });

  it('states the excluded fields per neighbour type', () => {
    const doc = build(node('T', 'image'), [
      node('t', 'text', { promptText: 'p', name: 'named text' }),
      node('v', 'video', { promptText: 'p', name: 'clip' }),
      node('d', 'doodle', { name: 'sketch' }),
      node('x', '3d', { promptText: 'p', name: 'mesh' }),
      node('blank', 'audio', { promptText: ' ', name: '' }),
    ]);
    expect(doc.excludedFields).toEqual([
      { sourceNodeId: 't', field: 'promptText', reason: EXCLUSION_REASONS.textPrompt },
      { sourceNodeId: 'v', field: 'promptText', reason: EXCLUSION_REASONS.mediaPrompt },
      { sourceNodeId: 'v', field: 'name', reason: EXCLUSION_REASONS.nodeName },
      { sourceNodeId: 'd', field: 'name', reason: EXCLUSION_REASONS.nodeName },
    ]);
  });

  it('puts the edit source first and keeps order gaps of a missing source', () => {
    const target = node('T', 'image', { content: 'https://x.test/me.png' });
    const image = node('I2', 'image', { content: 'assets/b.png' });
    const doc = buildGenerationInput({
      node: target,
      nodes: [target, image],
      edges: [edge('gone'), edge('I2')],
      requestModel: 'm',
      mode: 'edit',
      includeCurrentAsset: true,
    });
    expect(doc.mediaInputs.map((m) => [m.sourceNodeId, m.role, m.order])).toEqual([
      ['T', 'edit_source', -1],
      ['I2', 'reference', 1],
    ]);
    const withoutFlag = build(target, [image], { mode: 'edit' });
    expect(withoutFlag.mediaInputs.map((m) => m.sourceNodeId)).toEqual(['I2']);
  });
});
