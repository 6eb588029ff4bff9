// Video generation: one upstream task on the cloud service or an own relay (three protocols),
// submitted once and polled to its end; the media task knows the task id before polling starts.
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import { findTaskId, findVideoUrl, readTaskStatus } from './readers/responseObjects';
import type { MediaGenerationResult } from './readers/results';
import { uploadCloudReferences, type ReferenceMedia } from './references';
import { verifyVideoRouteCapabilities } from './routes';
import { withCapacityRetry } from './transport/capacity';
import { normalizeRequestError, throwIfRequestMayHaveArrived } from './transport/errors';
import { joinApiPath, relayHeaders, timeoutSignal } from './transport/relayFetch';
import { cloudJsonHeaders, relayJsonRequest } from './transport/requests';
import { checkVideoReferenceLimits, inlineRelayReferences, passRemoteReferences } from './videoReferences';
import {
  interruptionsText,
  isRetryableVideoPollError,
  queryVideoTask,
  readVideoTask,
  VIDEO_PROTOCOL_PATHS,
  videoRequestModel,
  videoResult,
  type DirectVideoApi,
} from './videoTask';
import type { RelayProtocolId } from './catalog';

export type ModerationStrategy = 'default' | 'skip';

export interface VideoGenerationOptions {
  referenceMedia?: readonly ReferenceMedia[];
  /** Used when `referenceMedia` is empty: each becomes an image reference. */
  referenceImages?: readonly string[];
  directApi?: DirectVideoApi;
  aspectRatio?: string;
  size?: string;
  resolution?: string;
  duration?: number;
  generateAudio?: boolean;
  moderationStrategy?: ModerationStrategy;
  operationId?: string;
  onTaskSubmitted?: (taskId: string) => void;
  onProgress?: (percent: number) => void;
}

export interface VideoRequestBodyInput {
  useCloudRoute: boolean;
  directProtocol?: RelayProtocolId;
  requestModel: string;
  prompt: string;
  aspectRatio?: string;
  size?: string;
  resolution?: string;
  duration?: number;
  generateAudio?: boolean;
  moderationStrategy?: string;
  preparedReferences?: readonly ReferenceMedia[];
}

export const VIDEO_TEXTS = {
  label: '视频生成',
  submitLabel: '提交视频生成任务',
  missingModel: '视频生成失败：未选择有效模型。',
  missingPrompt: '视频生成失败：提示词不能为空。',
  ziziReferences: '当前 ZiZi /v8 文档没有公开多参素材字段，请先断开图片、视频或音频引用后使用文生视频。',
  missingTaskId: '视频生成失败：接口没有返回任务 ID。',
} as const;

const SKIP_MODERATION = { Moderation: { Strategy: 'Skip' } };

const given = (value: string | undefined) => (value?.trim() ? value : undefined);
const finite = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const audioFlag = (flag: boolean | undefined) => (typeof flag === 'boolean' ? { generate_audio: flag } : {});

function defaultVideoSize(ratio: string | undefined): string {
  if (ratio === '9:16') return '720x1280';
  if (ratio === '1:1') return '1024x1024';
  return '1280x720';
}

const urlsOf = (references: readonly ReferenceMedia[], type: ReferenceMedia['type']) =>
  references.filter((reference) => reference.type === type).map((reference) => reference.url);

function weTokenItem(reference: ReferenceMedia) {
  const { url } = reference;
  if (reference.type === 'video') return { type: 'video_url', video_url: { url }, role: 'reference_video' };
  if (reference.type === 'audio') return { type: 'audio_url', audio_url: { url }, role: 'reference_audio' };
  const role = reference.role === 'first_frame' || reference.role === 'last_frame' ? reference.role : 'reference_image';
  return { type: 'image_url', image_url: { url }, role };
}

function weTokenResolution(resolution: string | undefined): string {
  if (!given(resolution)) return '720p';
  return resolution!.toUpperCase() === '4K' ? '4K' : resolution!.toLowerCase();
}

export function buildVideoRequestBody(input: VideoRequestBodyInput): Record<string, unknown> {
  const references = input.preparedReferences ?? [];
  const { requestModel: model, prompt } = input;
  const skip = input.moderationStrategy === 'skip' ? SKIP_MODERATION : {};
  const protocol = input.useCloudRoute ? 'cloud' : (input.directProtocol ?? 'openai-v1');
  if (protocol === 'zizi-v8') {
    return {
      model,
      prompt,
      resolution: given(input.resolution)?.toUpperCase() ?? '720P',
      duration: finite(input.duration) ?? 5,
      aspect_ratio: given(input.aspectRatio) ?? '16:9',
      ...audioFlag(input.generateAudio),
    };
  }
  if (protocol === 'wetoken-seedance-v3') {
    return {
      model,
      content: [...(prompt.trim() ? [{ type: 'text', text: prompt }] : []), ...references.map(weTokenItem)],
      duration: finite(input.duration) ?? 5,
      ratio: given(input.aspectRatio) ?? 'adaptive',
      resolution: weTokenResolution(input.resolution),
      watermark: false,
      generate_audio: input.generateAudio ?? true,
      ...skip,
    };
  }
  const body: Record<string, unknown> = {
    model,
    prompt,
    size: given(input.size) ?? defaultVideoSize(input.aspectRatio),
    duration: finite(input.duration) ?? 6,
    aspect_ratio: given(input.aspectRatio) ?? '16:9',
  };
  if (given(input.resolution)) body.resolution = input.resolution;
  if (protocol === 'cloud') {
    if (references.length > 0) body.media_inputs = references;
  } else {
    for (const [key, type] of [
      ['images', 'image'],
      ['videos', 'video'],
      ['audios', 'audio'],
    ] as const) {
      const urls = urlsOf(references, type);
      if (urls.length > 0) body[key] = urls;
    }
  }
  return { ...body, ...audioFlag(input.generateAudio), ...skip };
}

