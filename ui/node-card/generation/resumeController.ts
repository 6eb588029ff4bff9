// The card's watchers of a media job that outlived its request: adopting the task of an older node,
// finding a cloud video whose task id never arrived, and polling image and video tasks to their end.
// None of them submits again; each key is handled once per card, and one owner per task polls it.
import { resolveRequestModelId, type ModelDefinition } from '../../ai/catalog';
import { describeRouteLock, resolveModelConnection } from '../../ai/connection';
import { recoverImageRequest, resumeRelayImageTask } from '../../ai/imageRecovery';
import {
  assertMediaTaskRoute,
  createMediaTask,
  failMediaTask,
  flagMediaTaskAttention,
  isMediaTaskActive,
  isMediaTaskExpired,
  isMediaTaskRecord,
  markMediaTaskPolling,
  markMediaTaskSubmitted,
  MEDIA_OPERATION_ID_PREFIX,
  MediaTaskRouteMismatchError,
  MediaTaskStillProcessingError,
  retryMediaTask,
  setMediaTaskError,
  setMediaTaskProgress,
} from '../../ai/mediaTask';
import { claimMediaTask, onMediaTaskReleased, releaseMediaTask } from '../../ai/mediaTaskOwners';
import type { BillingRecord } from '../../ai/readers/results';
import { findVideoTaskByOperationId, resumeVideoTask, VIDEO_TASK_TEXTS } from '../../ai/videoTask';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import { clock, DELAYS, now, sleep } from '../../foundation/clock';
import { isCloudApiError } from '../../foundation/cloud';
import { friendlyGenerationError } from '../options';
import {
  addResultEntries,
  announceOnce,
  completeTaskWith,
  modelOfTask,
  resultBalance,
  resultNames,
  resultPoints,
  successPatch,
} from './results';
import type { SubmitSinks } from './submitGeneration';
import { RESUME_TEXTS } from './texts';
import { recoverAudioRequest } from '../../ai/audioRecovery';
import { isSunoModel, resumeMusicTask } from '../../ai/music';
import type { MediaGenerationResult } from '../../ai/readers/results';
import { buildAudioTracks, isBareTaskId, playableTracks } from '../audio/tracks';
import type { MediaTask, MediaTaskKind } from '../../canvas/records/mediaTask';

/** The follow-up a node's tracks came from, for their labels. */
const trackOptionsOf = (node: CanvasNode) =>
  node.audioTransformAction === 'stems'
    ? { action: 'stems', stemType: 'lead_vocal' }
    : { action: node.audioTransformAction };

export interface ResumeInput {
  node: CanvasNode;
  models: readonly ModelDefinition[];
  chosenModel?: ModelDefinition;
  /** The card's own submit runs: watchers wait. */
  submitting: boolean;
  projectId: string;
}

export interface ResumeEnvironment {
  sinks: Pick<SubmitSinks, 'updateNode' | 'changeContent' | 'addHistory' | 'addAsset' | 'announce'>;
  getCurrentProjectId(): string;
  t(key: string): string;
}

const LOOKUP_ATTEMPTS = 6;
/** A creation time this far ahead of the clock is not believed: the task waits for the user. */
const FUTURE_CREATION_TOLERANCE_MS = 5 * 60_000;
const WAITING_STATES: ReadonlySet<unknown> = new Set(['pending', 'processing']);
const LEGACY_TASK_ID = /任务\s*ID\s*[:：]\s*([A-Za-z0-9][A-Za-z0-9._:-]{7,})/i;

type Watcher = 'legacy' | 'lookup' | 'video' | 'image' | 'audio' | 'bareMusic' | 'sourceTracks';
type PollerKind = 'image' | 'video' | 'audio';

interface Run {
  cancelled: boolean;
  projectId: string;
}

