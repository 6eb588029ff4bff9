import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ModelRoutes, RouteCapabilities } from '../../ai/routes';
import type { CanvasNode } from '../../canvas/model';
import { upstreamReferences } from '../promptSegments';
import { catalogModel, edge, node } from '../testing/planFixtures';
import {
  assignVideoReferenceRoles,
  DEFAULT_REFERENCE_LIMITS,
  referenceLimitHint,
  referenceLimitMessage,
  resolveVideoFrames,
  videoFramesPatch,
} from './frames';
import { moderationFallbackPatch, readRouteCapabilities, routeLookupFor } from './routeCapabilities';
import { collectUpstreamMedia, readLiveNodeText, type UpstreamMediaItem } from './upstreamMedia';
import { blobForObjectUrl, createMediaObjectUrl } from '../../foundation/objectUrls';

const answer = (capabilities: unknown, preference = 'r1'): ModelRoutes => ({
  routes: [
    { id: 'r0', name: 'other', provider: 'p', selectable: true, capabilities: {} },
    { id: 'r1', name: 'main', provider: 'p', selectable: true, capabilities: capabilities as RouteCapabilities },
  ],
  preference: { mode: 'default', routeId: preference },
});

describe('route capabilities', () => {
  it.each([
    ['video node', node('v', 'video'), catalogModel('seedance-2.0'), 'seedance-2.0 video'],
    ['Suno node', node('a', 'audio'), catalogModel('suno-5.5'), 'suno_music sunoMusic'],
    ['speech node', node('a', 'audio'), catalogModel('minimax-speech-2.6-hd'), undefined],
    ['own relay', node('v', 'video'), catalogModel('seedance-2.0', { customRelayEnabled: true }), undefined],
    ['image node', node('i', 'image'), catalogModel('gpt-image-2'), undefined],
  ])('%s looks up %s', (_, target, model, expected) => {
    const lookup = routeLookupFor(target, model);
    expect(lookup && `${lookup.productModelId} ${lookup.endpointKind}`).toBe(expected);
  });

  it('reads a video route: boolean modes once, strategies folded, audio off as a mode', () => {
    const lookup = routeLookupFor(node('v', 'video'), catalogModel('seedance-2.0'))!;
    expect(
      readRouteCapabilities(
        lookup,
        answer({
          generateAudioModes: [true, 'yes', true, false],
          defaultGenerateAudio: false,
          generationModerationStrategies: [' SKIP ', 'Default', 'strict', 'skip'],
        }),
      ),
    ).toEqual({
      kind: 'video',
      modes: [true, false],
      defaultAudio: false,
      moderationStrategies: ['skip', 'default'],
      routeId: 'r1',
    });
    expect(readRouteCapabilities(lookup, answer({ generateAudio: false }))).toMatchObject({ modes: [false] });
    expect(readRouteCapabilities(lookup, answer({}))).not.toHaveProperty('modes');
    // no route named by the preference: empty
    expect(readRouteCapabilities(lookup, answer({}, 'gone'))).toBeUndefined();
  });

  it('reads a music route and patches an unsupported skip to default', () => {
    const lookup = routeLookupFor(node('a', 'audio'), catalogModel('suno-5.5'))!;
    expect(readRouteCapabilities(lookup, answer({ advancedActions: ['Extend', 'remix', 'stems', 'extend'] }))).toEqual({
      kind: 'music',
      sunoAdvancedActions: ['extend', 'stems'],
      routeId: 'r1',
    });
    const skipping = node('v', 'video', { videoModerationStrategy: 'skip' });
    const route = (strategies: ('default' | 'skip')[]) => ({
      kind: 'video' as const,
      moderationStrategies: strategies,
      routeId: 'r1',
    });
    expect(moderationFallbackPatch(skipping, route(['default']))).toEqual({ videoModerationStrategy: 'default' });
    expect(moderationFallbackPatch(skipping, route(['skip']))).toBeUndefined();
  });
});

