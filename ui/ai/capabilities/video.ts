// What each video model accepts, and how a request's options are resolved against it.
import { ownEntry } from './tables';

export type CapabilitySource = 'official' | 'relay';
export type ReferenceKind = 'image' | 'video' | 'audio';

export interface ReferenceInputLimits {
  maxTotal: number;
  maxImages: number;
  maxVideos: number;
  maxAudios: number;
  imageMaxBytes: number;
  videoMaxBytes: number;
  audioMaxBytes: number;
  supportsFirstFrame: boolean;
  supportsLastFrame: boolean;
}

export interface DurationRange {
  min: number;
  max: number;
  step: number;
}

export interface VideoCapabilityRecord {
  modelId: string;
  capabilitySource: CapabilitySource;
  ratios: readonly string[];
  defaultRatio: string;
  resolutions: readonly string[];
  defaultResolution: string;
  /** Empty when `durationRange` applies. */
  durations: readonly number[];
  durationRange?: DurationRange;
  defaultDuration: number;
  audioModes: readonly boolean[];
  defaultAudio: boolean;
  promptMaxChars?: number;
  referenceInputs?: ReferenceInputLimits;
  /** resolution → ratio → "WxH". */
  requestSizes?: Readonly<Record<string, Readonly<Record<string, string>>>>;
  /** seconds → upstream id. */
  durationModelMap?: Readonly<Record<number, string>>;
  resolutionDurations?: Readonly<Record<string, readonly number[]>>;
}

const MiB = 1_048_576;

const V1 = ['16:9', '9:16', '1:1'];
const V2 = ['16:9', '4:3', '1:1', '3:4', '9:16', '21:9'];
const V3 = ['16:9', '9:16'];
const V4 = ['16:9', '9:16', '1:1', '4:3', '3:4'];
const V5 = ['21:9', '16:9', '4:3', '1:1', '3:4', '9:16'];

const limits = (
  [maxTotal, maxImages, maxVideos, maxAudios]: [number, number, number, number],
  [imageMiB, videoMiB, audioMiB]: [number, number, number],
  supportsFirstFrame: boolean,
  supportsLastFrame: boolean,
): ReferenceInputLimits => ({
  maxTotal,
  maxImages,
  maxVideos,
  maxAudios,
  imageMaxBytes: imageMiB * MiB,
  videoMaxBytes: videoMiB * MiB,
  audioMaxBytes: audioMiB * MiB,
  supportsFirstFrame,
  supportsLastFrame,
});

const L1 = limits([15, 9, 3, 3], [30, 50, 15], true, true);
const L2 = limits([15, 9, 3, 3], [30, 50, 50], true, true);
const L3 = limits([1, 1, 0, 0], [30, 0, 0], true, false);
const L4 = limits([6, 5, 1, 0], [20, 100, 0], true, false);
const L5 = limits([9, 9, 0, 0], [20, 0, 0], true, false);
const L6 = limits([7, 7, 0, 0], [10, 0, 0], true, false);

const range = (min: number, max: number, defaultDuration: number) => ({
  durations: [],
  durationRange: { min, max, step: 1 },
  defaultDuration,
});

const seedance = (
  modelId: string,
  capabilitySource: CapabilitySource,
  resolutions: string[],
  maxDuration: number,
  referenceInputs: ReferenceInputLimits,
): VideoCapabilityRecord => ({
  modelId,
  capabilitySource,
  ratios: V2,
  defaultRatio: '16:9',
  resolutions,
  defaultResolution: '720P',
  ...range(4, maxDuration, 5),
  audioModes: [true, false],
  defaultAudio: true,
  promptMaxChars: 3000,
  referenceInputs,
});

const SORA_720P_SIZES = { '16:9': '1280x720', '9:16': '720x1280' };

const veo = (
  modelId: string,
  capabilitySource: CapabilitySource,
  resolutions: string[],
  defaultResolution: string,
  onlyEight: string[],
): VideoCapabilityRecord => ({
  modelId,
  capabilitySource,
  ratios: V3,
  defaultRatio: '16:9',
  resolutions,
  defaultResolution,
  durations: [4, 6, 8],
  defaultDuration: 8,
  audioModes: [true],
  defaultAudio: true,
  resolutionDurations: Object.fromEntries(onlyEight.map((resolution) => [resolution, [8]])),
});

