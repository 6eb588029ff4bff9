// Image generation and editing on the cloud service (one pinned route) or an own relay (the model
// and its fallbacks, an asynchronous task first, else the synchronous endpoint).
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest, REQUEST_ID_HEADER } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import {
  decorateImagePrompt,
  imageBodyFields,
  imageBodyJson,
  isValidImageSize,
  relayImageModelId,
} from './imageRequest';
import { imagesOf, queryRelayImageTask, readRelayImageTask } from './imageRelayTask';
import { readBillingRecord, readProviderCost } from './readers/billing';
import { findImageTaskId, findImageUrls } from './readers/image';
import type { ImageGenerationResult } from './readers/results';
import { field, nonBlank } from './readers/values';
import { readReferenceImageBlob, uploadReferenceImages } from './references';
import { withCapacityRetry } from './transport/capacity';
import {
  describeHttpError,
  isInsufficientPointsError,
  isNetworkTypeFailure,
  isTransientQueryFailure,
  mergeRouteFailures,
  normalizeRequestError,
  throwIfRequestMayHaveArrived,
  type RouteFailure,
} from './transport/errors';
import { joinApiPath, readJsonLoosely, relayFetch, relayHeaders, timeoutSignal } from './transport/relayFetch';

export interface ImageRequestOptions {
  aspectRatio?: string;
  quality?: string;
  /** For reading reference media. */
  projectId?: string;
  /** The media task's: `X-Zelk-Request-Id` on the cloud, `Idempotency-Key` on a relay. */
  operationId?: string;
  /** Own relays only: tried in order after the requested model. */
  fallbackModels?: readonly string[];
  onTaskSubmitted?: (taskId: string) => void;
  onProgress?: (percent: number) => void;
}

export const IMAGE_TEXTS = {
  generateLabel: '图像生成',
  editLabel: '图像编辑',
  cloudGenerateLabel: '云端图像生成',
  cloudEditLabel: '云端图像编辑',
  submitTaskLabel: '提交图像生成任务',
  missingModel: '失败：未选择有效模型。',
  missingPrompt: '失败：提示词不能为空。',
  missingReferences: '失败：没有上游参考图片。',
  invalidSize: '失败：图片尺寸格式无效。',
  noImages: '失败：接口没有返回图片数据。',
  missingTaskId: '提交图像生成任务失败：接口没有返回 task_id。',
  generateTaskSubmitted: '图像任务已提交，客户端将继续恢复原任务，不会重复生成或扣点。',
  editTaskSubmitted: '图像编辑任务已提交，客户端将继续恢复原任务，不会重复生成或扣点。',
} as const;

const stillRunningText = (taskId: string) =>
  `图像生成任务仍在后台运行，任务 ID：${taskId}。已保存原任务，避免重复提交。`;

/** A submit whose answer was lost: the relay may still make and bill it, so no other model is tried. */
class OutcomeUnknownError extends Error {
  constructor(readonly reason: unknown) {
    super('request outcome unknown');
  }
}

async function sendSubmit(url: string, init: RequestInit): Promise<Response> {
  try {
    return await relayFetch(url, init);
  } catch (error) {
    throw isNetworkTypeFailure(error) ? new OutcomeUnknownError(error) : error;
  }
}

function validate(label: string, model: string, prompt: string, size: string, references?: readonly string[]) {
  if (!model.trim()) throw new Error(`${label}${IMAGE_TEXTS.missingModel}`);
  if (!prompt.trim()) throw new Error(`${label}${IMAGE_TEXTS.missingPrompt}`);
  if (references && references.length === 0) throw new Error(`${label}${IMAGE_TEXTS.missingReferences}`);
  if (!isValidImageSize(size)) throw new Error(`${label}${IMAGE_TEXTS.invalidSize}`);
}

/** The requested model, then the fallbacks; blanks and repeats dropped. */
function chainModels(model: string, fallbacks: readonly string[] = []): string[] {
  const ids = [model, ...fallbacks].map((id) => id.trim()).filter(Boolean);
  return [...new Set(ids)];
}

function syncResult(answer: unknown, model: string, urls: string[]): ImageGenerationResult {
  const result: ImageGenerationResult = {
    urls,
    requestedModel: model,
    actualModel: nonBlank(field(answer, 'model')) ?? model,
    executionMode: 'sync',
  };
  const cost = readProviderCost(answer);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer);
  if (billing) result.billing = billing;
  return result;
}

interface CloudSubmit {
  path: string;
  cloudLabel: string;
  label: string;
  taskSubmittedText: string;
  body: string;
}

