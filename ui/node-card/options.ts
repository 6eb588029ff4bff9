// The settings a request really uses: the node's stored choices checked against the chosen model's
// capability records and, for video, what its cloud route offers. The settings row shows these and
// the submit sends them.
import { getAudioModelProfile, clampAudioSpeed } from '../ai/capabilities/audio';
import { getImageModelCapabilities } from '../ai/capabilities/image';
import {
  getVideoDurationsForResolution,
  getVideoModelCapabilities,
  normalizeVideoModelId,
  resolveVideoDuration,
  resolveVideoResolution,
  type VideoCapabilityRecord,
} from '../ai/capabilities/video';
import { resolveRequestModelId, type ModelDefinition } from '../ai/catalog';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../canvas/model';
import { nodeHeight, nodeWidth, type DefaultNodeSizes } from '../canvas/nodeSize';
import type { VideoRouteCapabilities } from './plan/routeCapabilities';
import { isAudioTransformSource } from './audio/tracks';

export const GENERIC_RATIOS: readonly string[] = [
  '1:1',
  '9:16',
  '16:9',
  '3:4',
  '4:3',
  '3:2',
  '2:3',
  '5:4',
  '4:5',
  '21:9',
];

/** Candidates of `nearestRatioLabel`, in the order that breaks ties. */
const NEAREST_RATIOS: ReadonlyArray<[string, number]> = [
  ['1:1', 1],
  ['4:3', 4 / 3],
  ['3:2', 3 / 2],
  ['16:9', 16 / 9],
  ['21:9', 21 / 9],
  ['9:16', 9 / 16],
  ['2:3', 2 / 3],
  ['3:4', 3 / 4],
];
/** A box more than 6 % away from every candidate has no ratio label of its own. */
const RATIO_TOLERANCE = 0.06;

export function nearestRatioLabel(width: unknown, height: unknown, fallback = '自适应'): string {
  if (typeof width !== 'number' || typeof height !== 'number' || !(width > 0) || !(height > 0)) return fallback;
  const ratio = width / height;
  let best = NEAREST_RATIOS[0];
  for (const candidate of NEAREST_RATIOS) {
    if (Math.abs(candidate[1] - ratio) < Math.abs(best[1] - ratio)) best = candidate;
  }
  return Math.abs(best[1] - ratio) / ratio <= RATIO_TOLERANCE ? best[0] : fallback;
}

const UNCONFIGURED_ROUTE = /ai_proxy_not_configured/i;
export const GENERATION_ERROR_TEXTS = {
  unconfiguredRoute: '当前模型的官方线路尚未配置，任务未提交到上游。请切换已验证线路，或为该模型启用自有中转。',
} as const;

export function friendlyGenerationError(error: unknown): string {
  const text = error instanceof Error ? error.message : String(error);
  return UNCONFIGURED_ROUTE.test(text) ? GENERATION_ERROR_TEXTS.unconfiguredRoute : text;
}

/** The route's audio modes narrow the record's; with nothing in common the record stays as it is. */
export function effectiveVideoRecord(
  requestId: string,
  route: VideoRouteCapabilities | undefined,
): VideoCapabilityRecord {
  const record = getVideoModelCapabilities(requestId);
  const routeModes = route?.modes;
  if (!routeModes || routeModes.length === 0) return record;
  const audioModes = record.audioModes.filter((mode) => routeModes.includes(mode));
  if (audioModes.length === 0) return record;
  const defaultAudio =
    route.defaultAudio !== undefined && audioModes.includes(route.defaultAudio)
      ? route.defaultAudio
      : audioModes.includes(record.defaultAudio)
        ? record.defaultAudio
        : audioModes[0];
  return { ...record, audioModes, defaultAudio };
}

/** Stored audio flags the user never set on purpose, which these models ignore. */
const IGNORED_IMPLICIT_AUDIO: ReadonlyArray<[flag: boolean, models: readonly string[]]> = [
  [false, ['seedance-2.0-fast', 'seedance-2.0-fast-wide', 'seedance-2.0-mini', 'seedance-2.0-mini-wide']],
  [true, ['happyhorse-1.0', 'happyhorse-1.1']],
];

function effectiveVideoAudio(node: CanvasNode, requestId: string, record: VideoCapabilityRecord): boolean {
  const flag = node.videoGenerateAudio;
  if (typeof flag !== 'boolean' || !record.audioModes.includes(flag)) return record.defaultAudio;
  if (node.videoGenerateAudioExplicit !== true) {
    const capabilityId = normalizeVideoModelId(requestId);
    const ignored = IGNORED_IMPLICIT_AUDIO.some(([value, models]) => value === flag && models.includes(capabilityId));
    if (ignored) return record.defaultAudio;
  }
  return flag;
}

