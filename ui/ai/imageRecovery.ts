// Resuming an image job that outlived its request: by operation id on the cloud service, by task
// id on an own relay. A query that fails in passing (lost answer, overload) leaves the job running,
// so a blip never fails a paid job and the next Generate never pays again.
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import { imagesOf, queryRelayImageTask, readRelayImageTask } from './imageRelayTask';
import { readBillingRecord, readProviderCost } from './readers/billing';
import type { ImageGenerationResult } from './readers/results';
import { field, nonBlank } from './readers/values';
import { isTransientQueryFailure } from './transport/errors';
import { timeoutSignal } from './transport/relayFetch';

export const RECOVERY_TEXTS = {
  cloudQueryLabel: '恢复云端图像请求',
  missingOperationId: '恢复图像请求失败：缺少操作 ID。',
  missingTaskId: '恢复图像任务失败：缺少任务 ID。',
  emptySuccess: '图像生成失败：原请求已完成，但没有返回图片数据。',
} as const;

/** Failure texts of a cloud request by its `errorCode`; codes of `image_task_query_…` share one. */
export const IMAGE_RECOVERY_ERROR_TEXTS: Readonly<Record<string, string>> = {
  image_task_not_started_timeout: '图像生成失败：上游超过 3 分钟仍未启动，本次未扣点，请重新生成。',
  image_task_success_without_media: '图像生成失败：上游已标记成功，但没有返回可用图片。本次未扣点，请重新生成。',
  image_task_processing_timeout: '图像生成失败：上游超过 30 分钟仍未完成，本次未扣点，请重新生成。',
};
const QUERY_CODE_PREFIX = 'image_task_query_';
const QUERY_FAILED_TEXT = '图像生成失败：所选中转无法继续查询该任务。本次未扣点，请检查线路后重新生成。';

export function imageRecoveryErrorText(errorCode: string, status: string): string {
  if (!errorCode) return `图像生成失败：请求状态为 ${status || 'unknown'}。`;
  if (Object.hasOwn(IMAGE_RECOVERY_ERROR_TEXTS, errorCode)) return IMAGE_RECOVERY_ERROR_TEXTS[errorCode];
  if (errorCode.startsWith(QUERY_CODE_PREFIX)) return QUERY_FAILED_TEXT;
  return `图像生成失败：${errorCode}。`;
}

const RUNNING_STATUSES = new Set(['processing', 'pending', 'submitted']);

const cloudStillRunning = (operationId: string) =>
  new MediaTaskStillProcessingError(`图像请求仍在服务器执行，已保存操作 ID：${operationId}。`);
const relayStillRunning = (taskId: string) =>
  new MediaTaskStillProcessingError(`图像仍在后台生成，已保存任务 ID：${taskId}。`, taskId);

const deadlineAfter = (waitMs: number) => now() + Math.max(waitMs, DELAYS.recoveryMinimumWait);

export async function recoverImageRequest(
  requestModel: string,
  operationId: string,
  waitMs: number = DELAYS.recoveryDefaultWait,
): Promise<ImageGenerationResult> {
  const id = operationId.trim();
  if (!id) throw new Error(RECOVERY_TEXTS.missingOperationId);
  const deadline = deadlineAfter(waitMs);
  for (;;) {
    let answer: unknown;
    try {
      answer = await cloudRequest(
        `/api/ai/images/requests/${encodeURIComponent(id)}`,
        { signal: timeoutSignal(DELAYS.recoveryQuery) },
        RECOVERY_TEXTS.cloudQueryLabel,
      );
    } catch (error) {
      if (isTransientQueryFailure(error)) throw cloudStillRunning(id);
      throw error;
    }
    const status = (nonBlank(field(answer, 'status')) ?? '').toLowerCase();
    if (status === 'succeeded') return recoveredResult(answer, requestModel);
    if (!RUNNING_STATUSES.has(status)) {
      throw new Error(imageRecoveryErrorText(nonBlank(field(answer, 'errorCode')) ?? '', status));
    }
    if (now() >= deadline) throw cloudStillRunning(id);
    await sleep(DELAYS.recoveryInterval);
  }
}

function recoveredResult(answer: unknown, requestModel: string): ImageGenerationResult {
  const data = field(answer, 'data');
  const urls = imagesOf(data);
  if (urls.length === 0) throw new Error(RECOVERY_TEXTS.emptySuccess);
  const result: ImageGenerationResult = {
    urls,
    requestedModel: requestModel,
    actualModel: nonBlank(field(data, 'model')) ?? requestModel,
    executionMode: 'async',
  };
  const cost = readProviderCost(data);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer) ?? readBillingRecord(data);
  if (billing) result.billing = billing;
  return result;
}

export async function resumeRelayImageTask(
  apiBase: string,
  apiKey: string,
  requestModel: string,
  taskId: string,
  waitMs: number = DELAYS.relayImageTaskDeadline,
  onProgress?: (percent: number) => void,
): Promise<ImageGenerationResult> {
  const id = taskId.trim();
  if (!id) throw new Error(RECOVERY_TEXTS.missingTaskId);
  const deadline = deadlineAfter(waitMs);
  const context = { model: requestModel, taskId: id, onProgress };
  for (;;) {
    let answer: unknown;
    try {
      answer = await queryRelayImageTask(apiBase, apiKey, id);
    } catch (error) {
      if (isTransientQueryFailure(error)) throw relayStillRunning(id);
      throw error;
    }
    const result = readRelayImageTask(answer, context);
    if (result) return result;
    if (now() >= deadline) throw relayStillRunning(id);
    await sleep(DELAYS.relayImageTaskInterval);
  }
}