/** The request model of a node: its recorded request model, else its model, else the chosen one. */
export function nodeRequestModel(node: CanvasNode, chosenModel: ModelDefinition | undefined): string {
  return node.generationRequestModelId || node.generationModelId || resolveRequestModelId(chosenModel);
}

/** The upstream task id an older node kept in its error text or request id, if any. */
export function legacyTaskId(node: CanvasNode): string | undefined {
  const type = displayNodeType(node.type);
  if (
    (type !== 'image' && type !== 'video' && type !== 'audio') ||
    node.mediaTask ||
    node.generationStatus === 'success'
  ) {
    return undefined;
  }
  const fromText = LEGACY_TASK_ID.exec(node.generationError ?? '')?.[1];
  if (fromText) return fromText;
  const requestId = node.generationRequestId?.trim();
  if (WAITING_STATES.has(node.generationStatus) && requestId && !requestId.startsWith(MEDIA_OPERATION_ID_PREFIX)) {
    return requestId;
  }
  return undefined;
}

const isTaskOf = (node: CanvasNode): MediaTask | undefined =>
  isMediaTaskRecord(node.mediaTask) ? node.mediaTask : undefined;

function pastAgeLimit(task: MediaTask): boolean {
  return isMediaTaskExpired(task) || task.createdAt > now() + FUTURE_CREATION_TOLERANCE_MS;
}

/** A lookup failure the service itself answered; a lost request says nothing about the job. */
const isServiceAnswer = (error: unknown) =>
  isCloudApiError(error) || (error instanceof Error && error.message === VIDEO_TASK_TEXTS.lookupWithoutTaskId);

/** The task with the upstream id a lookup found, keeping what the lookup learnt of billing and model. */
export function withFoundTask(
  task: MediaTask,
  taskId: string,
  billing?: BillingRecord,
  actualModel?: string,
): MediaTask {
  const next = markMediaTaskSubmitted(task, taskId);
  return {
    ...next,
    ...(billing?.requestId ? { billingRequestId: billing.requestId } : {}),
    ...(actualModel ? { providerModel: actualModel } : {}),
  };
}

export class ResumeController {
  private input: ResumeInput | undefined;
  private projectId: string | undefined;
  private firstLookDone = false;
  private disposed = false;
  private readonly handled: Record<Watcher, Set<string>> = {
    legacy: new Set(),
    lookup: new Set(),
    video: new Set(),
    image: new Set(),
    audio: new Set(),
    bareMusic: new Set(),
    sourceTracks: new Set(),
  };
  private readonly lookupFailures = new Map<string, number>();
  private readonly runs = new Set<Run>();
  private readonly timers = new Set<unknown>();
  /** Operation ids another owner holds; their release wakes this card. */
  private readonly waiting = new Set<string>();
  private readonly stopListening: () => void;

  constructor(private readonly env: ResumeEnvironment) {
    this.stopListening = onMediaTaskReleased((operationId) => {
      if (this.waiting.delete(operationId)) this.evaluate();
    });
  }

  /** Called with every new state of the card. */
  update(input: ResumeInput): void {
    if (this.disposed) return;
    if (this.projectId !== undefined && this.projectId !== input.projectId) this.reset();
    this.projectId = input.projectId;
    this.input = input;
    this.evaluate();
  }

  /** For a task waiting for the user: query the same job again. */
  continueChecking(): void {
    const node = this.input?.node;
    const task = node && isTaskOf(node);
    if (!node || !task || task.phase !== 'attention') return;
    const kind = this.pollerKind(task);
    if (kind === 'video') {
      this.handled.video.clear();
      this.handled.lookup.clear();
      this.lookupFailures.delete(task.operationId);
    } else {
      this.handled[kind ?? 'audio'].clear();
    }
    this.env.sinks.updateNode({
      generationStatus: task.taskId ? 'processing' : 'pending',
      generationError: undefined,
      mediaTask: retryMediaTask(task),
    });
  }

  dispose(): void {
    this.disposed = true;
    this.reset();
    this.stopListening();
  }

