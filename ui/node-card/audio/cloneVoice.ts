// Voice cloning for a speech node: the sample is uploaded, then the voice is created on the same
// route that took the sample. Every step is written to the node's clone fields.
import { resolveModelConnection } from '../../ai/connection';
import { createClonedVoice, uploadVoiceCloneSample, type ClonedVoice } from '../../ai/audio';
import { readPointsBalance, readPointsConsumed } from '../../ai/readers/billing';
import { now } from '../../foundation/clock';
import { randomBase36, randomUuid } from '../../foundation/ids';
import { projectGuard, type SubmitEnvironment } from '../generation/taskRun';
import type { AudioRunInput } from './sunoAction';

export const CLONE_TEXTS = {
  noFileId: '克隆样本没有有效的 file_id，请重新选择样本。',
  noModel: '没有可用的模型，请先在设置中配置模型。',
} as const;

export const CLONE_OPERATION_PREFIX = 'zelk-voice-clone-';

export interface CloneVoiceArgs {
  file?: File;
  voiceId: string;
  previewText: string;
  noiseReduction: boolean;
  volumeNormalization: boolean;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function cloneOperationId(): string {
  return CLONE_OPERATION_PREFIX + (randomUuid() ?? `${now()}-${randomBase36(8)}`);
}

export async function cloneVoice(
  input: AudioRunInput,
  env: SubmitEnvironment,
  args: CloneVoiceArgs,
): Promise<ClonedVoice> {
  const { sinks } = projectGuard(env, input.projectId);
  const { node } = input;
  try {
    if (!input.chosenModel) throw new Error(CLONE_TEXTS.noModel);
    const connection = resolveModelConnection(input.chosenModel);
    const model = connection.usesCustomRelay ? connection.requestModelId : input.requestId;
    let fileId = node.audioCloneFileId?.trim() ?? '';
    let routeId = node.audioCloneRouteId?.trim() ?? '';
    if (args.file) {
      sinks.updateNode({
        audioCloneStatus: 'uploading',
        audioCloneError: undefined,
        audioCloneSampleName: args.file.name,
      });
      const sample = await uploadVoiceCloneSample(connection.apiBase, connection.apiKey, model, args.file);
      fileId = sample.fileId;
      routeId = sample.routeId ?? '';
      sinks.updateNode({
        audioCloneStatus: 'cloning',
        audioCloneFileId: fileId,
        audioCloneRouteId: routeId || undefined,
        audioCloneProvider: sample.provider,
      });
    } else {
      sinks.updateNode({ audioCloneStatus: 'cloning', audioCloneError: undefined });
    }
    if (!fileId) throw new Error(CLONE_TEXTS.noFileId);
    const voice = await createClonedVoice(connection.apiBase, connection.apiKey, model, fileId, {
      voiceId: args.voiceId,
      previewText: args.previewText,
      noiseReduction: args.noiseReduction,
      volumeNormalization: args.volumeNormalization,
      ...(routeId ? { routeId } : {}),
      operationId: cloneOperationId(),
    });
    sinks.updateNode({
      audioCustomVoiceId: voice.voiceId,
      audioCloneStatus: 'ready',
      audioCloneError: undefined,
      audioClonePreviewUrl: voice.previewUrl,
      audioCloneRouteId: voice.routeId || routeId || undefined,
      audioCloneActivatedAt: now(),
    });
    const points = readPointsConsumed(voice.billing);
    if (!connection.usesCustomRelay && points !== undefined) {
      sinks.announce({
        requestId: voice.billing?.requestId,
        points,
        balanceAfter: readPointsBalance(voice.billing),
      });
    }
    return voice;
  } catch (error) {
    sinks.updateNode({ audioCloneStatus: 'failed', audioCloneError: errorText(error) });
    throw error;
  }
}
