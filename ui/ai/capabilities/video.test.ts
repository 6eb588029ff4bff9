import { describe, expect, it } from 'vitest';
import {
  getVideoDurationsForResolution,
  getVideoModelCapabilities,
  getVideoRequestSize,
  isSameVideoProductModel,
  normalizeVideoModelId,
  referenceByteLimit,
  resolveVideoAspectRatio,
  resolveVideoDuration,
  resolveVideoGenerateAudio,
  resolveVideoRequestModel,
  resolveVideoResolution,
  videoCapabilityTable,
  videoModelAcceptsReferences,
  type VideoCapabilityRecord,
} from './video';

const MiB = 1_048_576;

// One line per record in the table's own compressed notation, written out again by hand.
const GOLDEN: Record<string, string> = {
  'seedance-2.0': 'seedance-2.0|official|V2 16:9|480P,720P,1080P,4K 720P|4-15 5|true,false true|3000|L1',
  'seedance-2.0-wide': 'seedance-2.0-wide|relay|V2 16:9|480P,720P,1080P,4K 720P|4-15 5|true,false true|3000|L1',
  'seedance-2.0-fast': 'seedance-2.0-fast|relay|V2 16:9|480P,720P 720P|4-15 5|true,false true|3000|L1',
  'seedance-2.0-fast-wide': 'seedance-2.0-fast-wide|relay|V2 16:9|480P,720P 720P|4-15 5|true,false true|3000|L1',
  'seedance-2.0-mini': 'seedance-2.0-mini|relay|V2 16:9|480P,720P 720P|4-12 5|true,false true|3000|L2',
  'seedance-2.0-mini-wide': 'seedance-2.0-mini-wide|relay|V2 16:9|480P,720P 720P|4-12 5|true,false true|3000|L3',
  'happyhorse-1.0': 'happyhorse-1.0|official|V4 16:9|720P,1080P 1080P|3-15 5|false,true false|2500|L4',
  'happyhorse-1.1': 'happyhorse-1.1|official|V4 16:9|720P,1080P 1080P|3-15 5|false,true false|2500|L5',
  'hailuo-h3': 'hailuo-h3|official|V5 16:9|2K 2K|5-15 5|false false|2000|L2',
  'sora-2': 'sora-2|official|V3 16:9|720P 720P|4,8,12 4|false false||',
  'sora-2-pro': 'sora-2-pro|official|V3 16:9|720P,1024P 1024P|4,8,12 4|false false||',
  'gemini-omni-flash': 'omni_flash-10s|relay|V3 16:9|720P 720P|10 10|false false||',
  'grok-1.5-video': 'grok-1.5-video|relay|V1 16:9|480P,720P 720P|6-30 6|false false||L6',
  'veo3.1-components': 'veo3.1-components|relay|V3 16:9|720P,1080P 720P|4,6,8 8|true true||',
  'veo3.1-pro': 'veo3.1-pro|official|V3 16:9|720P,1080P,4K 1080P|4,6,8 8|true true||',
  'veo3.1-fast': 'veo3.1-fast|official|V3 16:9|720P,1080P,4K 720P|4,6,8 8|true true||',
};
const RATIO_LISTS: Record<string, string> = {
  V1: '16:9,9:16,1:1',
  V2: '16:9,4:3,1:1,3:4,9:16,21:9',
  V3: '16:9,9:16',
  V4: '16:9,9:16,1:1,4:3,3:4',
  V5: '21:9,16:9,4:3,1:1,3:4,9:16',
};
// total, images, videos, audios, image / video / audio MiB, first frame, last frame.
const LIMIT_SETS: Record<string, string> = {
  L1: '15,9,3,3,30,50,15,true,true',
  L2: '15,9,3,3,30,50,50,true,true',
  L3: '1,1,0,0,30,0,0,true,false',
  L4: '6,5,1,0,20,100,0,true,false',
  L5: '9,9,0,0,20,0,0,true,false',
  L6: '7,7,0,0,10,0,0,true,false',
};

function compress(record: VideoCapabilityRecord): string {
  const ratios = Object.entries(RATIO_LISTS).find(([, list]) => list === record.ratios.join(','))?.[0] ?? '?';
  const durations = record.durationRange
    ? `${record.durationRange.min}-${record.durationRange.max}`
    : record.durations.join(',');
  const limits = record.referenceInputs;
  const limitSet = limits
    ? (Object.entries(LIMIT_SETS).find(
        ([, text]) =>
          text ===
          [
            limits.maxTotal,
            limits.maxImages,
            limits.maxVideos,
            limits.maxAudios,
            limits.imageMaxBytes / MiB,
            limits.videoMaxBytes / MiB,
            limits.audioMaxBytes / MiB,
            limits.supportsFirstFrame,
            limits.supportsLastFrame,
          ].join(','),
      )?.[0] ?? '?')
    : '';
  return [
    record.modelId,
    record.capabilitySource,
    `${ratios} ${record.defaultRatio}`,
    `${record.resolutions.join(',')} ${record.defaultResolution}`,
    `${durations} ${record.defaultDuration}`,
    `${record.audioModes.join(',')} ${record.defaultAudio}`,
    record.promptMaxChars ?? '',
    limitSet,
  ].join('|');
}

