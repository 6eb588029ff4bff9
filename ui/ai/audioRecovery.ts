// A cloud speech or music request whose answer was lost is looked up by its operation id. A query
// that fails in passing (lost answer, overload) leaves the job running, never failed.
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import { isSunoModel, resumeMusicTask } from './music';
import { readBillingRecord, readProviderCost } from './readers/billing';
import { attachMusicTracks, findFirstAudioUrl, findMusicTaskId, findSpeechAudioUrl } from './readers/audio';
import type { MediaGenerationResult } from './readers/results';
import { field, nonBlank } from './readers/values';
import { isTransientQueryFailure } from './transport/errors';
import { timeoutSignal } from './transport/relayFetch';

export const AUDIO_RECOVERY_TEXTS = {
  queryLabel: '恢复云端媒体请求',
  missingOperationId: '恢复音频请求失败：缺少操作 ID。',
  emptySuccess: '音频生成失败：原请求已完成，但没有返回音频数据或可恢复任务 ID。',
} as const;

const RUNNING_STATUSES = new Set(['processing', 'pending', 'submitted']);

const stillRunning = (operationId: string) =>
  new MediaTaskStillProcessingError(`音频请求仍在服务器执行，已保存操作 ID：${operationId}。`);

export async function recoverAudioRequest(
  model: string,
  operationId: string,
  waitMs: number = DELAYS.recoveryDefaultWait,
): Promise<MediaGenerationResult> {
  const id = operationId.trim();
  if (!id) throw new Error(AUDIO_RECOVERY_TEXTS.missingOperationId);
  const deadline = now() + Math.max(waitMs, DELAYS.recoveryMinimumWait);
  for (;;) {
    let answer: unknown;
    try {
      answer = await cloudRequest(
        `/api/ai/requests/${encodeURIComponent(id)}`,
        { signal: timeoutSignal(DELAYS.recoveryQuery) },
        AUDIO_RECOVERY_TEXTS.queryLabel,
      );
    } catch (error) {
      if (isTransientQueryFailure(error)) throw stillRunning(id);
      throw error;
    }
    const status = (nonBlank(field(answer, 'status')) ?? '').toLowerCase();
    if (status === 'succeeded') return recoveredAudio(answer, model);
    if (!RUNNING_STATUSES.has(status)) {
      const reason = nonBlank(field(answer, 'errorCode')) ?? `请求状态为 ${status || 'unknown'}`;
      throw new Error(`音频生成失败：${reason}。`);
    }
    if (now() >= deadline) throw stillRunning(id);
    await sleep(DELAYS.recoveryInterval);
  }
}

async function recoveredAudio(answer: unknown, model: string): Promise<MediaGenerationResult> {
  const data = field(answer, 'data');
  const url = findFirstAudioUrl(data) || findSpeechAudioUrl(data);
  if (!url) {
    const taskId = isSunoModel(model) ? findMusicTaskId(data) : '';
    if (taskId) return resumeMusicTask('', '', model, taskId);
    throw new Error(AUDIO_RECOVERY_TEXTS.emptySuccess);
  }
  const reported = field(data, 'model');
  const result: MediaGenerationResult = {
    url,
    requestedModel: model,
    actualModel: typeof reported === 'string' ? reported : model,
  };
  const cost = readProviderCost(data);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer) ?? readBillingRecord(data);
  if (billing) result.billing = billing;
  return attachMusicTracks(result, data);
}