  private reset(): void {
    for (const run of this.runs) run.cancelled = true;
    this.runs.clear();
    for (const timer of this.timers) clock().clearTimeout(timer);
    this.timers.clear();
    for (const set of Object.values(this.handled)) set.clear();
    this.lookupFailures.clear();
    this.waiting.clear();
    this.firstLookDone = false;
  }

  private pollerKind(task: MediaTask): PollerKind | undefined {
    return task.kind;
  }

  private evaluate(): void {
    const input = this.input;
    if (!input || this.disposed) return;
    const { node } = input;
    if (!this.firstLookDone) {
      this.firstLookDone = true;
      if (this.adoptLegacyTask(input)) return;
      if (this.settleStrandedState(input)) return;
    } else if (this.adoptLegacyTask(input)) {
      return;
    }
    if (input.submitting) return;
    const type = displayNodeType(node.type);
    const task = isTaskOf(node);
    if (type === 'audio') this.recoverOlderMusic(input, task);
    if (!task || !isMediaTaskActive(task)) return;
    if (type === 'video' && task.kind === 'video') {
      if (task.taskId) this.start('video', task.taskId, task, (run) => this.pollVideo(run, task));
      else if (task.relayProtocol) this.start('lookup', task.operationId, task, () => this.failRelayVideo());
      else if (task.phase === 'pending')
        this.start('lookup', task.operationId, task, (run) => this.lookUpVideo(run, task));
    } else if (type === 'image' && task.kind === 'image') {
      this.start('image', task.taskId || task.operationId, task, (run) => this.pollImage(run, task));
    } else if (type === 'audio' && task.kind === 'audio') {
      this.start('audio', task.taskId || task.operationId, task, (run) => this.pollAudio(run, task));
    }
  }

  /**
   * Music nodes of older versions: a content that is only a Suno task id is turned into its song,
   * and a node with at most one track asks its (or its source's) task for every track.
   */
  private recoverOlderMusic(input: ResumeInput, task: MediaTask | undefined): void {
    const { node } = input;
    const requestModel = nodeRequestModel(node, input.chosenModel);
    if (!isSunoModel(requestModel)) return;
    const content = node.content?.trim() ?? '';
    if (!task && isBareTaskId(content) && !this.handled.bareMusic.has(content)) {
      this.handled.bareMusic.add(content);
      const run = this.track();
      const model = modelOfTask({ requestModel }, node, input.models);
      const { apiBase, apiKey } = resolveModelConnection(model);
      resumeMusicTask(apiBase, apiKey, requestModel, content)
        .then((result) => {
          if (!this.isLive(run)) return;
          this.env.sinks.changeContent(result.url);
          this.write(run, {
            generationStatus: 'success',
            generationError: undefined,
            generationActualModelId: result.actualModel || requestModel,
          });
        })
        .catch((error: unknown) => console.warn(RESUME_TEXTS.legacyMusicFailed, error))
        .finally(() => this.runs.delete(run));
      return;
    }
    const taskId = task?.taskId || node.audioSourceTaskId?.trim() || '';
    if (!taskId || isMediaTaskActive(task) || playableTracks(node).length > 1) return;
    if (this.handled.sourceTracks.has(taskId) || !input.chosenModel) return;
    this.handled.sourceTracks.add(taskId);
    const run = this.track();
    const { apiBase, apiKey } = resolveModelConnection(input.chosenModel);
    resumeMusicTask(apiBase, apiKey, requestModel, taskId)
      .then((result) => {
        if (!result.tracks?.length) return;
        this.write(run, buildAudioTracks(result, trackOptionsOf(this.input!.node)));
      })
      // Only a nicer track list is lost.
      .catch(() => undefined)
      .finally(() => this.runs.delete(run));
  }

  private track(): Run {
    const run: Run = { cancelled: false, projectId: this.input!.projectId };
    this.runs.add(run);
    return run;
  }

