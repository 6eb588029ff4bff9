// Video tasks after their submit: one query on the cloud or a relay protocol, reading its answer,
// resuming by task id, finding a lost submit by its operation id, and the relay probe.
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import { readBillingRecord, readProviderCost } from './readers/billing';
import {
  findFailureReason,
  findReportedModel,
  findReportedResolution,
  findTaskId,
  findVideoUrl,
  readProgressPercent,
  readTaskStatus,
} from './readers/responseObjects';
import type { BillingRecord, MediaGenerationResult } from './readers/results';
import {
  describeHttpError,
  isAbortError,
  isFetchTypeError,
  isTimeoutError,
  normalizeRequestError,
} from './transport/errors';
import { joinApiPath, relayFetch, relayHeaders, timeoutSignal } from './transport/relayFetch';
import { relayJsonRequest } from './transport/requests';
import type { RelayProtocolId } from './catalog';

export interface DirectVideoApi {
  protocol: RelayProtocolId;
  /** The relay's model id; blank means the request model. */
  model?: string;
}

export const VIDEO_PROTOCOL_PATHS: Readonly<Record<RelayProtocolId, { submit: string; query: string }>> = {
  'openai-v1': { submit: '/v1/videos/generations', query: '/v1/videos/' },
  'zizi-v8': { submit: '/v8/videos/generations', query: '/v8/videos/generations/' },
  'wetoken-seedance-v3': { submit: '/api/v3/contents/generations/tasks', query: '/api/v3/contents/generations/tasks/' },
};

export const VIDEO_TASK_TEXTS = {
  cloudQueryLabel: '查询云端视频任务',
  relayQueryLabel: '查询视频任务',
  resumeLabel: '恢复视频任务',
  lookupLabel: '查找已提交的视频任务',
  probeLabel: '测试视频中转',
  missingTaskId: '恢复视频任务失败：缺少任务 ID。',
  missingOperationId: '恢复视频任务失败：缺少操作 ID。',
  lookupWithoutTaskId: '恢复视频任务失败：服务端没有返回任务 ID。',
} as const;

const SUCCESS_STATUSES = new Set(['completed', 'done', 'succeeded', 'success']);
const FAILURE_STATUSES = new Set(['failure', 'failed', 'error', 'expired', 'canceled', 'cancelled']);
const RETRYABLE_QUERY_STATUS = /(查询云端视频任务|查询视频任务)失败：(408|425|429|5\d\d)(?!\d)/;

/** A query that may answer when asked again: a time-out, an abort, a lost answer, or 408/425/429/5xx. */
export function isRetryableVideoPollError(error: unknown): boolean {
  if (isTimeoutError(error) || isAbortError(error) || isFetchTypeError(error)) return true;
  return error instanceof Error && RETRYABLE_QUERY_STATUS.test(error.message);
}

export async function queryVideoTask(apiBase: string, apiKey: string, protocol: RelayProtocolId, taskId: string) {
  const signal = timeoutSignal(DELAYS.videoTaskQuery);
  if (!apiBase) {
    return cloudRequest(`/api/ai/videos/${encodeURIComponent(taskId)}`, { signal }, VIDEO_TASK_TEXTS.cloudQueryLabel);
  }
  const url = joinApiPath(apiBase, VIDEO_PROTOCOL_PATHS[protocol].query + encodeURIComponent(taskId));
  return relayJsonRequest(url, { headers: relayHeaders(apiKey), signal }, VIDEO_TASK_TEXTS.relayQueryLabel);
}

export interface VideoTaskContext {
  requestModel: string;
  taskId: string;
  /** The submit answer, whose cost and billing stand in when a later answer has none. */
  submitAnswer?: unknown;
  onProgress?: (percent: number) => void;
}

export function videoResult(answer: unknown, url: string, status: string, context: VideoTaskContext) {
  const result: MediaGenerationResult = { url, taskId: context.taskId, status, requestedModel: context.requestModel };
  const actualModel = findReportedModel(answer);
  if (actualModel) result.actualModel = actualModel;
  const resolution = findReportedResolution(answer);
  if (resolution) result.reportedResolution = resolution;
  const cost = readProviderCost(answer) ?? readProviderCost(context.submitAnswer);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer) ?? readBillingRecord(context.submitAnswer);
  if (billing) result.billing = billing;
  return result;
}

