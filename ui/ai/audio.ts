// Speech and voice cloning on the cloud service or an own relay. A cloned voice is created on the
// route that received its sample, so the two steps never land on different routes.
import { DELAYS } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { readBillingRecord, readProviderCost } from './readers/billing';
import { findSpeechAudioUrl } from './readers/audio';
import type { BillingRecord, MediaGenerationResult } from './readers/results';
import { field, isRecord, nonBlank, toFiniteNumber } from './readers/values';
import { findFileId, findVoicePreviewUrl } from './readers/voice';
import { describeHttpError, normalizeRequestError, throwIfRequestMayHaveArrived } from './transport/errors';
import { joinApiPath, readJsonLoosely, relayFetch, relayHeaders, timeoutSignal } from './transport/relayFetch';
import { cloudJsonHeaders, relayJsonRequest } from './transport/requests';
import { createMediaObjectUrl } from '../foundation/objectUrls';

export const AUDIO_TEXTS = {
  speechLabel: '语音生成',
  cloudSpeechLabel: '云端语音生成',
  speechArrivedLabel: '音频生成',
  missingSpeechModel: '语音生成失败：未选择有效模型。',
  missingSpeechText: '语音生成失败：提示词不能为空。',
  noSpeechUrl: '语音生成失败：接口没有返回音频地址。',
  sampleUploadLabel: '上传音色克隆样本',
  missingSample: '音色克隆失败：请先选择声音样本。',
  sampleTooLarge: '音色克隆失败：样本不能超过 20MB。',
  sampleFormat: '音色克隆失败：仅支持 MP3、M4A 或 WAV 样本。',
  missingFileId: '音色克隆失败：上传接口没有返回 file_id。',
  cloneLabel: '创建 MiniMax 克隆音色',
  invalidVoiceId: '音色 ID 需 8–256 位，以字母开头，只能包含字母、数字、- 和 _，且不能以 - 或 _ 结尾。',
  cloneFailedPrefix: '创建克隆音色失败：',
} as const;

export const ROUTE_MODE_HEADER = 'X-Zelk-Route-Mode';
export const ROUTE_ID_HEADER = 'X-Zelk-Route-Id';
export const FILE_NAME_HEADER = 'X-Zelk-File-Name';

export interface SpeechOptions {
  voice?: string;
  speed?: number;
  operationId?: string;
}

/** A speech result; a relay that answers raw audio also hands over its bytes, to be kept as project media. */
export interface SpeechResult extends MediaGenerationResult {
  audioBlob?: Blob;
}

export function buildSpeechRequestBody(model: string, text: string, options: SpeechOptions = {}) {
  return {
    model,
    input: text,
    ...(options.voice ? { voice: options.voice } : {}),
    output_format: 'url',
    speed: typeof options.speed === 'number' && Number.isFinite(options.speed) ? options.speed : 1,
  };
}

function speechResult(answer: unknown, model: string): SpeechResult {
  const url = findSpeechAudioUrl(answer);
  if (!url) throw new Error(AUDIO_TEXTS.noSpeechUrl);
  const result: SpeechResult = { url, requestedModel: model };
  const actualModel = nonBlank(field(answer, 'model'));
  if (actualModel) result.actualModel = actualModel;
  const cost = readProviderCost(answer);
  if (cost !== undefined) result.actualCost = cost;
  const billing = readBillingRecord(answer);
  if (billing) result.billing = billing;
  return result;
}