  /** An older node that kept its upstream task id in text: give it a task the pollers can resume. */
  private adoptLegacyTask(input: ResumeInput): boolean {
    const { node } = input;
    const taskId = legacyTaskId(node);
    if (!taskId || this.handled.legacy.has(taskId)) return false;
    this.handled.legacy.add(taskId);
    const kind = displayNodeType(node.type) as MediaTaskKind;
    const task = markMediaTaskSubmitted(createMediaTask(kind, nodeRequestModel(node, input.chosenModel)), taskId);
    this.env.sinks.updateNode({
      generationStatus: 'processing',
      generationError: undefined,
      generationRequestId: task.operationId,
      mediaTask: task,
    });
    return true;
  }

  /**
   * A node restored as waiting without a task that could finish it: a media node whose request
   * carried an operation id gets a task of that id (the job may be billed on the cloud); any other
   * goes back to idle.
   */
  private settleStrandedState(input: ResumeInput): boolean {
    const { node } = input;
    if (!WAITING_STATES.has(node.generationStatus) || isMediaTaskActive(isTaskOf(node))) return false;
    const type = displayNodeType(node.type);
    const operationId = node.generationRequestId?.trim() ?? '';
    if (
      !isMediaTaskRecord(node.mediaTask) &&
      operationId.startsWith(MEDIA_OPERATION_ID_PREFIX) &&
      (type === 'image' || type === 'video' || type === 'audio')
    ) {
      const task = { ...createMediaTask(type, nodeRequestModel(node, input.chosenModel)), operationId };
      this.env.sinks.updateNode({ mediaTask: task });
    } else {
      this.env.sinks.updateNode({ generationStatus: 'idle' });
    }
    return true;
  }

  private start(watcher: Watcher, key: string, task: MediaTask, job: (run: Run) => Promise<void>): void {
    if (this.handled[watcher].has(key)) return;
    // Each run owns its claim: the run that follows on the same task waits for this one to settle.
    const run: Run = { cancelled: false, projectId: this.input!.projectId };
    if (!claimMediaTask(task.operationId, run)) {
      this.waiting.add(task.operationId);
      return;
    }
    this.handled[watcher].add(key);
    this.runs.add(run);
    job(run)
      .catch((error: unknown) => this.fail(run, task, error))
      .finally(() => {
        this.runs.delete(run);
        releaseMediaTask(task.operationId, run);
      });
  }

  private isLive(run: Run): boolean {
    return !run.cancelled && !this.disposed && this.env.getCurrentProjectId() === run.projectId;
  }

  private write(run: Run, patch: NodePatch): void {
    if (this.isLive(run)) this.env.sinks.updateNode(patch);
  }

  /** Forgets a key after the re-check pause, so the watcher runs again. */
  private recheckLater(watcher: Watcher, key: string): void {
    const timer = clock().setTimeout(() => {
      this.timers.delete(timer);
      this.handled[watcher].delete(key);
      this.evaluate();
    }, DELAYS.mediaTaskRecheck);
    this.timers.add(timer);
  }

  private connectionFor(task: MediaTask) {
    const input = this.input!;
    const model = modelOfTask(task, input.node, input.models);
    return { model, connection: resolveModelConnection(model) };
  }

  private progressOf(run: Run, copy: { task: MediaTask }) {
    return (percent: number) => {
      const next = setMediaTaskProgress(copy.task, percent);
      if (next === copy.task) return;
      copy.task = next;
      this.write(run, { generationStatus: 'processing', mediaTask: next });
    };
  }