describe('collectUpstreamMedia', () => {
  afterEach(() => vi.restoreAllMocks());

  const ready = (extra: Partial<CanvasNode> = {}) =>
    node('img', 'image', {
      content: 'https://cdn/a.png',
      mediaCertificationStatus: 'ready',
      mediaCertificationAssetId: ' ASSET://abc123 ',
      mediaCertificationModel: 'seedance-2.0',
      mediaCertificationRouteId: 'r1',
      ...extra,
    });

  const collect = (target: CanvasNode, sources: CanvasNode[], routeId?: string, extraEdges = 0) =>
    collectUpstreamMedia({
      node: target,
      allNodes: [target, ...sources],
      edges: [
        ...sources.map((s) => edge(s.id, target.id)),
        ...Array.from({ length: extraEdges }, (_, i) => edge(`gone${i}`, target.id)),
      ],
      projectId: 'p1',
      routeId,
      getRuntimePreviewUrl: () => undefined,
      readLiveText: (id) => (id === 'live' ? '  typed now ' : undefined),
    });

  it.each<[string, CanvasNode, Partial<CanvasNode>, string | undefined, string]>([
    [
      'same family and route, video target',
      node('v', 'video', { generationModelId: 'doubao-seedance-2-0-260128' }),
      {},
      'r1',
      'asset://abc123',
    ],
    ['no stored model counts as seedance-2.0', node('v', 'video'), {}, 'r1', 'asset://abc123'],
    ['image target', node('t', 'image'), {}, 'r1', 'https://cdn/a.png'],
    ['another route', node('v', 'video'), {}, 'r2', 'https://cdn/a.png'],
    ['no route known', node('v', 'video'), {}, undefined, 'https://cdn/a.png'],
    ['another family', node('v', 'video', { generationModelId: 'seedance-2.0-fast' }), {}, 'r1', 'https://cdn/a.png'],
    ['not ready', node('v', 'video'), { mediaCertificationStatus: 'pending' }, 'r1', 'https://cdn/a.png'],
    [
      'an asset-protocol id',
      node('v', 'video'),
      { mediaCertificationAssetId: 'asset://LOCALHOST/etc' },
      'r1',
      'https://cdn/a.png',
    ],
  ])('%s', async (_, target, sourceFields, routeId, url) => {
    const { upstreamMedia } = await collect(target, [ready(sourceFields)], routeId);
    expect(upstreamMedia.map((item) => item.url)).toEqual([url]);
  });

  it('reads texts live, names media, skips blanks and missing sources', async () => {
    const result = await collect(
      node('v', 'video'),
      [
        node('live', 'text', { content: 'stale' }),
        node('txt', 'text', { content: '  stored  ' }),
        node('blank', 'text', { content: '  ' }),
        node('pic', 'doodle', { content: 'data:image/png;base64,AA', mediaMimeType: 'image/png' }),
        node('clip', 'video', { content: 'https://cdn/v.mp4', name: ' Clip ' }),
        node('empty', 'image', { content: ' ' }),
      ],
      undefined,
      2,
    );
    expect(result.upstreamContents).toEqual(['typed now', 'stored']);
    expect(result.upstreamImages).toEqual(['data:image/png;base64,AA']);
    expect(result.upstreamMedia).toEqual([
      expect.objectContaining({
        type: 'image',
        name: 'image-1',
        sourceNodeId: 'pic',
        mimeType: 'image/png',
        projectId: 'p1',
      }),
      expect.objectContaining({
        type: 'video',
        name: 'Clip',
        sourceNodeId: 'clip',
        sourceContent: 'https://cdn/v.mp4',
      }),
    ]);
  });

  it('reads the live text of the text area carrying the node id, quotes and all', () => {
    const area = document.createElement('textarea');
    const id = 'a"b]\\c';
    area.dataset.nodeId = id;
    area.value = 'live';
    document.body.append(area);
    // the test page has no CSS.escape; this one escapes every ASCII sign, as the real one does
    vi.stubGlobal('CSS', { escape: (text: string) => text.replace(/[^\w-]/g, (sign) => `\\${sign}`) });
    try {
      expect(readLiveNodeText(id)).toBe('live');
      expect(readLiveNodeText('other')).toBeUndefined();
    } finally {
      area.remove();
      vi.unstubAllGlobals();
    }
  });

  it('revokes each object address of a browser-stored record once', async () => {
    const target = node('v', 'video');
    const stored = node('b', 'image', { content: 'browser-media://rec-1' });
    const url = createMediaObjectUrl(new Blob(['x']));
    const revoke = vi.spyOn(URL, 'revokeObjectURL');
    const result = await collectUpstreamMedia({
      node: target,
      allNodes: [target, stored, node('c', 'image', { content: 'browser-media://broken' })],
      edges: [edge('b', 'v'), edge('c', 'v')],
      projectId: 'p1',
      getRuntimePreviewUrl: () => undefined,
      browserMediaUrl: async (reference) => {
        if (reference.endsWith('broken')) throw new Error('store closed');
        return url;
      },
    });
    expect(result.upstreamMedia.map((item) => item.url)).toEqual([url]);
    result.cleanupTemporaryReferenceUrls();
    result.cleanupTemporaryReferenceUrls();
    expect(revoke).toHaveBeenCalledTimes(1);
    expect(blobForObjectUrl(url)).toBeNull();
  });
});