describe('video capability table', () => {
  it('matches the transcribed rows', () => {
    expect(Object.fromEntries(Object.entries(videoCapabilityTable).map(([key, r]) => [key, compress(r)]))).toEqual(
      GOLDEN,
    );
    for (const record of Object.values(videoCapabilityTable)) expect(record.durationRange?.step ?? 1).toBe(1);
  });

  it('carries the extra columns', () => {
    expect(videoCapabilityTable['sora-2'].requestSizes).toEqual({ '720P': { '16:9': '1280x720', '9:16': '720x1280' } });
    expect(videoCapabilityTable['sora-2-pro'].requestSizes).toEqual({
      '720P': { '16:9': '1280x720', '9:16': '720x1280' },
      '1024P': { '16:9': '1792x1024', '9:16': '1024x1792' },
    });
    expect(videoCapabilityTable['grok-1.5-video'].durationModelMap).toEqual({
      6: 'grok-1.5-video-6s',
      10: 'grok-1.5-video-10s',
      15: 'grok-1.5-video-15s',
    });
    expect(videoCapabilityTable['veo3.1-components'].resolutionDurations).toEqual({ '1080P': [8] });
    expect(videoCapabilityTable['veo3.1-pro'].resolutionDurations).toEqual({ '1080P': [8], '4K': [8] });
    expect(videoCapabilityTable['veo3.1-fast'].resolutionDurations).toEqual({ '1080P': [8], '4K': [8] });
  });

  it('gives unknown ids the default record under their folded id', () => {
    expect(compress(getVideoModelCapabilities('  Kling-3 '))).toBe('kling-3|relay|V1 16:9|720P 720P|6 6|false false||');
    expect(getVideoModelCapabilities('constructor').modelId).toBe('constructor');
  });
});

describe('normalizeVideoModelId', () => {
  it.each([
    ['Hailuo-H3-Pro', 'hailuo-h3'],
    ['happyhorse-1.0-turbo', 'happyhorse-1.0'],
    ['doubao-seedance-2-0-filter-off', 'seedance-2.0-wide'],
    ['doubao-seedance-2-0-fast-filter-off', 'seedance-2.0-fast-wide'],
    ['dreamina-seedance-2-0-mini-filter-off', 'seedance-2.0-mini-wide'],
    ['seedance-2.0-global-standard-720p', 'seedance-2.0-wide'],
    ['seedance-2.0-global-fast-480p', 'seedance-2.0-fast-wide'],
    ['seedance-2.0-global-mini-x', 'seedance-2.0-mini-wide'],
    ['seedance-2.0-standard-1080p', 'seedance-2.0'],
    ['seedance-2.0-fast-720p', 'seedance-2.0-fast'],
    ['seedance-2.0-mini-720p', 'seedance-2.0-mini'],
    ['doubao-seedance-2-0-fast', 'seedance-2.0-fast'],
    ['doubao-seedance-2.0-mini', 'seedance-2.0-mini'],
    [' Doubao-Seedance-2-0 ', 'seedance-2.0'],
    ['seedance-2.0-vip', 'seedance-2.0'],
    ['happy-horse-1.1', 'happyhorse-1.1'],
    ['happyhorse-1.1-x', 'happyhorse-1.1'],
    ['sora-2', 'sora-2'],
    ['sora-2-pro', 'sora-2-pro'],
    ['zavorero-video-g-omni-flash', 'gemini-omni-flash'],
    ['grok-1.5-video-15s', 'grok-1.5-video'],
    ['zavorero-video-gk-v15', 'grok-1.5-video'],
    ['veo3.1-pro-preview', 'veo3.1-pro'],
    ['veo3.1-components-x', 'veo3.1-components'],
    ['veo3.1-fast', 'veo3.1-fast'],
    [' Other-Model ', 'other-model'],
  ])('%s → %s', (id, key) => {
    expect(normalizeVideoModelId(id)).toBe(key);
  });

  it('compares product models through the folding', () => {
    expect(isSameVideoProductModel('seedance-2.0', 'doubao-seedance-2-0')).toBe(true);
    expect(isSameVideoProductModel('seedance-2.0', 'seedance-2.0-fast')).toBe(false);
    expect(isSameVideoProductModel('', '')).toBe(false);
  });
});