function referencesOf(options: VideoGenerationOptions): ReferenceMedia[] {
  if (options.referenceMedia?.length) return [...options.referenceMedia];
  return (options.referenceImages ?? []).map((url, index) => ({
    type: 'image',
    url,
    role: 'reference',
    name: `reference-${index + 1}`,
  }));
}

async function prepareReferences(
  apiBase: string,
  protocol: RelayProtocolId,
  model: string,
  requestModel: string,
  references: ReferenceMedia[],
): Promise<ReferenceMedia[]> {
  if (!apiBase) return uploadCloudReferences(requestModel, references);
  if (protocol === 'wetoken-seedance-v3') return inlineRelayReferences(model, references);
  if (protocol === 'zizi-v8' && references.length > 0) throw new Error(VIDEO_TEXTS.ziziReferences);
  return passRemoteReferences(references);
}

async function submitVideo(
  apiBase: string,
  apiKey: string,
  protocol: RelayProtocolId,
  body: string,
  operationId?: string,
) {
  if (apiBase) {
    return relayJsonRequest(
      joinApiPath(apiBase, VIDEO_PROTOCOL_PATHS[protocol].submit),
      {
        method: 'POST',
        headers: relayHeaders(apiKey, { json: true, idempotencyKey: operationId }),
        body,
        signal: timeoutSignal(DELAYS.videoSubmitAttempt),
      },
      VIDEO_TEXTS.submitLabel,
    );
  }
  try {
    return await withCapacityRetry(
      () =>
        cloudRequest(
          '/api/ai/videos/generations',
          {
            method: 'POST',
            headers: cloudJsonHeaders(operationId),
            body,
            signal: timeoutSignal(DELAYS.videoSubmitAttempt),
          },
          VIDEO_TEXTS.submitLabel,
        ),
      DELAYS.videoCapacityWindow,
    );
  } catch (error) {
    // Only the submit may have reached the service unseen; the checks and uploads before it are plain failures.
    throwIfRequestMayHaveArrived(error, operationId, VIDEO_TEXTS.label);
    throw error;
  }
}

export async function generateVideo(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  options: VideoGenerationOptions = {},
): Promise<MediaGenerationResult> {
  try {
    if (!model.trim()) throw new Error(VIDEO_TEXTS.missingModel);
    const protocol: RelayProtocolId = (apiBase && options.directApi?.protocol) || 'openai-v1';
    const references = referencesOf(options);
    const referencesCarryPrompt = apiBase !== '' && protocol === 'wetoken-seedance-v3' && references.length > 0;
    if (!prompt.trim() && !referencesCarryPrompt) throw new Error(VIDEO_TEXTS.missingPrompt);
    const promptLimit = checkVideoReferenceLimits(model, references);
    if (promptLimit > 0 && prompt.length > promptLimit) {
      throw new Error(`当前模型的提示词最多为 ${promptLimit} 个字符。`);
    }
    if (!apiBase) {
      await verifyVideoRouteCapabilities(model, references, options.generateAudio, options.moderationStrategy);
    }
    const requestModel = videoRequestModel(apiBase, model, options.directApi);
    const prepared = await prepareReferences(apiBase, protocol, model, requestModel, references);
    const body = buildVideoRequestBody({
      useCloudRoute: !apiBase,
      directProtocol: protocol,
      requestModel,
      prompt,
      aspectRatio: options.aspectRatio,
      size: options.size,
      resolution: options.resolution,
      duration: options.duration,
      generateAudio: options.generateAudio,
      moderationStrategy: options.moderationStrategy,
      preparedReferences: prepared,
    });

    const submitted = await submitVideo(apiBase, apiKey, protocol, JSON.stringify(body), options.operationId);
    const taskId = findTaskId(submitted);
    if (!taskId) throw new Error(VIDEO_TEXTS.missingTaskId);
    options.onTaskSubmitted?.(taskId);
    const context = { requestModel, taskId, submitAnswer: submitted, onProgress: options.onProgress };
    const immediateUrl = findVideoUrl(submitted);
    if (immediateUrl) return videoResult(submitted, immediateUrl, readTaskStatus(submitted) || 'completed', context);

    const deadline = now() + DELAYS.videoTaskDeadline;
    let interruptions = 0;
    while (now() < deadline) {
      await sleep(DELAYS.videoTaskInterval);
      let answer: unknown;
      try {
        answer = await queryVideoTask(apiBase, apiKey, protocol, taskId);
      } catch (error) {
        if (!isRetryableVideoPollError(error)) throw error;
        interruptions++;
        continue;
      }
      const result = readVideoTask(answer, context);
      if (result) return result;
    }
    throw new MediaTaskStillProcessingError(
      `视频仍在后台生成，已保存任务 ID：${taskId}。关闭或重开项目后会继续查询。${interruptionsText(
        interruptions,
        '已持续查询原任务，未重复提交。',
      )}`,
      taskId,
    );
  } catch (error) {
    throw normalizeRequestError(error, VIDEO_TEXTS.label);
  }
}
