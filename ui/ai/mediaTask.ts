// The rules of one submitted media job. Its record is kept on its node, so a reload resumes the job
// instead of paying twice.
import { now } from '../foundation/clock';
import { randomBase36, randomUuid } from '../foundation/ids';
import type { RouteLock } from './connection';
import { normalizeRelayProtocol } from './relays';
import type { RelayProtocolId } from './catalog';
import type { MediaTask, MediaTaskKind } from '../canvas/records/mediaTask';

export const MEDIA_OPERATION_ID_PREFIX = 'zelk-media-';

/** The id that makes a submission idempotent upstream (`X-Zelk-Request-Id` / `Idempotency-Key`). */
export function createMediaOperationId(): string {
  const uuid = randomUuid();
  if (uuid) return MEDIA_OPERATION_ID_PREFIX + uuid;
  return `${MEDIA_OPERATION_ID_PREFIX}${now().toString(36)}-${randomBase36(10)}`;
}

/** How long after `createdAt` a task is still resumed without asking the user. */
export const MEDIA_TASK_MAX_AGE_MS: Readonly<Record<MediaTaskKind, number>> = {
  image: 600_000,
  audio: 1_200_000,
  video: 2_700_000,
};

/** The job may still run upstream: resume it, never submit it again. */
export class MediaTaskStillProcessingError extends Error {
  readonly taskId?: string;

  constructor(message: string, taskId?: string) {
    super(message);
    this.name = 'MediaTaskStillProcessingError';
    if (taskId) this.taskId = taskId;
  }
}

/** The route changed since the job was submitted; nothing is queried or submitted. */
export class MediaTaskRouteMismatchError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MediaTaskRouteMismatchError';
  }
}

function touch(task: MediaTask, patch: Partial<MediaTask>, remove: ReadonlyArray<keyof MediaTask> = []): MediaTask {
  const next: MediaTask = { ...task, ...patch, updatedAt: now() };
  for (const key of remove) delete next[key];
  return next;
}

export function createMediaTask(
  kind: MediaTaskKind,
  requestModel: string,
  relayProtocol?: RelayProtocolId | null,
  lock?: RouteLock | null,
): MediaTask {
  const at = now();
  const task: MediaTask = {
    kind,
    phase: 'pending',
    operationId: createMediaOperationId(),
    requestModel,
    createdAt: at,
    updatedAt: at,
  };
  if (relayProtocol) task.relayProtocol = relayProtocol;
  if (lock) {
    task.routeMode = lock.routeMode;
    task.provider = lock.provider;
    task.endpointHost = lock.endpointHost;
    task.providerRequestModel = lock.providerRequestModel;
    task.fallbackAllowed = lock.fallbackAllowed;
    if (lock.pointsCharged !== undefined) task.pointsCharged = lock.pointsCharged;
  }
  return task;
}

export const setMediaTaskError = (task: MediaTask, error: string): MediaTask => touch(task, { error });

export const markMediaTaskSubmitted = (task: MediaTask, taskId: string): MediaTask =>
  touch(task, { phase: 'processing', taskId }, ['error']);

export const markMediaTaskPolling = (task: MediaTask): MediaTask =>
  touch(task, { phase: 'processing', lastPolledAt: now() }, ['error']);

function progressNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim()) return Number(value);
  return NaN;
}

/** A value that is no number gives back the same record, untouched. */
export function setMediaTaskProgress(task: MediaTask, value: unknown): MediaTask {
  const number = progressNumber(value);
  if (!Number.isFinite(number)) return task;
  return touch(task, {
    providerProgressPercent: Math.min(99, Math.max(0, number)),
    lastPolledAt: now(),
    ...(task.taskId ? { phase: 'processing' as const } : {}),
  });
}

export interface MediaTaskResult {
  resultUrl?: string;
  providerModel?: string;
  actualRouteId?: string;
  billingRequestId?: string;
}

export function completeMediaTask(task: MediaTask, result: MediaTaskResult): MediaTask {
  const fields = ['resultUrl', 'providerModel', 'actualRouteId', 'billingRequestId'] as const;
  const present: MediaTaskResult = {};
  for (const field of fields) if (result[field] !== undefined) present[field] = result[field];
  return touch(task, { phase: 'success', providerProgressPercent: 100, ...present }, [
    'error',
    ...fields.filter((field) => result[field] === undefined),
  ]);
}

