// Image tasks on an own relay: one query, and the reading of its answer.
import { DELAYS } from '../foundation/clock';
import { readBillingRecord, readProviderCost } from './readers/billing';
import { findImageUrls } from './readers/image';
import { readProgressPercent } from './readers/responseObjects';
import type { BillingRecord, ImageGenerationResult } from './readers/results';
import { field, nonBlank } from './readers/values';
import { describeHttpError } from './transport/errors';
import { joinApiPath, readJsonLoosely, relayFetch, relayHeaders, timeoutSignal } from './transport/relayFetch';

export const RELAY_TASK_TEXTS = {
  queryLabel: '查询图像生成任务',
  failedPrefix: '图像生成失败：',
  failedDefault: '中转任务执行失败。',
  emptySuccess: '图像生成失败：任务成功但没有返回图片数据。',
} as const;

/** The images of an image answer, or of a bare list of image entries. */
export function imagesOf(answer: unknown): string[] {
  return findImageUrls(Array.isArray(answer) ? { data: answer } : answer);
}

/** One query; a failure status throws its relay text, an unreadable answer reads as still running. */
export async function queryRelayImageTask(apiBase: string, apiKey: string, taskId: string): Promise<unknown> {
  const response = await relayFetch(joinApiPath(apiBase, `/v1/images/tasks/${encodeURIComponent(taskId)}`), {
    headers: relayHeaders(apiKey),
    signal: timeoutSignal(DELAYS.relayImageTaskQuery),
  });
  if (!response.ok) throw await describeHttpError(response, RELAY_TASK_TEXTS.queryLabel);
  return readJsonLoosely(response);
}

export interface RelayTaskContext {
  model: string;
  taskId: string;
  onProgress?: (percent: number) => void;
  /** Billing of the submit answer, used when neither the task nor its images carry one. */
  submitBilling?: BillingRecord;
}

/** The result of a finished task, null while it runs; a failed or empty task throws its text. */
export function readRelayImageTask(answer: unknown, context: RelayTaskContext): ImageGenerationResult | null {
  const progress = readProgressPercent(answer);
  if (progress !== undefined) context.onProgress?.(progress);
  const task = field(answer, 'data');
  const status = String(nonBlank(field(task, 'status')) ?? '').toUpperCase();
  if (status === 'FAILURE') {
    throw new Error(
      `${RELAY_TASK_TEXTS.failedPrefix}${nonBlank(field(task, 'fail_reason')) ?? RELAY_TASK_TEXTS.failedDefault}`,
    );
  }
  if (status !== 'SUCCESS') return null;
  const images = field(task, 'data');
  const urls = imagesOf(images);
  if (urls.length === 0) throw new Error(RELAY_TASK_TEXTS.emptySuccess);
  const result: ImageGenerationResult = {
    urls,
    requestedModel: context.model,
    actualModel: nonBlank(field(images, 'model')) ?? context.model,
    executionMode: 'async',
    taskId: context.taskId,
  };
  const cost = readProviderCost(answer) ?? readProviderCost(images);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer) ?? readBillingRecord(images) ?? context.submitBilling;
  if (billing) result.billing = billing;
  return result;
}
