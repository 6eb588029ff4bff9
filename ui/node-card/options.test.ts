import { describe, expect, it } from 'vitest';
import { computeEffectiveOptions, friendlyGenerationError, nearestRatioLabel, videoDurationChoices } from './options';
import type { VideoRouteCapabilities } from './plan/routeCapabilities';
import { catalogModel, edge, node, SIZES } from './testing/planFixtures';
import type { CanvasNode } from '../canvas/model';
import { getVideoModelCapabilities } from '../ai/capabilities/video';

const options = (target: CanvasNode, modelId: string, route?: VideoRouteCapabilities) =>
  computeEffectiveOptions({
    node: target,
    model: catalogModel(modelId),
    route,
    allNodes: [target],
    edges: [],
    defaultSizes: SIZES,
  });

const route = (extra: Partial<VideoRouteCapabilities> = {}): VideoRouteCapabilities => ({
  kind: 'video',
  moderationStrategies: [],
  routeId: 'r1',
  ...extra,
});

describe('nearestRatioLabel', () => {
  it.each([
    [100, 100, '1:1'],
    [1600, 900, '16:9'],
    [900, 1600, '9:16'],
    // nearly halfway between 4:3 and 3:2 and within 6 % of both: the nearer one
    [17, 12, '3:2'],
    // the distance is measured against the box's own ratio: 6 % of 1.0638 is just enough
    [1.0638, 1, '1:1'],
    [1.064, 1, '自适应'],
    [0, 100, '自适应'],
    [undefined, 100, '自适应'],
  ])('%s x %s → %s', (width, height, label) => {
    expect(nearestRatioLabel(width, height)).toBe(label);
  });

  it('uses the fallback it is given', () => {
    expect(nearestRatioLabel(10, 1, '16:9')).toBe('16:9');
  });
});

describe('effective options', () => {
  it.each<[string, Partial<CanvasNode>, boolean]>([
    // a stored false that the user never chose is ignored by the fast and mini families
    ['seedance-2.0-fast', { videoGenerateAudio: false }, true],
    ['seedance-2.0-mini-wide', { videoGenerateAudio: false }, true],
    ['seedance-2.0-fast', { videoGenerateAudio: false, videoGenerateAudioExplicit: true }, false],
    ['seedance-2.0', { videoGenerateAudio: false }, false],
    // and a stored true on happyhorse
    ['happyhorse-1.0', { videoGenerateAudio: true }, getVideoModelCapabilities('happyhorse-1.0').defaultAudio],
    ['happyhorse-1.1', { videoGenerateAudio: true, videoGenerateAudioExplicit: true }, true],
  ])('video audio on %s with %j is %s', (modelId, fields, expected) => {
    const record = getVideoModelCapabilities(modelId);
    const value = fields.videoGenerateAudio!;
    // the case only means something when the record offers the stored value
    expect(record.audioModes).toContain(value);
    expect(options(node('v', 'video', fields), modelId).videoGenerateAudio).toBe(expected);
  });

  it('narrows audio modes to the route and takes its default', () => {
    const record = options(
      node('v', 'video'),
      'seedance-2.0',
      route({ modes: [false], defaultAudio: true }),
    ).videoRecord;
    expect(record.audioModes).toEqual([false]);
    expect(record.defaultAudio).toBe(false);
    const unchanged = options(node('v', 'video'), 'happyhorse-1.0', route({ modes: [true, false] }));
    expect(unchanged.videoRecord.audioModes).toEqual(
      getVideoModelCapabilities('happyhorse-1.0').audioModes.filter((m) => [true, false].includes(m)),
    );
  });

  it('keeps "skip" only when the route offers it', () => {
    const skipping = node('v', 'video', { videoModerationStrategy: 'skip' });
    expect(options(skipping, 'seedance-2.0').videoModeration).toBe('default');
    expect(options(skipping, 'seedance-2.0', route({ moderationStrategies: ['skip'] })).videoModeration).toBe('skip');
  });

  it('picks the stored ratio, else the box ratio, else 16:9, else the first allowed', () => {
    expect(options(node('i', 'image', { aspectRatio: '4:3' }), 'gpt-image-2').ratio).toBe('4:3');
    const square = node('i', 'image', { aspectRatio: 'auto', width: 300, height: 300 });
    expect(options(square, 'gpt-image-2')).toMatchObject({ ratio: '1:1', boxRatio: '1:1' });
    // the default box is 16:9 and the video record offers it
    expect(options(node('v', 'video', { aspectRatio: '5:4' }), 'seedance-2.0').ratio).toBe('16:9');
  });

  it('reads image resolution and quality against the record', () => {
    const chosen = options(node('i', 'image', { resolution: '8K', imageQuality: 'high' }), 'gpt-image-2');
    expect(chosen.imageResolution).toBe('1K');
    expect(chosen.imageQuality).toBe('high');
    expect(chosen.imageQualityLabel).toBeTruthy();
  });

  it('reads speech and music settings', () => {
    const speech = options(
      node('a', 'audio', { audioCustomVoiceId: '  mine  ', audioSpeed: 9 }),
      'minimax-speech-2.6-hd',
    );
    expect(speech).toMatchObject({ speechVoice: 'mine', speechSpeed: 2, instrumental: true, customLyrics: false });
    expect(options(node('a', 'audio'), 'minimax-speech-2.6-hd').speechVoice).toBe('male-qn-qingse');
  });

  it('sees a transform source only with an audio edge and a source task', () => {
    const target = node('a', 'audio', { audioSourceTaskId: 'task-1' });
    const source = node('s', 'audio');
    const compute = (sourceNode: CanvasNode) =>
      computeEffectiveOptions({
        node: target,
        model: catalogModel('suno-5.5'),
        allNodes: [target, sourceNode],
        edges: [edge(sourceNode.id, 'a')],
        defaultSizes: SIZES,
      }).transformSource;
    expect(compute(source)).toBe(true);
    expect(compute(node('s', 'text'))).toBe(false);
  });

  it('lists range durations rounded to 6 decimals', () => {
    const record = { ...getVideoModelCapabilities('seedance-2.0'), durationRange: { min: 4, max: 4.3, step: 0.1 } };
    expect(videoDurationChoices('seedance-2.0', record, '720P')).toEqual([4, 4.1, 4.2, 4.3]);
  });
});

describe('friendlyGenerationError', () => {
  it.each([
    [new Error('boom'), 'boom'],
    ['plain text', 'plain text'],
    [
      new Error('upstream: AI_PROXY_NOT_CONFIGURED'),
      '当前模型的官方线路尚未配置，任务未提交到上游。请切换已验证线路，或为该模型启用自有中转。',
    ],
  ])('%s → %s', (error, text) => {
    expect(friendlyGenerationError(error)).toBe(text);
  });
});