export const failMediaTask = (task: MediaTask, error: string): MediaTask => touch(task, { phase: 'failed', error });

/** Still running past its age limit: automatic resumption stops and the user decides. */
export const flagMediaTaskAttention = (task: MediaTask, error: string): MediaTask =>
  touch(task, { phase: 'attention', error });

export const retryMediaTask = (task: MediaTask): MediaTask =>
  touch(task, { phase: task.taskId ? 'processing' : 'pending' }, ['error']);

export const markMediaTaskBillingReported = (task: MediaTask): MediaTask => touch(task, { billingReported: true });

export function isMediaTaskExpired(task: MediaTask, at: number = now()): boolean {
  return at - task.createdAt >= MEDIA_TASK_MAX_AGE_MS[task.kind];
}

const TASK_KINDS: ReadonlySet<unknown> = new Set(['image', 'audio', 'video']);

/** A stored record that names a job this client can resume: operation id, kind and creation time. */
export function isMediaTaskRecord(task: unknown): task is MediaTask {
  if (typeof task !== 'object' || task === null) return false;
  const record = task as Partial<MediaTask>;
  if (typeof record.operationId !== 'string' || !record.operationId.trim() || !TASK_KINDS.has(record.kind))
    return false;
  return typeof record.createdAt === 'number' && Number.isFinite(record.createdAt);
}

/** A stored record without operation id, kind or creation time cannot be resumed, so it reads as inactive. */
export function isMediaTaskActive(task: MediaTask | null | undefined): boolean {
  return isMediaTaskRecord(task) && (task.phase === 'pending' || task.phase === 'processing');
}

const lower = (text: string | undefined) => (text ?? '').toLowerCase();

function sameRoute(task: MediaTask, current: RouteLock): boolean {
  return (
    task.routeMode === current.routeMode &&
    (task.provider ?? '') === current.provider &&
    lower(task.endpointHost) === lower(current.endpointHost) &&
    normalizeRelayProtocol(task.relayProtocol) === normalizeRelayProtocol(current.relayProtocol) &&
    task.providerRequestModel === current.providerRequestModel &&
    task.fallbackAllowed === current.fallbackAllowed
  );
}

function routeMismatchMessage(task: MediaTask, current: RouteLock): string {
  const recorded = task.provider || task.endpointHost || '';
  const configured = current.provider || current.endpointHost;
  return (
    `原任务锁定为 ${recorded} / ${task.providerRequestModel ?? task.requestModel}，` +
    `当前配置是 ${configured} / ${current.providerRequestModel}。` +
    '为避免查询其他中转，本次已停止恢复；任务不会重新提交，也不会重复扣点。'
  );
}

/**
 * Refuses to resume a task on another route than the one it was sent to. The route mode is compared
 * whenever recorded, so a cloud task (recorded with an empty host) is never resumed against an own relay.
 */
export function assertMediaTaskRoute(task: MediaTask, current: RouteLock): void {
  if (task.routeMode && task.routeMode !== current.routeMode) {
    throw new MediaTaskRouteMismatchError(routeMismatchMessage(task, current));
  }
  if (!task.routeMode || !task.endpointHost || !task.providerRequestModel) return;
  if (!sameRoute(task, current)) throw new MediaTaskRouteMismatchError(routeMismatchMessage(task, current));
}

export type GenerationStage = 'submitting' | 'processing' | 'committing';

export interface GenerationProgressInput {
  isCommittingResult?: boolean;
  providerProgressPercent?: number | null;
  hasUpstreamTask?: boolean;
}

export interface GenerationProgress {
  /** null while the provider reports no progress (the bar is then indeterminate). */
  percent: number | null;
  stage: GenerationStage;
  isDeterminate: boolean;
}

export function describeGenerationProgress(input: GenerationProgressInput): GenerationProgress {
  if (input.isCommittingResult) return { percent: 100, stage: 'committing', isDeterminate: true };
  const stage: GenerationStage = input.hasUpstreamTask ? 'processing' : 'submitting';
  const progress = input.providerProgressPercent;
  if (typeof progress === 'number' && progress >= 0)
    return { percent: Math.min(99, progress), stage, isDeterminate: true };
  return { percent: null, stage, isDeterminate: false };
}