/** The finished result, null while the task runs; a failed task throws its reason and id. */
export function readVideoTask(answer: unknown, context: VideoTaskContext): MediaGenerationResult | null {
  const progress = readProgressPercent(answer);
  if (progress !== undefined) context.onProgress?.(progress);
  const status = readTaskStatus(answer);
  if (FAILURE_STATUSES.has(status)) {
    const reason = findFailureReason(answer);
    const detail = reason ? `：${reason}` : `：任务状态为 ${status}`;
    throw new Error(`视频生成失败${detail}（任务 ID：${context.taskId}）`);
  }
  const url = findVideoUrl(answer);
  return SUCCESS_STATUSES.has(status) && url ? videoResult(answer, url, status, context) : null;
}

export const interruptionsText = (count: number, tail: string) =>
  count > 0 ? `期间网络连接中断 ${count} 次，${tail}` : '';

export interface ResumeVideoOptions {
  directApi?: DirectVideoApi;
  onProgress?: (percent: number) => void;
  totalTimeoutMs?: number;
}

/** The relay's model id on an own relay when one is set, else the request model. */
export function videoRequestModel(apiBase: string, model: string, directApi?: DirectVideoApi): string {
  return (apiBase && directApi?.model?.trim()) || model;
}

export async function resumeVideoTask(
  apiBase: string,
  apiKey: string,
  requestModel: string,
  taskId: string,
  options: ResumeVideoOptions = {},
): Promise<MediaGenerationResult> {
  const id = taskId.trim();
  if (!id) throw new Error(VIDEO_TASK_TEXTS.missingTaskId);
  const protocol = options.directApi?.protocol ?? 'openai-v1';
  const context = {
    requestModel: videoRequestModel(apiBase, requestModel, options.directApi),
    taskId: id,
    onProgress: options.onProgress,
  };
  const deadline = now() + Math.max(options.totalTimeoutMs ?? DELAYS.videoTaskDeadline, DELAYS.videoTaskInterval);
  let interruptions = 0;
  for (;;) {
    let answer: unknown;
    let answered = false;
    try {
      answer = await queryVideoTask(apiBase, apiKey, protocol, id);
      answered = true;
    } catch (error) {
      if (!isRetryableVideoPollError(error)) throw normalizeRequestError(error, VIDEO_TASK_TEXTS.resumeLabel);
      interruptions++;
    }
    if (answered) {
      const result = readVideoTask(answer, context);
      if (result) return result;
    }
    if (now() >= deadline) {
      throw new MediaTaskStillProcessingError(
        `视频仍在后台生成，已保存任务 ID：${id}。${interruptionsText(interruptions, '已继续查询原任务。')}`,
        id,
      );
    }
    await sleep(DELAYS.videoTaskInterval);
  }
}

export interface FoundVideoTask {
  taskId: string;
  status: string;
  requestedModel?: string;
  actualModel?: string;
  billing?: BillingRecord;
}

/** The task a cloud submit created, found by the operation id it carried. */
export async function findVideoTaskByOperationId(operationId: string): Promise<FoundVideoTask> {
  const id = operationId.trim();
  if (!id) throw new Error(VIDEO_TASK_TEXTS.missingOperationId);
  let answer: unknown;
  try {
    answer = await cloudRequest(
      `/api/ai/videos/requests/${encodeURIComponent(id)}`,
      { signal: timeoutSignal(DELAYS.videoTaskLookup) },
      VIDEO_TASK_TEXTS.lookupLabel,
    );
  } catch (error) {
    throw normalizeRequestError(error, VIDEO_TASK_TEXTS.lookupLabel);
  }
  const taskId = findTaskId(answer);
  if (!taskId) throw new Error(VIDEO_TASK_TEXTS.lookupWithoutTaskId);
  const found: FoundVideoTask = { taskId, status: readTaskStatus(answer) };
  const model = findReportedModel(answer);
  if (model) [found.requestedModel, found.actualModel] = [model, model];
  const billing = readBillingRecord(answer);
  if (billing) found.billing = billing;
  return found;
}

const PROBE_TASK_ID = '__zelk_connection_test__';

/** Asks for a task that cannot exist: only a refused key or a failing server fails the probe. */
export async function testVideoRelay(apiBase: string, apiKey: string, protocol: RelayProtocolId): Promise<void> {
  const response = await relayFetch(joinApiPath(apiBase, VIDEO_PROTOCOL_PATHS[protocol].query + PROBE_TASK_ID), {
    headers: relayHeaders(apiKey),
    signal: timeoutSignal(DELAYS.videoRelayAuthProbe),
  });
  if (response.status === 401 || response.status === 403 || response.status >= 500) {
    throw await describeHttpError(response, VIDEO_TASK_TEXTS.probeLabel);
  }
  response.body?.cancel().catch(() => undefined);
}
