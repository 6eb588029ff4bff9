// Music tasks (submit, then fetch until there is audio) on the cloud service or a music relay,
// and their resumption by task id after a reload.
import { DELAYS, now, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { MediaTaskStillProcessingError } from './mediaTask';
import { readBillingRecord, readProviderCost } from './readers/billing';
import { attachMusicTracks, findFirstAudioUrl, findMusicTaskId, readMusicStatus } from './readers/audio';
import { readProgressPercent } from './readers/responseObjects';
import type { MediaGenerationResult } from './readers/results';
import { normalizeRequestError, throwIfRequestMayHaveArrived } from './transport/errors';
import { relayHeaders, timeoutSignal } from './transport/relayFetch';
import { cloudJsonHeaders, relayJsonRequest } from './transport/requests';

export type MusicAction = 'generate' | 'extend' | 'stems' | 'cover' | (string & {});

export interface MusicOptions {
  action?: MusicAction;
  version?: string;
  tags?: string;
  instrumental?: boolean;
  customMode?: boolean;
  sourceTaskId?: string;
  audioIndex?: number;
  title?: string;
  negativeTags?: string;
  vocalGender?: string;
  continueAt?: number;
  stemType?: string;
  operationId?: string;
  onTaskSubmitted?: (taskId: string) => void;
  onProgress?: (percent: number) => void;
}

export const MUSIC_TEXTS = {
  label: '音乐生成',
  submitLabel: '提交音乐生成任务',
  queryLabel: '查询音乐生成任务',
  missingModel: '音乐生成失败：未选择有效模型。',
  missingPrompt: '音乐生成失败：提示词不能为空。',
  missingSourceTask: '音乐处理失败：当前音频缺少可追溯的 Suno 源任务 ID。',
  missingTaskId: '音乐生成失败：接口没有返回任务 ID。',
  failedStatus: '音乐生成失败：任务状态为 ',
  missingResumeTaskId: '恢复音乐任务失败：缺少任务 ID。',
} as const;

export const MUSIC_DEFAULTS = {
  version: 'chirp-fenix',
  tags: 'pop, electronic',
  title: 'ZelkAI Studio',
  continueAt: 30,
  stemType: 'lead_vocal',
} as const;

const MUSIC_FAILURE_STATUSES = new Set(['failed', 'failure', 'error', 'expired', 'canceled', 'cancelled']);
const MUSIC_SUCCESS_STATUSES = new Set(['completed', 'done', 'succeeded', 'success']);

export function isSunoModel(id: string): boolean {
  const folded = (id ?? '').trim().toLowerCase();
  return folded === 'suno_music' || folded.startsWith('suno-');
}

const trimmedOrAbsent = (value: string | undefined) => value?.trim() || undefined;

export function buildMusicRequestBody(model: string, prompt: string, options: MusicOptions = {}) {
  const action = options.action ?? 'generate';
  const version = options.version || MUSIC_DEFAULTS.version;
  const negativeTags = trimmedOrAbsent(options.negativeTags);
  if (action === 'generate') {
    const tags = options.tags || MUSIC_DEFAULTS.tags;
    const instrumental = options.instrumental ?? true;
    const customMode = options.customMode === true;
    return {
      model,
      prompt,
      mv: version,
      title: options.title || MUSIC_DEFAULTS.title,
      tags,
      style: tags,
      ...(negativeTags ? { negative_tags: negativeTags } : {}),
      make_instrumental: instrumental,
      instrumental,
      customMode,
      custom_mode: customMode,
    };
  }
  const sourceTaskId = options.sourceTaskId?.trim() ?? '';
  const index = Number.isFinite(options.audioIndex) ? Math.round(options.audioIndex!) : 1;
  const custom = options.customMode ?? false;
  const text = prompt.trim();
  const asDescription = action === 'extend' && !custom;
  const title = trimmedOrAbsent(options.title);
  const tags = trimmedOrAbsent(options.tags);
  const vocalGender = trimmedOrAbsent(options.vocalGender);
  const continueAt = Number.isFinite(options.continueAt) ? options.continueAt! : MUSIC_DEFAULTS.continueAt;
  return {
    model,
    action,
    source_task_id: sourceTaskId,
    task_id: sourceTaskId,
    audio_index: Math.max(1, index),
    version,
    ...(action === 'extend' ? { custom } : {}),
    ...(text && !asDescription ? { prompt: text } : {}),
    ...(text && asDescription ? { gpt_description: text } : {}),
    ...(title ? { title } : {}),
    ...(tags ? { tags, style: tags } : {}),
    ...(negativeTags ? { negative_tags: negativeTags } : {}),
    ...(vocalGender ? { vocal_gender: vocalGender } : {}),
    ...(action === 'extend' ? { continue_at: Math.max(1, continueAt) } : {}),
    ...(action === 'stems' ? { stem_type: options.stemType || MUSIC_DEFAULTS.stemType } : {}),
  };
}

/** The music relay lives at the relay's root, not below `/v1`. */
export function musicRelayRoot(apiBase: string): string {
  return apiBase.trim().replace(/\/+$/, '').replace(/\/v1$/, '');
}

const TRANSIENT_MUSIC_ERROR =
  /(?<!\d)(408|425|429|500|502|503|504)(?!\d)|timeout|timed out|network|failed to fetch|ai_proxy_unreachable|暂时不可用/i;

export function isTransientMusicError(error: unknown): boolean {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return TRANSIENT_MUSIC_ERROR.test(message);
}

export async function fetchMusicTask(apiBase: string, apiKey: string, taskId: string): Promise<unknown> {
  const path = `/suno/fetch/${encodeURIComponent(taskId)}`;
  const signal = timeoutSignal(DELAYS.musicTaskQuery);
  if (!apiBase) return cloudRequest(`/api/ai${path}`, { signal }, MUSIC_TEXTS.queryLabel);
  return relayJsonRequest(
    `${musicRelayRoot(apiBase)}${path}`,
    { headers: relayHeaders(apiKey), signal },
    MUSIC_TEXTS.queryLabel,
  );
}

interface MusicResultParts {
  model: string;
  taskId?: string;
  /** Cost and billing of the submit answer, used when a later answer carries none. */
  fallback?: unknown;
}

function musicResult(answer: unknown, parts: MusicResultParts, options: MusicOptions): MediaGenerationResult {
  const result: MediaGenerationResult = {
    url: findFirstAudioUrl(answer),
    status: readMusicStatus(answer) || 'completed',
    requestedModel: parts.model,
  };
  if (parts.taskId) result.taskId = parts.taskId;
  const cost = readProviderCost(answer) ?? readProviderCost(parts.fallback);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer) ?? readBillingRecord(parts.fallback);
  if (billing) result.billing = billing;
  return attachMusicTracks(result, answer, options);
}

