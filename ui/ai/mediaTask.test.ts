import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { setRandomSource } from '../foundation/ids';
import type { RouteLock } from './connection';
import {
  assertMediaTaskRoute,
  completeMediaTask,
  createMediaOperationId,
  createMediaTask,
  describeGenerationProgress,
  failMediaTask,
  flagMediaTaskAttention,
  isMediaTaskActive,
  isMediaTaskExpired,
  markMediaTaskBillingReported,
  markMediaTaskPolling,
  markMediaTaskSubmitted,
  MediaTaskRouteMismatchError,
  MediaTaskStillProcessingError,
  retryMediaTask,
  setMediaTaskError,
  setMediaTaskProgress,
} from './mediaTask';
import type { MediaTask } from '../canvas/records/mediaTask';

const MINUTE = 60_000;
const customLock: RouteLock = {
  routeMode: 'custom',
  provider: 'wetoken',
  endpointHost: 'api.wetoken.ai',
  relayProtocol: 'wetoken-seedance-v3',
  providerRequestModel: 'doubao-seedance-2-0',
  fallbackAllowed: false,
  pointsCharged: 0,
};
const officialLock: RouteLock = {
  routeMode: 'official',
  provider: 'unknown',
  endpointHost: '',
  relayProtocol: 'openai-v1',
  providerRequestModel: 'doubao-seedance-2-0-260128',
  fallbackAllowed: true,
};

describe('media task', () => {
  let clock: ReturnType<typeof createManualClock>;
  beforeEach(() => {
    clock = createManualClock(1_000_000);
    setClock(clock);
  });
  afterEach(() => {
    setClock(null);
    setRandomSource(null);
    vi.unstubAllGlobals();
  });

  it('gets a zelk-media- operation id, with or without a UUID generator', () => {
    expect(createMediaOperationId()).toMatch(
      /^zelk-media-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/,
    );
    vi.stubGlobal('crypto', {});
    setRandomSource(() => 0.5);
    expect(createMediaOperationId()).toBe(`zelk-media-${(1_000_000).toString(36)}-iiiiiiiiii`);
  });

  it('starts pending with the lock copied', () => {
    const task = createMediaTask('video', 'doubao-seedance-2-0', 'wetoken-seedance-v3', customLock);
    expect(task).toMatchObject({
      kind: 'video',
      phase: 'pending',
      requestModel: 'doubao-seedance-2-0',
      relayProtocol: 'wetoken-seedance-v3',
      routeMode: 'custom',
      provider: 'wetoken',
      endpointHost: 'api.wetoken.ai',
      providerRequestModel: 'doubao-seedance-2-0',
      fallbackAllowed: false,
      pointsCharged: 0,
      createdAt: 1_000_000,
      updatedAt: 1_000_000,
    });
    const official = createMediaTask('image', 'gpt-image-2', null, officialLock);
    expect(official).not.toHaveProperty('relayProtocol');
    expect(official).not.toHaveProperty('pointsCharged');
  });

  it('moves through its phases without changing the given record', () => {
    const created = createMediaTask('image', 'gpt-image-2');
    const frozen = structuredClone(created);
    clock.advance(10);
    const steps: Array<[string, MediaTask, Partial<MediaTask>]> = [];
    const submitted = markMediaTaskSubmitted(setMediaTaskError(created, 'lost answer'), 'task-1');
    steps.push(['submitted', submitted, { phase: 'processing', taskId: 'task-1', updatedAt: 1_000_010 }]);
    const polled = markMediaTaskPolling(setMediaTaskError(submitted, 'x'));
    steps.push(['polling', polled, { phase: 'processing', lastPolledAt: 1_000_010 }]);
    steps.push(['failed', failMediaTask(polled, 'boom'), { phase: 'failed', error: 'boom' }]);
    const attention = flagMediaTaskAttention(polled, 'slow');
    steps.push(['attention', attention, { phase: 'attention', error: 'slow' }]);
    steps.push(['retry with id', retryMediaTask(attention), { phase: 'processing' }]);
    steps.push(['retry without id', retryMediaTask(failMediaTask(created, 'x')), { phase: 'pending' }]);
    steps.push(['billing', markMediaTaskBillingReported(created), { billingReported: true }]);
    for (const [label, task, expected] of steps) expect(task, label).toMatchObject(expected);
    for (const task of [submitted, polled, retryMediaTask(attention)]) expect(task).not.toHaveProperty('error');
    expect(created).toEqual(frozen);
  });

  it.each([
    [120, 99],
    [-5, 0],
    ['42', 42],
    [12.5, 12.5],
  ])('stores progress %s as %s', (value, stored) => {
    const task = markMediaTaskSubmitted(createMediaTask('video', 'm'), 't');
    expect(setMediaTaskProgress(task, value).providerProgressPercent).toBe(stored);
  });

  it('ignores progress that is no number and keeps a task without id pending', () => {
    const task = createMediaTask('video', 'm');
    for (const value of ['abc', '', null, undefined, {}, Infinity])
      expect(setMediaTaskProgress(task, value)).toBe(task);
    expect(setMediaTaskProgress(task, 50).phase).toBe('pending');
    expect(setMediaTaskProgress({ ...task, phase: 'failed', taskId: 't' }, 50).phase).toBe('processing');
  });

  it('completes with the result fields and clears older ones', () => {
    const task = { ...createMediaTask('video', 'm'), billingRequestId: 'old', providerModel: 'old', error: 'e' };
    const done = completeMediaTask(task, { resultUrl: 'https://x/v.mp4', actualRouteId: 'route-a' });
    expect(done).toMatchObject({
      phase: 'success',
      providerProgressPercent: 100,
      resultUrl: 'https://x/v.mp4',
      actualRouteId: 'route-a',
    });
    expect(done).not.toHaveProperty('billingRequestId');
    expect(done).not.toHaveProperty('providerModel');
    expect(done).not.toHaveProperty('error');
  });

  it.each([
    ['video', 44 * MINUTE, false],
    ['video', 45 * MINUTE, true],
    ['image', 10 * MINUTE - 1, false],
    ['image', 10 * MINUTE, true],
    ['audio', 20 * MINUTE, true],
  ] as const)('a %s task %s ms old is expired: %s', (kind, age, expired) => {
    const task = createMediaTask(kind, 'm');
    expect(isMediaTaskExpired(task, task.createdAt + age)).toBe(expired);
  });

  it('is active only while pending or processing with an operation id', () => {
    const task = createMediaTask('audio', 'm');
    expect(isMediaTaskActive(task)).toBe(true);
    expect(isMediaTaskActive(markMediaTaskPolling(task))).toBe(true);
    expect(isMediaTaskActive(failMediaTask(task, 'x'))).toBe(false);
    expect(isMediaTaskActive({ ...task, operationId: '' })).toBe(false);
    expect(isMediaTaskActive(undefined)).toBe(false);
  });

  it.each([
    ['no kind', { kind: undefined }],
    ['an unknown kind', { kind: 'hologram' }],
    ['no creation time', { createdAt: undefined }],
    ['a creation time that is no number', { createdAt: '2026' }],
    ['an unknown phase', { phase: 'queued' }],
  ])('a stored task with %s reads as inactive', (_case, fields) => {
    const stored = { ...createMediaTask('image', 'm'), ...fields } as unknown as MediaTask;
    expect(isMediaTaskActive(stored)).toBe(false);
  });

  it('carries the error names the callers test for', () => {
    const still = new MediaTaskStillProcessingError('still running', 'task-9');
    expect([still.name, still.message, still.taskId]).toEqual([
      'MediaTaskStillProcessingError',
      'still running',
      'task-9',
    ]);
    expect(new MediaTaskStillProcessingError('lost').taskId).toBeUndefined();
    expect(new MediaTaskRouteMismatchError('x').name).toBe('MediaTaskRouteMismatchError');
  });
});

