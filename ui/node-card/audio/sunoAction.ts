// A music follow-up (extend, cover, stems) of the node's own song or of the upstream one. The task
// is saved and claimed before the request leaves; a job that outlives the call is left to the
// card's poller, never sent again.
import type { ModelDefinition } from '../../ai/catalog';
import { describeRouteLock, resolveModelConnection } from '../../ai/connection';
import {
  createMediaTask,
  failMediaTask,
  markMediaTaskPolling,
  markMediaTaskSubmitted,
  MediaTaskStillProcessingError,
} from '../../ai/mediaTask';
import { releaseMediaTask } from '../../ai/mediaTaskOwners';
import { generateMusic, isSunoModel } from '../../ai/music';
import type { CanvasNode, AudioTrack } from '../../canvas/model';
import { friendlyGenerationError } from '../options';
import {
  addResultEntries,
  announceOnce,
  completeTaskWith,
  resultBalance,
  resultPoints,
  successPatch,
} from '../generation/results';
import { openTask, projectGuard, taskCallbacks, type RunState, type SubmitEnvironment } from '../generation/taskRun';
import { buildAudioTracks, resolveSunoSource, SUNO_ACTION_POINTS, type SunoAction } from './tracks';

export const SUNO_ACTION_TEXTS = {
  notSuno: '高级音乐处理仅在 Suno 音乐模型中可用。',
  stillRunning: '当前音乐任务仍在处理中，请完成后再执行高级操作。',
  projectChanged: '项目已切换，本次任务没有提交。',
  noSource: '当前音频没有 Suno 源任务 ID。请先在这个节点完成一次 Suno 生成，再执行续写、翻唱或分轨。',
  labels: { extend: '续写', cover: '风格翻唱', stems: '人声分轨' } as Record<SunoAction, string>,
  stemsPrompt: '人声分轨：',
  coverPrompt: '风格翻唱：',
  keepStyle: '沿用当前风格',
  defaultName: '音频',
} as const;

export interface SunoActionArgs {
  action: SunoAction;
  prompt?: string;
  continueAt?: number;
  stemType?: string;
}

/** What the card knows when a follow-up starts. */
export interface AudioRunInput {
  node: CanvasNode;
  chosenModel: ModelDefinition | undefined;
  /** The chosen model's request id. */
  requestId: string;
  projectId: string;
}

const DEFAULT_STEM = 'lead_vocal';

/** The prompt a follow-up's history entries carry. */
export function sunoActionHistoryPrompt(node: CanvasNode, args: SunoActionArgs): string | undefined {
  const prompt = args.prompt?.trim();
  if (args.action === 'stems') return SUNO_ACTION_TEXTS.stemsPrompt + (args.stemType || DEFAULT_STEM);
  if (args.action === 'cover') {
    return prompt || SUNO_ACTION_TEXTS.coverPrompt + (node.audioStyle?.trim() || SUNO_ACTION_TEXTS.keepStyle);
  }
  return prompt || node.promptText?.trim() || undefined;
}

/** Names of per-track entries: the track's label when it has one, else its number among several. */
export function trackEntryNames(base: string, tracks: readonly AudioTrack[]): string[] {
  return tracks.map((track, index) => {
    if (track.displayLabel) return `${base} · ${track.displayLabel}`;
    return tracks.length > 1 ? `${base} · 第${index + 1}首` : base;
  });
}

const trimmedOrAbsent = (text: string | undefined) => text?.trim() || undefined;