async function submitMusic(apiBase: string, apiKey: string, body: string, operationId?: string): Promise<unknown> {
  const signal = timeoutSignal(DELAYS.musicSubmit);
  if (apiBase) {
    return relayJsonRequest(
      `${musicRelayRoot(apiBase)}/suno/submit/music`,
      { method: 'POST', headers: relayHeaders(apiKey, { json: true, idempotencyKey: operationId }), body, signal },
      MUSIC_TEXTS.submitLabel,
    );
  }
  try {
    return await cloudRequest(
      '/api/ai/suno/submit/music',
      { method: 'POST', headers: cloudJsonHeaders(operationId), body, signal },
      MUSIC_TEXTS.submitLabel,
    );
  } catch (error) {
    // Only the submit itself may have reached the service unseen.
    throwIfRequestMayHaveArrived(error, operationId, MUSIC_TEXTS.label);
    throw error;
  }
}

export async function generateMusic(
  apiBase: string,
  apiKey: string,
  model: string,
  prompt: string,
  options: MusicOptions = {},
): Promise<MediaGenerationResult> {
  try {
    const action = options.action ?? 'generate';
    if (!model.trim()) throw new Error(MUSIC_TEXTS.missingModel);
    if (action === 'generate' && !prompt.trim()) throw new Error(MUSIC_TEXTS.missingPrompt);
    if (action !== 'generate' && !options.sourceTaskId?.trim()) throw new Error(MUSIC_TEXTS.missingSourceTask);
    const body = JSON.stringify(buildMusicRequestBody(model, prompt, options));
    const submitted = await submitMusic(apiBase, apiKey, body, options.operationId);
    const taskId = findMusicTaskId(submitted);
    if (findFirstAudioUrl(submitted)) return musicResult(submitted, { model, taskId }, options);
    if (!taskId) throw new Error(MUSIC_TEXTS.missingTaskId);
    options.onTaskSubmitted?.(taskId);

    const deadline = now() + DELAYS.musicTaskDeadline;
    while (now() < deadline) {
      await sleep(DELAYS.musicTaskInterval);
      let answer: unknown;
      try {
        answer = await fetchMusicTask(apiBase, apiKey, taskId);
      } catch (error) {
        if (isTransientMusicError(error)) continue;
        throw error;
      }
      const progress = readProgressPercent(answer);
      if (progress !== undefined) options.onProgress?.(progress);
      const status = readMusicStatus(answer);
      if (MUSIC_SUCCESS_STATUSES.has(status) && findFirstAudioUrl(answer)) {
        return musicResult(answer, { model, taskId, fallback: submitted }, options);
      }
      if (MUSIC_FAILURE_STATUSES.has(status)) throw new Error(`${MUSIC_TEXTS.failedStatus}${status}`);
    }
    throw new MediaTaskStillProcessingError(`音乐仍在后台生成，已保存任务 ID：${taskId}。`, taskId);
  } catch (error) {
    throw normalizeRequestError(error, MUSIC_TEXTS.label);
  }
}

/** Queries at once, then every 8 s; any answer with audio ends it, whatever its status says. */
export async function resumeMusicTask(
  apiBase: string,
  apiKey: string,
  model: string,
  taskId: string,
  onProgress?: (percent: number) => void,
): Promise<MediaGenerationResult> {
  const id = taskId.trim();
  if (!id) throw new Error(MUSIC_TEXTS.missingResumeTaskId);
  const deadline = now() + DELAYS.musicTaskDeadline;
  let lastStatus = '';
  let lastTransient: unknown;
  for (;;) {
    let answer: unknown;
    try {
      answer = await fetchMusicTask(apiBase, apiKey, id);
    } catch (error) {
      if (!isTransientMusicError(error)) throw normalizeRequestError(error, MUSIC_TEXTS.label);
      lastTransient = error;
    }
    if (answer !== undefined) {
      const progress = readProgressPercent(answer);
      if (progress !== undefined) onProgress?.(progress);
      const status = readMusicStatus(answer);
      if (status) lastStatus = status;
      if (findFirstAudioUrl(answer)) return musicResult(answer, { model, taskId: id }, {});
      if (MUSIC_FAILURE_STATUSES.has(status)) throw new Error(`${MUSIC_TEXTS.failedStatus}${status}`);
    }
    if (now() >= deadline) {
      const queryError = lastTransient === undefined ? '' : `，最近查询错误：${messageOf(lastTransient)}`;
      throw new MediaTaskStillProcessingError(
        `音乐生成仍在后台运行，任务 ID：${id}，状态：${lastStatus || 'unknown'}${queryError}`,
        id,
      );
    }
    await sleep(DELAYS.musicTaskInterval);
  }
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