export async function generateSpeech(
  apiBase: string,
  apiKey: string,
  model: string,
  text: string,
  options: SpeechOptions = {},
): Promise<SpeechResult> {
  if (!model.trim()) throw new Error(AUDIO_TEXTS.missingSpeechModel);
  if (!text.trim()) throw new Error(AUDIO_TEXTS.missingSpeechText);
  const body = JSON.stringify(buildSpeechRequestBody(model, text, options));
  if (!apiBase) {
    try {
      const answer = await cloudRequest(
        '/api/ai/audio/speech',
        {
          method: 'POST',
          headers: cloudJsonHeaders(options.operationId),
          body,
          signal: timeoutSignal(DELAYS.speechRequest),
        },
        AUDIO_TEXTS.cloudSpeechLabel,
      );
      return speechResult(answer, model);
    } catch (error) {
      throwIfRequestMayHaveArrived(error, options.operationId, AUDIO_TEXTS.speechArrivedLabel);
      throw normalizeRequestError(error, AUDIO_TEXTS.cloudSpeechLabel);
    }
  }
  try {
    const response = await relayFetch(joinApiPath(apiBase, '/v1/audio/speech'), {
      method: 'POST',
      headers: relayHeaders(apiKey, { json: true, idempotencyKey: options.operationId }),
      body,
      signal: timeoutSignal(DELAYS.speechRequest),
    });
    if (!response.ok) throw await describeHttpError(response, AUDIO_TEXTS.speechLabel);
    if (!(response.headers.get('content-type') ?? '').includes('application/json')) {
      const audioBlob = await response.blob();
      return { url: createMediaObjectUrl(audioBlob), requestedModel: model, audioBlob };
    }
    return speechResult(await readJsonLoosely(response), model);
  } catch (error) {
    throw normalizeRequestError(error, AUDIO_TEXTS.speechLabel);
  }
}

/** 20 MiB. */
export const VOICE_SAMPLE_MAX_BYTES = 20 * 1_048_576;
const VOICE_SAMPLE_EXTENSION = /\.(mp3|m4a|wav)$/i;

export interface VoiceSampleFile {
  name: string;
  size: number;
  type: string;
}

export interface VoiceSampleRecord {
  fileId: string;
  routeId?: string;
  provider?: string;
  providerModel?: string;
}

/** Throws the user's text when the sample cannot be sent. */
export function checkVoiceSample(file: VoiceSampleFile | null | undefined): asserts file is VoiceSampleFile {
  if (!file || file.size === 0) throw new Error(AUDIO_TEXTS.missingSample);
  if (file.size > VOICE_SAMPLE_MAX_BYTES) throw new Error(AUDIO_TEXTS.sampleTooLarge);
  if (!VOICE_SAMPLE_EXTENSION.test(file.name)) throw new Error(AUDIO_TEXTS.sampleFormat);
}

function sampleRecord(answer: unknown): VoiceSampleRecord {
  const fileId = findFileId(answer);
  if (!fileId) throw new Error(AUDIO_TEXTS.missingFileId);
  const record: VoiceSampleRecord = { fileId };
  const route = field(answer, 'zelkRoute');
  const routeId = nonBlank(field(route, 'routeId')) ?? nonBlank(field(route, 'id'));
  if (routeId) record.routeId = routeId;
  const provider = nonBlank(field(route, 'provider'));
  if (provider) record.provider = provider;
  const providerModel = nonBlank(field(route, 'providerModel'));
  if (providerModel) record.providerModel = providerModel;
  return record;
}

export async function uploadVoiceCloneSample(
  apiBase: string,
  apiKey: string,
  model: string,
  file: File | null | undefined,
): Promise<VoiceSampleRecord> {
  checkVoiceSample(file);
  const label = AUDIO_TEXTS.sampleUploadLabel;
  try {
    if (!apiBase) {
      const answer = await cloudRequest(
        `/api/ai/voice-clone/upload?model=${encodeURIComponent(model)}`,
        {
          method: 'POST',
          body: file,
          headers: {
            'Content-Type': file.type || 'application/octet-stream',
            [FILE_NAME_HEADER]: encodeURIComponent(file.name),
          },
          signal: timeoutSignal(DELAYS.speechRequest),
        },
        label,
      );
      return sampleRecord(answer);
    }
    const form = new FormData();
    form.append('purpose', 'voice_clone');
    form.append('file', file, file.name);
    const answer = await relayJsonRequest(
      joinApiPath(apiBase, '/v1/files/upload'),
      { method: 'POST', headers: relayHeaders(apiKey), body: form, signal: timeoutSignal(DELAYS.speechRequest) },
      label,
    );
    return sampleRecord(answer);
  } catch (error) {
    throw normalizeRequestError(error, label);
  }
}