export const videoCapabilityTable: Readonly<Record<string, VideoCapabilityRecord>> = {
  'seedance-2.0': seedance('seedance-2.0', 'official', ['480P', '720P', '1080P', '4K'], 15, L1),
  'seedance-2.0-wide': seedance('seedance-2.0-wide', 'relay', ['480P', '720P', '1080P', '4K'], 15, L1),
  'seedance-2.0-fast': seedance('seedance-2.0-fast', 'relay', ['480P', '720P'], 15, L1),
  'seedance-2.0-fast-wide': seedance('seedance-2.0-fast-wide', 'relay', ['480P', '720P'], 15, L1),
  'seedance-2.0-mini': seedance('seedance-2.0-mini', 'relay', ['480P', '720P'], 12, L2),
  'seedance-2.0-mini-wide': seedance('seedance-2.0-mini-wide', 'relay', ['480P', '720P'], 12, L3),
  'happyhorse-1.0': {
    modelId: 'happyhorse-1.0',
    capabilitySource: 'official',
    ratios: V4,
    defaultRatio: '16:9',
    resolutions: ['720P', '1080P'],
    defaultResolution: '1080P',
    ...range(3, 15, 5),
    audioModes: [false, true],
    defaultAudio: false,
    promptMaxChars: 2500,
    referenceInputs: L4,
  },
  'happyhorse-1.1': {
    modelId: 'happyhorse-1.1',
    capabilitySource: 'official',
    ratios: V4,
    defaultRatio: '16:9',
    resolutions: ['720P', '1080P'],
    defaultResolution: '1080P',
    ...range(3, 15, 5),
    audioModes: [false, true],
    defaultAudio: false,
    promptMaxChars: 2500,
    referenceInputs: L5,
  },
  'hailuo-h3': {
    modelId: 'hailuo-h3',
    capabilitySource: 'official',
    ratios: V5,
    defaultRatio: '16:9',
    resolutions: ['2K'],
    defaultResolution: '2K',
    ...range(5, 15, 5),
    audioModes: [false],
    defaultAudio: false,
    promptMaxChars: 2000,
    referenceInputs: L2,
  },
  'sora-2': {
    modelId: 'sora-2',
    capabilitySource: 'official',
    ratios: V3,
    defaultRatio: '16:9',
    resolutions: ['720P'],
    defaultResolution: '720P',
    durations: [4, 8, 12],
    defaultDuration: 4,
    audioModes: [false],
    defaultAudio: false,
    requestSizes: { '720P': SORA_720P_SIZES },
  },
  'sora-2-pro': {
    modelId: 'sora-2-pro',
    capabilitySource: 'official',
    ratios: V3,
    defaultRatio: '16:9',
    resolutions: ['720P', '1024P'],
    defaultResolution: '1024P',
    durations: [4, 8, 12],
    defaultDuration: 4,
    audioModes: [false],
    defaultAudio: false,
    requestSizes: { '720P': SORA_720P_SIZES, '1024P': { '16:9': '1792x1024', '9:16': '1024x1792' } },
  },
  'gemini-omni-flash': {
    modelId: 'omni_flash-10s',
    capabilitySource: 'relay',
    ratios: V3,
    defaultRatio: '16:9',
    resolutions: ['720P'],
    defaultResolution: '720P',
    durations: [10],
    defaultDuration: 10,
    audioModes: [false],
    defaultAudio: false,
  },
  'grok-1.5-video': {
    modelId: 'grok-1.5-video',
    capabilitySource: 'relay',
    ratios: V1,
    defaultRatio: '16:9',
    resolutions: ['480P', '720P'],
    defaultResolution: '720P',
    ...range(6, 30, 6),
    audioModes: [false],
    defaultAudio: false,
    referenceInputs: L6,
    durationModelMap: { 6: 'grok-1.5-video-6s', 10: 'grok-1.5-video-10s', 15: 'grok-1.5-video-15s' },
  },
  'veo3.1-components': veo('veo3.1-components', 'relay', ['720P', '1080P'], '720P', ['1080P']),
  'veo3.1-pro': veo('veo3.1-pro', 'official', ['720P', '1080P', '4K'], '1080P', ['1080P', '4K']),
  'veo3.1-fast': veo('veo3.1-fast', 'official', ['720P', '1080P', '4K'], '720P', ['1080P', '4K']),
};