  private async lookUpVideo(run: Run, task: MediaTask): Promise<void> {
    const key = task.operationId;
    let failures = this.lookupFailures.get(key) ?? 0;
    let lastError: unknown;
    while (failures < LOOKUP_ATTEMPTS) {
      try {
        const found = await findVideoTaskByOperationId(task.operationId);
        const next = withFoundTask(task, found.taskId, found.billing, found.actualModel);
        this.write(run, {
          generationStatus: 'processing',
          generationError: undefined,
          generationRequestId: next.operationId,
          mediaTask: next,
        });
        return;
      } catch (error) {
        if (!this.isLive(run)) return;
        if (!isServiceAnswer(error)) {
          this.recheckLater('lookup', key);
          return;
        }
        failures += 1;
        this.lookupFailures.set(key, failures);
        lastError = error;
      }
      if (failures < LOOKUP_ATTEMPTS) await sleep(DELAYS.videoLookupRetry);
      if (!this.isLive(run)) return;
    }
    const reason = lastError instanceof Error && lastError.message ? lastError.message : RESUME_TEXTS.videoNotFoundCode;
    this.write(run, {
      generationStatus: 'failed',
      generationError: RESUME_TEXTS.videoNotFound,
      mediaTask: failMediaTask(task, reason),
    });
  }

  /** A relay video whose task id never arrived cannot be asked for: it fails instead of waiting forever. */
  private async failRelayVideo(): Promise<void> {
    throw new Error(RESUME_TEXTS.relayVideoWithoutTask);
  }

  private async pollVideo(run: Run, task: MediaTask): Promise<void> {
    const { model, connection } = this.connectionFor(task);
    assertMediaTaskRoute(task, describeRouteLock(connection));
    const copy = { task };
    const ownRelay = connection.usesCustomRelay;
    try {
      const result = await resumeVideoTask(connection.apiBase, connection.apiKey, task.requestModel, task.taskId!, {
        onProgress: this.progressOf(run, copy),
        totalTimeoutMs: DELAYS.cardVideoResumeWindow,
        ...(ownRelay ? { directApi: { protocol: connection.relayProtocol, model: connection.requestModelId } } : {}),
      });
      this.finish(run, copy.task, model, ownRelay, result, [result.url]);
    } catch (error) {
      if (error instanceof MediaTaskStillProcessingError)
        return this.stillRunning(run, 'video', task.taskId!, copy.task);
      throw error;
    }
  }

  private async pollImage(run: Run, task: MediaTask): Promise<void> {
    const { model, connection } = this.connectionFor(task);
    // A recorded route mode is compared on the cloud too: a relay task is never asked for there.
    if (task.routeMode) assertMediaTaskRoute(task, describeRouteLock(connection));
    const copy = { task };
    const ownRelay = connection.usesCustomRelay;
    const key = task.taskId || task.operationId;
    try {
      let result;
      if (!ownRelay) {
        result = await recoverImageRequest(task.requestModel, task.operationId);
      } else if (task.taskId) {
        result = await resumeRelayImageTask(
          connection.apiBase,
          connection.apiKey,
          task.requestModel,
          task.taskId,
          DELAYS.relayImageTaskDeadline,
          this.progressOf(run, copy),
        );
      } else {
        throw new Error(RESUME_TEXTS.relayImageWithoutTask);
      }
      this.finish(run, copy.task, model, ownRelay, result, result.urls);
    } catch (error) {
      if (error instanceof MediaTaskStillProcessingError) return this.stillRunning(run, 'image', key, copy.task);
      throw error;
    }
  }

  private async pollAudio(run: Run, task: MediaTask): Promise<void> {
    const { model, connection } = this.connectionFor(task);
    assertMediaTaskRoute(task, describeRouteLock(connection));
    const copy = { task };
    const ownRelay = connection.usesCustomRelay;
    const key = task.taskId || task.operationId;
    try {
      let result;
      if (!ownRelay) {
        result = await recoverAudioRequest(task.requestModel, task.operationId);
      } else if (isSunoModel(task.requestModel) && task.taskId) {
        result = await resumeMusicTask(
          connection.apiBase,
          connection.apiKey,
          task.requestModel,
          task.taskId,
          this.progressOf(run, copy),
        );
      } else {
        throw new Error(RESUME_TEXTS.relayAudioWithoutTask);
      }
      if (this.isLive(run)) this.finishAudio(copy.task, model, ownRelay, result);
    } catch (error) {
      if (error instanceof MediaTaskStillProcessingError) return this.stillRunning(run, 'audio', key, copy.task);
      throw error;
    }
  }