/** One pinned route, no fallbacks; a lost answer with an operation id becomes a resume. */
async function submitCloudImage(
  submit: CloudSubmit,
  model: string,
  options: ImageRequestOptions,
): Promise<ImageGenerationResult> {
  const { operationId } = options;
  try {
    const answer = await withCapacityRetry(
      () =>
        cloudRequest(
          submit.path,
          {
            method: 'POST',
            headers: {
              'Content-Type': 'application/json',
              ...(operationId ? { [REQUEST_ID_HEADER]: operationId } : {}),
            },
            body: submit.body,
            signal: timeoutSignal(DELAYS.cloudImageAttempt),
          },
          submit.cloudLabel,
        ),
      DELAYS.imageCapacityWindow,
    );
    const taskId = findImageTaskId(answer);
    if (taskId) {
      options.onTaskSubmitted?.(taskId);
      throw new MediaTaskStillProcessingError(submit.taskSubmittedText, taskId);
    }
    const urls = findImageUrls(answer);
    if (urls.length === 0) throw new Error(`${submit.label}${IMAGE_TEXTS.noImages}`);
    return syncResult(answer, model, urls);
  } catch (error) {
    if (error instanceof MediaTaskStillProcessingError || isInsufficientPointsError(error)) throw error;
    throwIfRequestMayHaveArrived(error, operationId, submit.label);
    throw mergeRouteFailures(submit.label, [{ model, error: normalizeRequestError(error, submit.label) }], {
      fixedCloudRoute: true,
    });
  }
}

/** The asynchronous submit; null when the relay has no task endpoint (404 or 405). */
export async function submitRelayImageTask(
  apiBase: string,
  apiKey: string,
  body: string,
  operationId?: string,
): Promise<{ taskId: string; answer: unknown } | null> {
  const response = await sendSubmit(`${joinApiPath(apiBase, '/v1/images/generations')}?async=true`, {
    method: 'POST',
    headers: relayHeaders(apiKey, { json: true, idempotencyKey: operationId }),
    body,
    signal: timeoutSignal(DELAYS.relayImageAsyncSubmit),
  });
  if (response.status === 404 || response.status === 405) {
    response.body?.cancel().catch(() => undefined);
    return null;
  }
  if (!response.ok) throw await describeHttpError(response, IMAGE_TEXTS.submitTaskLabel);
  const answer = await readJsonLoosely(response);
  const taskId = nonBlank(field(answer, 'task_id')) ?? nonBlank(field(field(answer, 'data'), 'task_id'));
  if (!taskId) throw new Error(IMAGE_TEXTS.missingTaskId);
  return { taskId, answer };
}

/** The plain endpoint, without an idempotency key (relays without task endpoints know none). */
export async function generateRelayImageSync(
  apiBase: string,
  apiKey: string,
  model: string,
  body: string,
): Promise<ImageGenerationResult> {
  const response = await sendSubmit(joinApiPath(apiBase, '/v1/images/generations'), {
    method: 'POST',
    headers: relayHeaders(apiKey, { json: true }),
    body,
    signal: timeoutSignal(DELAYS.relayImageSync),
  });
  if (!response.ok) throw await describeHttpError(response, IMAGE_TEXTS.generateLabel);
  const answer = await readJsonLoosely(response);
  const urls = findImageUrls(answer);
  if (urls.length === 0) throw new Error(`${IMAGE_TEXTS.generateLabel}${IMAGE_TEXTS.noImages}`);
  return syncResult(answer, model, urls);
}

/** Polls a new task; queries that fail on the way (lost answers, overloads) are skipped. */
async function pollNewRelayTask(
  apiBase: string,
  apiKey: string,
  model: string,
  submitted: { taskId: string; answer: unknown },
  onProgress?: (percent: number) => void,
): Promise<ImageGenerationResult> {
  const { taskId } = submitted;
  const deadline = now() + DELAYS.relayImageTaskDeadline;
  const context = { model, taskId, onProgress, submitBilling: readBillingRecord(submitted.answer) };
  while (now() < deadline) {
    await sleep(DELAYS.relayImageTaskInterval);
    let answer: unknown;
    try {
      answer = await queryRelayImageTask(apiBase, apiKey, taskId);
    } catch (error) {
      if (isTransientQueryFailure(error)) continue;
      throw error;
    }
    const result = readRelayImageTask(answer, context);
    if (result) return result;
  }
  throw new MediaTaskStillProcessingError(stillRunningText(taskId), taskId);
}

async function generateOnRelayModel(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  size: string,
  count: number,
  options: ImageRequestOptions,
): Promise<ImageGenerationResult> {
  const body = imageBodyJson({
    model: relayImageModelId(model),
    modelId: model,
    prompt: decorateImagePrompt(prompt, model, options.aspectRatio),
    size,
    count,
    aspectRatio: options.aspectRatio,
    quality: options.quality,
  });
  const submitted = await submitRelayImageTask(apiBase, apiKey, body, options.operationId);
  if (!submitted) return generateRelayImageSync(apiBase, apiKey, model, body);
  options.onTaskSubmitted?.(submitted.taskId);
  return pollNewRelayTask(apiBase, apiKey, model, submitted, options.onProgress);
}

/**
 * Tries each model of the chain. A still-running task or a lost submit ends the call (the relay
 * may be making it); insufficient points end it when `stopOnInsufficient`; anything else moves on.
 */