describe('video resolvers', () => {
  it.each<[string, number | null, string | undefined, number]>([
    ['seedance-2.0', 20, undefined, 15],
    ['seedance-2.0', 4.4, undefined, 4],
    ['seedance-2.0', 4.6, undefined, 5],
    ['seedance-2.0', null, undefined, 5],
    ['seedance-2.0', NaN, undefined, 5],
    ['seedance-2.0-mini', 14, undefined, 12],
    ['happyhorse-1.0', 1, undefined, 3],
    ['grok-1.5-video-10s', null, undefined, 10],
    ['grok-1.5-video', 8, undefined, 8],
    ['veo3.1-pro', 4, '1080P', 8],
    ['veo3.1-pro', 4, '720P', 4],
    ['veo3.1-pro', 5, '720P', 8],
    ['sora-2', 12, undefined, 12],
    ['sora-2', 7, undefined, 4],
    ['unknown-model-8s', null, undefined, 6],
  ])('duration of %s for %s at %s is %s', (id, requested, resolution, expected) => {
    expect(resolveVideoDuration(id, requested, resolution)).toBe(expected);
  });

  it.each([
    ['grok-1.5-video-10s', null, 'grok-1.5-video-10s'],
    ['grok-1.5-video', 8, 'grok-1.5-video'],
    ['grok-1.5-video', 15, 'grok-1.5-video-15s'],
    ['gemini-omni-flash', null, 'omni_flash-10s'],
    ['my-relay-model', null, 'my-relay-model'],
  ])('request model of %s for %s is %s', (id, duration, expected) => {
    expect(resolveVideoRequestModel(id, duration)).toBe(expected);
  });

  it.each([
    ['sora-2-pro', '1024P', '9:16', '1024x1792'],
    ['sora-2', '720P', '16:9', '1280x720'],
    ['seedance-2.0', '720P', '21:9', '1680x720'],
    ['seedance-2.0', '1080P', 'auto', '1920x1080'],
    ['seedance-2.0', '4K', '9:16', '2160x3840'],
    ['seedance-2.0', '480P', '4:3', '640x480'],
    ['hailuo-h3', '2K', '1:1', '720x720'],
    ['seedance-2.0', '720P', '0:1', '1280x720'],
  ])('request size of %s at %s %s is %s', (id, resolution, ratio, size) => {
    expect(getVideoRequestSize(id, resolution, ratio)).toBe(size);
  });

  it('resolves ratio, resolution, durations and audio against the record', () => {
    expect(resolveVideoAspectRatio('seedance-2.0', '21:9')).toBe('21:9');
    expect(resolveVideoAspectRatio('seedance-2.0', 'auto')).toBe('16:9');
    expect(resolveVideoAspectRatio('hailuo-h3', '')).toBe('16:9');
    expect(resolveVideoResolution('seedance-2.0-fast', '1080P')).toBe('720P');
    expect(getVideoDurationsForResolution('veo3.1-fast', '4K')).toEqual([8]);
    expect(getVideoDurationsForResolution('veo3.1-fast', '8K')).toEqual([4, 6, 8]);
    expect(resolveVideoGenerateAudio('seedance-2.0', false)).toBe(false);
    expect(resolveVideoGenerateAudio('seedance-2.0', 'no')).toBe(true);
    expect(resolveVideoGenerateAudio('veo3.1-pro', false)).toBe(true);
  });

  it('checks references against the limits, or four images without a record', () => {
    expect(videoModelAcceptsReferences('sora-2', [])).toBe(true);
    expect(videoModelAcceptsReferences('sora-2', ['image', 'image', 'image', 'image'])).toBe(true);
    expect(videoModelAcceptsReferences('sora-2', ['image', 'image', 'image', 'image', 'image'])).toBe(false);
    expect(videoModelAcceptsReferences('sora-2', ['video'])).toBe(false);
    expect(videoModelAcceptsReferences('seedance-2.0', ['video', 'video', 'video', 'audio', 'image'])).toBe(true);
    expect(videoModelAcceptsReferences('seedance-2.0', ['video', 'video', 'video', 'video'])).toBe(false);
    expect(videoModelAcceptsReferences('seedance-2.0-mini-wide', ['image', 'image'])).toBe(false);
    expect(videoModelAcceptsReferences('seedance-2.0', Array(16).fill('image'))).toBe(false);
    expect(referenceByteLimit('seedance-2.0', 'audio')).toBe(15 * MiB);
    expect(referenceByteLimit('happyhorse-1.0', 'video')).toBe(100 * MiB);
    expect(referenceByteLimit('sora-2', 'image')).toBe(8 * MiB);
    expect(referenceByteLimit('sora-2', 'video')).toBe(0);
  });
});
