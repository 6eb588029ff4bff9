import { describe, expect, it } from 'vitest';
import { getVideoModelCapabilities } from '../../ai/capabilities/video';
import type { ModelDefinition } from '../../ai/catalog';
import type { CanvasNode } from '../../canvas/model';
import { computeEffectiveOptions } from '../options';
import { upstreamReferences } from '../promptSegments';
import { catalogModel, edge, node, SIZES } from '../testing/planFixtures';
import { resolveVideoFrames } from './frames';
import {
  buildRequestDocument,
  generationQuoteRequest,
  requestInspectorRouteLine,
  requestPreviewBody,
  requestPreviewText,
} from './request';

function plan(target: CanvasNode, model: ModelDefinition, sources: CanvasNode[] = []) {
  const allNodes = [target, ...sources];
  const edges = sources.map((source) => edge(source.id, target.id));
  const references = upstreamReferences(target.id, allNodes, edges, (key) => key);
  const options = computeEffectiveOptions({ node: target, model, allNodes, edges, defaultSizes: SIZES });
  const document = buildRequestDocument({
    node: target,
    allNodes,
    edges,
    model,
    options,
    references,
    segments: [{ type: 'text', text: target.promptText ?? '' }],
    frames: resolveVideoFrames(target, references),
  });
  const previewBody = requestPreviewBody(target, model, options, document);
  const preview = requestPreviewText(previewBody);
  const quote = generationQuoteRequest({
    node: target,
    allNodes,
    edges,
    model,
    options,
    document,
    previewBody: JSON.parse(preview) as unknown,
  });
  return { options, document, preview, body: JSON.parse(preview) as Record<string, unknown>, quote };
}

describe('request preview and quote', () => {
  it('sends a video the ratio the submit sends, while the settings show the box ratio', () => {
    const square = node('v', 'video', { promptText: 'a fox', width: 300, height: 300 });
    const { options, body, quote } = plan(square, catalogModel('seedance-2.0'));
    expect(options.ratio).toBe('1:1');
    const modelDefault = getVideoModelCapabilities('seedance-2.0').defaultRatio;
    expect(body.aspect_ratio).toBe(modelDefault);
    expect(quote).toEqual({ endpointKind: 'video', request: body });
  });

  it('puts a ready trusted asset into the video preview and local media as "local" into its quote', () => {
    const target = node('v', 'video', { promptText: 'go' });
    const trusted = node('t', 'image', {
      content: 'https://cdn/t.png',
      mediaCertificationStatus: 'ready',
      mediaCertificationAssetId: 'asset-77',
    });
    const local = node('l', 'image', { content: '/home/me/pic.png' });
    const { body, quote } = plan(target, catalogModel('seedance-2.0'), [trusted, local]);
    const urls = (body.media_inputs as { url: string }[]).map((input) => input.url);
    expect(urls).toEqual(['asset://asset-77', '/home/me/pic.png']);
    const quoted = (quote!.request as { media_inputs: { url: string; role: string }[] }).media_inputs;
    expect(quoted.map((input) => `${input.url} ${input.role}`)).toEqual([
      'asset://asset-77 reference',
      'local reference',
    ]);
  });

  it('keeps keys and the model list out of an own-relay preview, and asks no quote', () => {
    const relay = catalogModel('seedance-2.0', {
      customRelayEnabled: true,
      customRelayProtocol: 'openai-v1',
      customRelayModelId: ' relay-seedance ',
      apiEndpoint: 'https://relay.example/v1',
      apiKey: 'sk-secret-123',
    });
    const { preview, body, quote } = plan(node('v', 'video', { promptText: 'go' }), relay);
    expect(body.model).toBe('relay-seedance');
    expect(preview).not.toContain('sk-secret-123');
    expect(preview).not.toContain('relay.example');
    expect(quote).toBeUndefined();
  });

  it.each<[string, CanvasNode, string, CanvasNode[], string]>([
    ['a blank image node', node('i', 'image', { promptText: 'cat' }), 'gpt-image-2', [], 'image'],
    ['an image node with content', node('i', 'image', { content: 'assets/a.png' }), 'gpt-image-2', [], 'imageEdit'],
    [
      'an image node fed a doodle',
      node('i', 'image'),
      'gpt-image-2',
      [node('d', 'doodle', { content: 'data:x' })],
      'imageEdit',
    ],
    ['a Suno node', node('a', 'audio', { promptText: 'song' }), 'suno-5.5', [], 'sunoMusic'],
    ['a speech node', node('a', 'audio', { promptText: 'hello' }), 'minimax-speech-2.6-hd', [], 'audioSpeech'],
    ['a text node', node('t', 'text', { promptText: 'hi' }), 'glm-5', [], 'chat'],
  ])('quotes %s as %s', (_, target, modelId, sources, kind) => {
    expect(plan(target, catalogModel(modelId), sources).quote?.endpointKind).toBe(kind);
  });

  it('builds the image and text quote bodies', () => {
    const image = plan(node('i', 'image', { aspectRatio: '16:9', resolution: '2K' }), catalogModel('gpt-image-2'));
    expect(image.quote?.request).toEqual({
      model: 'gpt-image-2',
      n: 1,
      image_size: '2K',
      size: expect.stringMatching(/^\d+x\d+$/),
    });
    const text = plan(node('t', 'text', { promptText: 'hello' }), catalogModel('glm-5'));
    expect(text.quote?.request).toEqual({
      model: 'glm-5',
      messages: [{ role: 'user', content: text.document.prompt.finalText }],
      max_tokens: 1024,
    });
    // images and texts preview the document itself
    expect(JSON.parse(text.preview)).toEqual(JSON.parse(JSON.stringify(text.document)));
  });

  it.each<[Partial<NonNullable<CanvasNode['mediaTask']>> | undefined, string]>([
    [{ routeMode: 'custom', actualRouteId: 'r1' }, '执行线路：自有中转固定线路'],
    [{ routeMode: 'official', actualRouteId: 'r1' }, '执行线路：ZelkAI 官方通道（已锁定）'],
    [undefined, '执行线路：ZelkAI 官方智能路由'],
  ])('inspector route line for %j', (mediaTask, line) => {
    expect(requestInspectorRouteLine(node('v', 'video', { mediaTask: mediaTask as CanvasNode['mediaTask'] }))).toBe(
      line,
    );
  });
});