async function runRelayChain(
  label: string,
  models: readonly string[],
  attempt: (model: string) => Promise<ImageGenerationResult>,
  stopOnInsufficient: boolean,
): Promise<ImageGenerationResult> {
  const failures: RouteFailure[] = [];
  for (const model of models) {
    try {
      return await attempt(model);
    } catch (error) {
      if (error instanceof MediaTaskStillProcessingError) throw error;
      if (error instanceof OutcomeUnknownError) throw normalizeRequestError(error.reason, label);
      if (stopOnInsufficient && isInsufficientPointsError(error)) throw error;
      failures.push({ model, error: normalizeRequestError(error, label) });
    }
  }
  throw mergeRouteFailures(label, failures);
}

export async function generateImages(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  size: string,
  count = 1,
  options: ImageRequestOptions = {},
): Promise<ImageGenerationResult> {
  const label = IMAGE_TEXTS.generateLabel;
  try {
    validate(label, model, prompt, size);
    if (!apiBase) {
      const body = imageBodyJson({
        model,
        modelId: model,
        prompt,
        size,
        count,
        aspectRatio: options.aspectRatio,
        quality: options.quality,
      });
      return await submitCloudImage(
        {
          path: '/api/ai/images/generations',
          cloudLabel: IMAGE_TEXTS.cloudGenerateLabel,
          label,
          taskSubmittedText: IMAGE_TEXTS.generateTaskSubmitted,
          body,
        },
        model,
        options,
      );
    }
    return await runRelayChain(
      label,
      chainModels(model, options.fallbackModels),
      (candidate) => generateOnRelayModel(apiBase, apiKey, candidate, prompt, size, count, options),
      true,
    );
  } catch (error) {
    throw normalizeRequestError(error, label);
  }
}

export async function generateImageUrls(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  size: string,
  count = 1,
  options: ImageRequestOptions = {},
): Promise<string[]> {
  return (await generateImages(apiBase, apiKey, model, prompt, size, count, options)).urls;
}

/** One picture (the storyboard editor). */
export async function generateFirstImage(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  size: string,
): Promise<string> {
  return (await generateImages(apiBase, apiKey, model, prompt, size, 1)).urls[0];
}

async function editOnRelayModel(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  blobs: readonly Blob[],
  size: string,
  count: number,
  options: ImageRequestOptions,
): Promise<ImageGenerationResult> {
  const form = new FormData();
  const fields = imageBodyFields({
    model,
    modelId: model,
    prompt: decorateImagePrompt(prompt, model, options.aspectRatio),
    size,
    count,
    aspectRatio: options.aspectRatio,
    quality: options.quality,
  });
  for (const [name, value] of fields) form.append(name, String(value));
  blobs.forEach((blob, index) => form.append(index === 0 ? 'image' : 'image[]', blob, `reference-${index + 1}.png`));
  const response = await sendSubmit(joinApiPath(apiBase, '/v1/images/edits'), {
    method: 'POST',
    headers: relayHeaders(apiKey, { idempotencyKey: options.operationId }),
    body: form,
    signal: timeoutSignal(DELAYS.relayImageEdit),
  });
  if (!response.ok) throw await describeHttpError(response, IMAGE_TEXTS.editLabel);
  const answer = await readJsonLoosely(response);
  const urls = imagesOf(answer);
  if (urls.length === 0) throw new Error(`${IMAGE_TEXTS.editLabel}${IMAGE_TEXTS.noImages}`);
  return syncResult(answer, model, urls);
}

export async function editImages(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  references: readonly string[],
  size: string,
  count = 1,
  options: ImageRequestOptions = {},
): Promise<ImageGenerationResult> {
  const label = IMAGE_TEXTS.editLabel;
  try {
    validate(label, model, prompt, size, references);
    if (!apiBase) {
      let imageUrls: string[];
      try {
        imageUrls = await uploadReferenceImages(model, references, options.projectId);
      } catch (error) {
        throw normalizeRequestError(error, label);
      }
      const body = imageBodyJson(
        {
          model,
          modelId: model,
          prompt: decorateImagePrompt(prompt, model, options.aspectRatio),
          size,
          count,
          aspectRatio: options.aspectRatio,
          quality: options.quality,
        },
        { image_urls: imageUrls },
      );
      return await submitCloudImage(
        {
          path: '/api/ai/images/edits',
          cloudLabel: IMAGE_TEXTS.cloudEditLabel,
          label,
          taskSubmittedText: IMAGE_TEXTS.editTaskSubmitted,
          body,
        },
        model,
        options,
      );
    }
    const blobs = await Promise.all(
      references.map((reference) => readReferenceImageBlob(reference, options.projectId)),
    );
    return await runRelayChain(
      label,
      chainModels(model, options.fallbackModels),
      (candidate) => editOnRelayModel(apiBase, apiKey, candidate, prompt, blobs, size, count, options),
      false,
    );
  } catch (error) {
    throw normalizeRequestError(error, label);
  }
}