  private stillRunning(run: Run, watcher: PollerKind, key: string, task: MediaTask): void {
    if (!this.isLive(run)) return;
    if (pastAgeLimit(task)) {
      const text = RESUME_TEXTS.attention[task.kind];
      this.write(run, {
        generationStatus: 'attention',
        generationError: text,
        mediaTask: flagMediaTaskAttention(task, text),
      });
      return;
    }
    this.write(run, {
      generationStatus: 'processing',
      generationError: undefined,
      mediaTask: markMediaTaskPolling(task),
    });
    this.recheckLater(watcher, key);
  }

  private finish(
    run: Run,
    task: MediaTask,
    model: ModelDefinition,
    ownRelay: boolean,
    result: Parameters<typeof resultPoints>[0],
    urls: readonly string[],
  ): void {
    if (!this.isLive(run)) return;
    const node = this.input!.node;
    const { sinks, t } = this.env;
    const isImage = task.kind === 'image';
    const points = resultPoints(result, ownRelay, isImage ? node.generationEstimatedPoints : undefined);
    const balance = resultBalance(result, ownRelay);
    let done = completeTaskWith(task, result, urls[0]);
    if (!ownRelay) done = announceOnce(done, points, balance, sinks.announce);
    sinks.changeContent(urls[0]);
    const name = node.name || t(isImage ? 'imageNode' : 'videoNode');
    addResultEntries(
      {
        type: isImage ? 'image' : 'video',
        urls: isImage ? urls : urls.slice(0, 1),
        names: isImage ? resultNames(name, urls.length) : [name],
        promptText: node.promptText?.trim() || undefined,
        modelId: node.generationModelId || result.requestedModel,
        result,
        modelName: model.name,
      },
      sinks,
    );
    sinks.updateNode(successPatch(done, result, isImage ? urls.length : 1, points, balance));
  }

  private finishAudio(task: MediaTask, model: ModelDefinition, ownRelay: boolean, result: MediaGenerationResult): void {
    const node = this.input!.node;
    const { sinks } = this.env;
    const points = resultPoints(result, ownRelay, node.generationEstimatedPoints);
    const balance = resultBalance(result, ownRelay);
    let done = completeTaskWith(task, result, result.url);
    if (!ownRelay) done = announceOnce(done, points, balance, sinks.announce);
    const tracks = buildAudioTracks(result, trackOptionsOf(node));
    const urls = tracks.audioTracks.map((entry) => entry.url);
    const active = tracks.audioTracks.find((entry) => entry.audioIndex === tracks.audioActiveTrackIndex);
    sinks.changeContent(active?.url ?? result.url);
    addResultEntries(
      {
        type: 'audio',
        urls,
        names: resultNames(node.name || RESUME_TEXTS.audioNodeName, urls.length, (index) => ` · 第${index + 1}首`),
        promptText: node.promptText?.trim() || undefined,
        modelId: node.generationModelId || result.requestedModel,
        result,
        modelName: model.name,
      },
      sinks,
    );
    sinks.updateNode({ ...tracks, ...successPatch(done, result, urls.length, points, balance) });
  }

  private fail(run: Run, task: MediaTask, error: unknown): void {
    if (!this.isLive(run)) return;
    const text = friendlyGenerationError(error);
    const mismatch = error instanceof MediaTaskRouteMismatchError;
    this.write(run, {
      generationStatus: 'failed',
      generationError: text,
      mediaTask: mismatch ? setMediaTaskError(task, text) : failMediaTask(task, text),
    });
  }
}