function defaultVideoRecord(modelId: string): VideoCapabilityRecord {
  return {
    modelId,
    capabilitySource: 'relay',
    ratios: V1,
    defaultRatio: '16:9',
    resolutions: ['720P'],
    defaultResolution: '720P',
    durations: [6],
    defaultDuration: 6,
    audioModes: [false],
    defaultAudio: false,
  };
}

// Ordered: the first matching rule wins.
const VIDEO_ID_RULES: Array<[match: (id: string) => boolean, key: string]> = [
  [(id) => id === 'hailuo-h3' || id.startsWith('hailuo-h3-'), 'hailuo-h3'],
  [(id) => id === 'happyhorse-1.0' || id.startsWith('happyhorse-1.0-'), 'happyhorse-1.0'],
  [(id) => id === 'seedance-2.0-wide' || id === 'doubao-seedance-2-0-filter-off', 'seedance-2.0-wide'],
  [(id) => id === 'seedance-2.0-fast-wide' || id === 'doubao-seedance-2-0-fast-filter-off', 'seedance-2.0-fast-wide'],
  [(id) => id === 'seedance-2.0-mini-wide' || id === 'dreamina-seedance-2-0-mini-filter-off', 'seedance-2.0-mini-wide'],
  [(id) => id.startsWith('seedance-2.0-global-standard-'), 'seedance-2.0-wide'],
  [(id) => id.startsWith('seedance-2.0-global-fast-'), 'seedance-2.0-fast-wide'],
  [(id) => id.startsWith('seedance-2.0-global-mini-'), 'seedance-2.0-mini-wide'],
  [(id) => id.startsWith('seedance-2.0-standard-'), 'seedance-2.0'],
  [(id) => id.startsWith('seedance-2.0-fast-'), 'seedance-2.0-fast'],
  [(id) => id.startsWith('seedance-2.0-mini-'), 'seedance-2.0-mini'],
  [
    (id) => ['doubao-seedance-2-0-fast', 'doubao-seedance-2-0-fast-260128', 'seedance-2.0-fast'].includes(id),
    'seedance-2.0-fast',
  ],
  [
    (id) =>
      [
        'doubao-seedance-2.0-mini',
        'doubao-seedance-2-0-mini',
        'dreamina-seedance-2-0-mini',
        'seedance-2.0-mini',
      ].includes(id),
    'seedance-2.0-mini',
  ],
  [
    (id) => ['doubao-seedance-2-0', 'doubao-seedance-2-0-260128', 'seedance-2.0-vip', 'seedance-2.0'].includes(id),
    'seedance-2.0',
  ],
  [(id) => id === 'happyhorse-1.1' || id.startsWith('happyhorse-1.1-') || id === 'happy-horse-1.1', 'happyhorse-1.1'],
  [(id) => id === 'sora-2', 'sora-2'],
  [(id) => id === 'sora-2-pro', 'sora-2-pro'],
  [(id) => ['omni_flash-10s', 'gemini-omni-flash', 'zavorero-video-g-omni-flash'].includes(id), 'gemini-omni-flash'],
  [(id) => id.startsWith('grok-1.5-video') || id === 'zavorero-video-gk-v15', 'grok-1.5-video'],
  [(id) => id.startsWith('veo3.1-components'), 'veo3.1-components'],
  [(id) => id.startsWith('veo3.1-pro'), 'veo3.1-pro'],
  [(id) => id.startsWith('veo3.1-fast'), 'veo3.1-fast'],
];

/** Folds catalogue, relay and legacy ids onto a table key; unknown ids come back trimmed and lower-cased. */
export function normalizeVideoModelId(id: string): string {
  const folded = String(id ?? '')
    .trim()
    .toLowerCase();
  return VIDEO_ID_RULES.find(([match]) => match(folded))?.[1] ?? folded;
}

export function getVideoModelCapabilities(id: string): VideoCapabilityRecord {
  const key = normalizeVideoModelId(id);
  return ownEntry(videoCapabilityTable, key) ?? defaultVideoRecord(key);
}

const DEFAULT_MAX_REFERENCE_IMAGES = 4;

export function videoModelAcceptsReferences(id: string, kinds: readonly ReferenceKind[]): boolean {
  if (kinds.length === 0) return true;
  const count = (kind: ReferenceKind) => kinds.filter((k) => k === kind).length;
  const [images, videos, audios] = [count('image'), count('video'), count('audio')];
  const limitsRecord = getVideoModelCapabilities(id).referenceInputs;
  if (!limitsRecord) return videos === 0 && audios === 0 && images <= DEFAULT_MAX_REFERENCE_IMAGES;
  return (
    kinds.length <= limitsRecord.maxTotal &&
    images <= limitsRecord.maxImages &&
    videos <= limitsRecord.maxVideos &&
    audios <= limitsRecord.maxAudios
  );
}