export function videoDurationChoices(requestId: string, record: VideoCapabilityRecord, resolution: string): number[] {
  const range = record.durationRange;
  if (!range) return [...getVideoDurationsForResolution(requestId, resolution)];
  const choices: number[] = [];
  if (!(range.step > 0)) return [range.min];
  // Counted in steps, so the sum never drifts past the last choice.
  for (let index = 0; range.min + index * range.step <= range.max + 1e-9; index++) {
    choices.push(Number((range.min + index * range.step).toFixed(6)));
  }
  return choices;
}

export interface EffectiveOptionsInput {
  node: CanvasNode;
  model: ModelDefinition | undefined;
  route?: VideoRouteCapabilities;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  /** The type's default box when the node has no size of its own. */
  defaultSizes: DefaultNodeSizes;
}

export interface EffectiveOptions {
  requestId: string;
  imageResolution: string;
  imageQuality: string | undefined;
  imageQualityLabel: string | undefined;
  allowedRatios: readonly string[];
  ratio: string;
  boxRatio: string;
  videoRecord: VideoCapabilityRecord;
  videoMode: 'first-last-frame' | 'omni-reference';
  videoResolution: string;
  videoDuration: number;
  videoDurationChoices: number[];
  videoGenerateAudio: boolean;
  videoModeration: 'default' | 'skip';
  speechVoice: string | undefined;
  speechSpeed: number;
  instrumental: boolean;
  customLyrics: boolean;
  transformSource: boolean;
}

function pickRatio(stored: string | undefined, allowed: readonly string[], boxRatio: string): string {
  if (stored && stored !== 'auto' && allowed.includes(stored)) return stored;
  if (allowed.includes(boxRatio)) return boxRatio;
  if (allowed.includes('16:9')) return '16:9';
  return allowed[0] ?? '1:1';
}

export function computeEffectiveOptions({
  node,
  model,
  route,
  allNodes,
  edges,
  defaultSizes,
}: EffectiveOptionsInput): EffectiveOptions {
  const type = displayNodeType(node.type);
  const requestId = resolveRequestModelId(model);
  const image = getImageModelCapabilities(requestId);
  const imageResolution =
    node.resolution && image.resolutions.includes(node.resolution) ? node.resolution : image.defaultResolution;
  const quality =
    image.qualities?.find((entry) => entry.value === node.imageQuality) ??
    image.qualities?.find((entry) => entry.value === image.defaultQuality);
  const videoRecord = effectiveVideoRecord(requestId, route);
  const allowedRatios =
    type === 'image'
      ? image.ratios.filter((ratio) => ratio !== 'auto')
      : type === 'video'
        ? videoRecord.ratios
        : GENERIC_RATIOS;
  const boxRatio = nearestRatioLabel(nodeWidth(node, defaultSizes), nodeHeight(node, defaultSizes), '16:9');
  const videoResolution = resolveVideoResolution(requestId, node.videoResolution);
  const strategies = route?.moderationStrategies ?? [];
  const profile = getAudioModelProfile(requestId);
  return {
    requestId,
    imageResolution,
    imageQuality: quality?.value ?? image.defaultQuality,
    imageQualityLabel: quality?.label,
    allowedRatios,
    ratio: pickRatio(node.aspectRatio, allowedRatios, boxRatio),
    boxRatio,
    videoRecord,
    videoMode: node.videoGenerationMode === 'first-last-frame' ? 'first-last-frame' : 'omni-reference',
    videoResolution,
    videoDuration: resolveVideoDuration(requestId, node.videoDuration, videoResolution),
    videoDurationChoices: videoDurationChoices(requestId, videoRecord, videoResolution),
    videoGenerateAudio: effectiveVideoAudio(node, requestId, videoRecord),
    videoModeration:
      node.videoModerationStrategy && strategies.includes(node.videoModerationStrategy)
        ? node.videoModerationStrategy
        : 'default',
    speechVoice: node.audioCustomVoiceId?.trim() || node.audioVoiceId || profile.defaultVoiceId,
    speechSpeed: clampAudioSpeed(requestId, node.audioSpeed),
    instrumental: node.audioInstrumental ?? profile.defaultInstrumental,
    customLyrics: node.audioCustomMode ?? false,
    transformSource: isAudioTransformSource(node, allNodes, edges),
  };
}