/** 8 to 256 characters: a letter first, then letters, digits, "-" or "_", ending in a letter or digit. */
const VOICE_ID = /^[A-Za-z][A-Za-z0-9_-]{6,254}[A-Za-z0-9]$/;

export const isValidVoiceId = (voiceId: string): boolean => VOICE_ID.test(voiceId);

export interface ClonedVoiceOptions {
  voiceId: string;
  previewText?: string;
  noiseReduction?: boolean;
  volumeNormalization?: boolean;
  operationId?: string;
  /** The route that received the sample; the voice is created on it. */
  routeId?: string;
}

export interface ClonedVoice {
  voiceId: string;
  previewUrl?: string;
  routeId?: string;
  billing?: BillingRecord;
}

export function buildVoiceCloneBody(model: string, fileId: string, options: ClonedVoiceOptions) {
  const text = options.previewText?.trim();
  return {
    model,
    file_id: fileId,
    voice_id: options.voiceId,
    ...(text ? { text } : {}),
    need_noise_reduction: options.noiseReduction ?? true,
    need_volume_normalization: options.volumeNormalization ?? true,
  };
}

/** The provider's status in `base_resp` (or `baseResp`): a non-zero one is a refusal. */
function throwOnProviderStatus(answer: unknown): void {
  const snake = field(answer, 'base_resp');
  const camel = field(answer, 'baseResp');
  const status = isRecord(snake)
    ? (toFiniteNumber(snake.status_code) ?? 0)
    : isRecord(camel)
      ? (toFiniteNumber(camel.statusCode) ?? 0)
      : 0;
  if (status === 0) return;
  const message = nonBlank(field(snake, 'status_msg')) ?? nonBlank(field(camel, 'statusMsg')) ?? String(status);
  throw new Error(`${AUDIO_TEXTS.cloneFailedPrefix}${message}`);
}

export async function createClonedVoice(
  apiBase: string,
  apiKey: string,
  model: string,
  fileId: string,
  options: ClonedVoiceOptions,
): Promise<ClonedVoice> {
  if (!isValidVoiceId(options.voiceId)) throw new Error(AUDIO_TEXTS.invalidVoiceId);
  const label = AUDIO_TEXTS.cloneLabel;
  const body = JSON.stringify(buildVoiceCloneBody(model, fileId, options));
  let answer: unknown;
  try {
    if (!apiBase) {
      const route: Record<string, string> = options.routeId
        ? { [ROUTE_MODE_HEADER]: 'pinned', [ROUTE_ID_HEADER]: options.routeId }
        : {};
      answer = await cloudRequest(
        '/api/ai/voice-clone',
        {
          method: 'POST',
          headers: cloudJsonHeaders(options.operationId, route),
          body,
          signal: timeoutSignal(DELAYS.speechRequest),
        },
        label,
      );
    } else {
      answer = await relayJsonRequest(
        joinApiPath(apiBase, '/v1/voice_clone'),
        {
          method: 'POST',
          headers: relayHeaders(apiKey, { json: true, idempotencyKey: options.operationId }),
          body,
          signal: timeoutSignal(DELAYS.speechRequest),
        },
        label,
      );
    }
  } catch (error) {
    throw normalizeRequestError(error, label);
  }
  throwOnProviderStatus(answer);
  const voice: ClonedVoice = { voiceId: options.voiceId };
  const previewUrl = findVoicePreviewUrl(answer);
  if (previewUrl) voice.previewUrl = previewUrl;
  const billing = readBillingRecord(answer);
  const routeId = billing?.routeId || options.routeId;
  if (routeId) voice.routeId = routeId;
  if (billing) voice.billing = billing;
  return voice;
}