export async function runSunoAdvancedAction(
  input: AudioRunInput,
  env: SubmitEnvironment,
  args: SunoActionArgs,
): Promise<void> {
  const { node, requestId } = input;
  if (!isSunoModel(requestId) || !input.chosenModel) throw new Error(SUNO_ACTION_TEXTS.notSuno);
  if (node.generationStatus === 'pending' || node.generationStatus === 'processing') {
    throw new Error(SUNO_ACTION_TEXTS.stillRunning);
  }
  const source = resolveSunoSource(node);
  if (!source) throw new Error(SUNO_ACTION_TEXTS.noSource);

  const model = input.chosenModel;
  const connection = resolveModelConnection(model);
  const ownRelay = connection.usesCustomRelay;
  const requestModel = ownRelay ? connection.requestModelId : requestId;
  const label = SUNO_ACTION_TEXTS.labels[args.action];
  const historyPrompt = sunoActionHistoryPrompt(node, args);
  const { live, sinks } = projectGuard(env, input.projectId);
  const state: RunState = {};
  const run = { env, sinks, live, state };
  const task = createMediaTask(
    'audio',
    requestModel,
    ownRelay ? connection.relayProtocol : null,
    describeRouteLock(connection),
  );
  let opened = false;
  try {
    opened = await openTask(run, task, {
      audioSourceTaskId: source.taskId,
      audioSourceTrackIndex: source.trackIndex,
      audioTransformAction: args.action,
      generationStatus: 'pending',
      generationError: undefined,
      generationModelId: requestModel,
      generationRequestModelId: requestModel,
      generationEstimatedPoints: ownRelay ? 0 : SUNO_ACTION_POINTS,
      generationActualPoints: undefined,
      generationPointsBalance: undefined,
      generationRequestId: task.operationId,
    });
    // Nothing left: the caller must not report a submit.
    if (!opened) throw new Error(live() ? SUNO_ACTION_TEXTS.stillRunning : SUNO_ACTION_TEXTS.projectChanged);
    const stemType = args.stemType || DEFAULT_STEM;
    const result = await generateMusic(connection.apiBase, connection.apiKey, requestModel, args.prompt?.trim() ?? '', {
      action: args.action,
      sourceTaskId: source.taskId,
      audioIndex: source.trackIndex,
      continueAt: args.continueAt,
      stemType,
      title: trimmedOrAbsent(node.audioTitle),
      tags: trimmedOrAbsent(node.audioStyle),
      negativeTags: trimmedOrAbsent(node.audioNegativeStyle),
      customMode: node.audioCustomMode ?? false,
      operationId: task.operationId,
      ...taskCallbacks(run, true),
    });
    if (!live()) return;
    const points = resultPoints(result, ownRelay);
    const balance = resultBalance(result, ownRelay);
    const tracks = buildAudioTracks(result, args.action === 'stems' ? { action: 'stems', stemType } : {});
    const active = tracks.audioTracks.find((track) => track.audioIndex === tracks.audioActiveTrackIndex);
    let done = completeTaskWith(state.task!, result, result.url);
    sinks.changeContent(active?.url ?? result.url);
    addResultEntries(
      {
        type: 'audio',
        urls: tracks.audioTracks.map((track) => track.url),
        names: trackEntryNames(`${node.name || SUNO_ACTION_TEXTS.defaultName} · ${label}`, tracks.audioTracks),
        promptText: historyPrompt,
        modelId: requestModel,
        result,
        modelName: `${model.name} · ${label}`,
      },
      sinks,
    );
    if (!ownRelay) done = announceOnce(done, points, balance, sinks.announce);
    state.task = done;
    sinks.updateNode({
      ...tracks,
      ...successPatch(done, result, tracks.audioTracks.length, points, balance),
    });
  } catch (error) {
    // Unsent, the task belongs to whoever holds it now, or to another project.
    if (!opened) throw error;
    const current = state.task ?? task;
    if (error instanceof MediaTaskStillProcessingError) {
      const next =
        current.taskId || !error.taskId ? markMediaTaskPolling(current) : markMediaTaskSubmitted(current, error.taskId);
      state.task = next;
      sinks.updateNode({
        generationStatus: 'processing',
        generationError: undefined,
        generationRequestId: next.operationId,
        mediaTask: next,
      });
      return;
    }
    const text = friendlyGenerationError(error);
    sinks.updateNode({ generationStatus: 'failed', generationError: text, mediaTask: failMediaTask(current, text) });
    throw error;
  } finally {
    releaseMediaTask(task.operationId, state);
  }
}