describe('frames and roles', () => {
  const images = ['a', 'b', 'c'].map((id) => node(id, 'image', { content: `https://cdn/${id}.png` }));
  const graph = (extra: Partial<CanvasNode>) => {
    const target = node('v', 'video', { videoGenerationMode: 'first-last-frame', ...extra });
    const all = [target, ...images];
    return {
      target,
      references: upstreamReferences(
        'v',
        all,
        images.map((i) => edge(i.id, 'v')),
        (k) => k,
      ),
    };
  };

  it('takes the next picture as last frame when both stored ids name one picture, and patches the node', () => {
    const { target, references } = graph({ videoFirstFrameNodeId: 'b', videoLastFrameNodeId: 'b' });
    const frames = resolveVideoFrames(target, references);
    expect(frames).toEqual({ firstFrameNodeId: 'b', lastFrameNodeId: 'a' });
    expect(videoFramesPatch(target, frames)).toEqual({ videoFirstFrameNodeId: 'b', videoLastFrameNodeId: 'a' });
    const settled = { ...target, videoFirstFrameNodeId: 'b', videoLastFrameNodeId: 'a' };
    expect(videoFramesPatch(settled, frames)).toBeUndefined();
    expect(videoFramesPatch({ ...target, videoGenerationMode: 'omni-reference' }, frames)).toBeUndefined();
  });

  it('assigns roles by mode', () => {
    const items: UpstreamMediaItem[] = [
      { type: 'video', url: 'v', sourceNodeId: 'clip' },
      { type: 'image', url: 'a', sourceNodeId: 'a' },
      { type: 'image', url: 'c', sourceNodeId: 'c' },
    ];
    const frames = { firstFrameNodeId: 'c', lastFrameNodeId: 'c' };
    expect(
      assignVideoReferenceRoles(items, 'first-last-frame', frames).map((i) => `${i.sourceNodeId}:${i.role}`),
    ).toEqual(['c:first_frame', 'a:last_frame']);
    expect(assignVideoReferenceRoles(items.slice(0, 1), 'first-last-frame', frames)).toEqual([]);
    expect(assignVideoReferenceRoles(items, 'omni-reference', frames).every((i) => i.role === 'reference')).toBe(true);
  });

  it('names the first exceeded limit', () => {
    const refs = (types: CanvasNode['type'][]) => types.map((type) => ({ type }));
    const limits = { maxTotal: 3, maxImages: 2, maxVideos: 1, maxAudios: 0 };
    expect(referenceLimitMessage(refs(['image', 'doodle', 'image', 'video', 'video']), limits)).toBe(
      '多参最多支持 2 张图片。',
    );
    expect(referenceLimitMessage(refs(['video', 'video', 'audio']), limits)).toBe('多参最多支持 1 个视频。');
    expect(referenceLimitMessage(refs(['audio']), limits)).toBe('多参最多支持 0 段音频。');
    expect(referenceLimitMessage(refs(['image', 'doodle', 'video', 'text']), { ...limits, maxTotal: 2 })).toBe(
      '多参最多支持 2 个媒体素材。',
    );
    expect(referenceLimitMessage(refs(['image', 'video']), limits)).toBeUndefined();
    expect(referenceLimitHint(DEFAULT_REFERENCE_LIMITS)).toBe('最多4张图 + 最多0个视频 + 最多0段音频');
  });
});