describe('assertMediaTaskRoute', () => {
  const customTask = {
    ...createMediaTask('video', 'm', 'wetoken-seedance-v3', customLock),
    endpointHost: 'API.WeToken.ai',
  };
  const officialTask = createMediaTask('video', 'm', null, officialLock);

  it('accepts the same route with the host in another case', () => {
    expect(() => assertMediaTaskRoute(customTask, customLock)).not.toThrow();
    expect(() => assertMediaTaskRoute(officialTask, { ...officialLock, providerRequestModel: 'other' })).not.toThrow();
    expect(() => assertMediaTaskRoute(createMediaTask('video', 'm'), customLock)).not.toThrow();
  });

  it('refuses a changed relay model id with the full text', () => {
    expect(() => assertMediaTaskRoute(customTask, { ...customLock, providerRequestModel: 'seedance-fast' })).toThrow(
      new MediaTaskRouteMismatchError(
        '原任务锁定为 wetoken / doubao-seedance-2-0，当前配置是 wetoken / seedance-fast。为避免查询其他中转，本次已停止恢复；任务不会重新提交，也不会重复扣点。',
      ),
    );
  });

  it.each([
    ['protocol', { relayProtocol: 'zizi-v8' }],
    ['host', { endpointHost: 'other.wetoken.ai' }],
    ['provider', { provider: 'zizi' }],
    ['fallback', { fallbackAllowed: true }],
  ] as const)('refuses a changed %s', (_label, patch) => {
    expect(() => assertMediaTaskRoute(customTask, { ...customLock, ...patch })).toThrow(MediaTaskRouteMismatchError);
  });

  it('never resumes a cloud task against an own relay, or the reverse', () => {
    expect(() => assertMediaTaskRoute(officialTask, customLock)).toThrow(
      '原任务锁定为 unknown / doubao-seedance-2-0-260128，当前配置是 wetoken / doubao-seedance-2-0。',
    );
    expect(() => assertMediaTaskRoute(customTask, officialLock)).toThrow(MediaTaskRouteMismatchError);
  });
});

describe('describeGenerationProgress', () => {
  it.each([
    [{ isCommittingResult: true, providerProgressPercent: 10, hasUpstreamTask: true }, 100, 'committing', true],
    [{ providerProgressPercent: 150, hasUpstreamTask: true }, 99, 'processing', true],
    [{ providerProgressPercent: 0, hasUpstreamTask: false }, 0, 'submitting', true],
    [{ providerProgressPercent: -1, hasUpstreamTask: true }, null, 'processing', false],
    [{ providerProgressPercent: null, hasUpstreamTask: false }, null, 'submitting', false],
  ])('%o → %s %s', (input, percent, stage, isDeterminate) => {
    expect(describeGenerationProgress(input)).toEqual({ percent, stage, isDeterminate });
  });
});