export function resolveVideoAspectRatio(id: string, ratio: string | null | undefined): string {
  const record = getVideoModelCapabilities(id);
  return ratio && ratio !== 'auto' && record.ratios.includes(ratio) ? ratio : record.defaultRatio;
}

export function resolveVideoResolution(id: string, resolution: string | null | undefined): string {
  const record = getVideoModelCapabilities(id);
  return resolution && record.resolutions.includes(resolution) ? resolution : record.defaultResolution;
}

export function getVideoDurationsForResolution(id: string, resolution: string | null | undefined): readonly number[] {
  const record = getVideoModelCapabilities(id);
  const resolved = resolveVideoResolution(id, resolution);
  return ownEntry(record.resolutionDurations, resolved) ?? record.durations;
}

function suffixDuration(id: string): number | undefined {
  const match = /-(\d+)s$/i.exec(String(id ?? '').trim());
  return match ? Number(match[1]) : undefined;
}

export function resolveVideoDuration(
  id: string,
  requested: number | null | undefined,
  resolution?: string | null,
): number {
  const record = getVideoModelCapabilities(id);
  const fromSuffix = suffixDuration(id);
  const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
  if (record.durationRange) {
    const { min, max, step } = record.durationRange;
    const value = isFiniteNumber(requested) ? requested : (fromSuffix ?? record.defaultDuration);
    const clamped = Math.min(max, Math.max(min, value));
    return Number((min + Math.round((clamped - min) / step) * step).toFixed(6));
  }
  const allowed = getVideoDurationsForResolution(id, resolution);
  for (const candidate of [requested, fromSuffix, record.defaultDuration]) {
    if (isFiniteNumber(candidate) && allowed.includes(candidate)) return candidate;
  }
  return allowed[0] ?? record.defaultDuration;
}

export function resolveVideoGenerateAudio(id: string, flag: unknown): boolean {
  const record = getVideoModelCapabilities(id);
  return typeof flag === 'boolean' && record.audioModes.includes(flag) ? flag : record.defaultAudio;
}

const BASE_HEIGHTS: Record<string, number> = { '4K': 2160, '1080P': 1080, '1024P': 1024, '480P': 480 };

const even = (value: number) => Math.max(2, Math.round(value / 2) * 2);

/** The "WxH" size sent upstream for this resolution and ratio. */
export function getVideoRequestSize(id: string, resolution: string, ratio: string): string {
  const fixed = ownEntry(ownEntry(getVideoModelCapabilities(id).requestSizes, resolution), ratio);
  if (fixed) return fixed;
  const base = ownEntry(BASE_HEIGHTS, resolution) ?? 720;
  const parts = String(ratio ?? '')
    .split(':')
    .map((part) => Number(part));
  const [w, h] = parts;
  if (parts.length !== 2 || !(w > 0) || !(h > 0) || !Number.isFinite(w) || !Number.isFinite(h)) {
    return `${Math.round((base * 16) / 9)}x${base}`;
  }
  return w >= h ? `${even((base * w) / h)}x${base}` : `${base}x${even((base * h) / w)}`;
}

export function resolveVideoRequestModel(
  id: string,
  duration: number | null | undefined,
  resolution?: string | null,
): string {
  const record = getVideoModelCapabilities(id);
  const resolved = resolveVideoDuration(id, duration, resolution);
  return ownEntry(record.durationModelMap, resolved) || record.modelId || normalizeVideoModelId(id);
}

export function isSameVideoProductModel(a: string, b: string): boolean {
  if (!b) return false;
  return normalizeVideoModelId(a) === normalizeVideoModelId(b);
}

const DEFAULT_IMAGE_REFERENCE_BYTES = 8 * MiB;

export function referenceByteLimit(id: string, kind: ReferenceKind): number {
  const limitsRecord = getVideoModelCapabilities(id).referenceInputs;
  if (!limitsRecord) return kind === 'image' ? DEFAULT_IMAGE_REFERENCE_BYTES : 0;
  if (kind === 'image') return limitsRecord.imageMaxBytes;
  return kind === 'video' ? limitsRecord.videoMaxBytes : limitsRecord.audioMaxBytes;
}
