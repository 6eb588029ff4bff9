// Readers that search a task answer (cloud or relay) for its id, URL, progress, status and failure.
import { isRecord, memoizeByDepth, nonBlank, parseEmbeddedJson, toFiniteNumber, type JsonObject } from './values';

const MAX_DEPTH = 5;

const COLLECT_CONTAINERS = [
  'data',
  'result',
  'results',
  'output',
  'outputs',
  'content',
  'metadata',
  'task',
  'response',
  'error',
  'details',
  'video',
  'videos',
  'video_url',
  'videoUrl',
  'media',
  'artifacts',
];

/** Every object of the answer, breadth-first to depth 5, each object once. */
export function collectResponseObjects(answer: unknown): JsonObject[] {
  const collected: JsonObject[] = [];
  const seen = new Set<object>();
  const queue: Array<[unknown, number]> = [[answer, 0]];
  for (let head = 0; head < queue.length; head++) {
    const [value, depth] = queue[head];
    if (depth > MAX_DEPTH) continue;
    if (Array.isArray(value)) {
      for (const element of value) queue.push([element, depth + 1]);
      continue;
    }
    if (!isRecord(value) || seen.has(value)) continue;
    seen.add(value);
    collected.push(value);
    for (const key of COLLECT_CONTAINERS) if (value[key] !== undefined) queue.push([value[key], depth + 1]);
  }
  return collected;
}

/** The first object's first present id key decides for that object; only a non-blank string counts. */
export function findTaskId(answer: unknown): string {
  for (const object of collectResponseObjects(answer)) {
    const key = ['task_id', 'taskId', 'id'].find((k) => object[k] !== undefined && object[k] !== null);
    const id = key === undefined ? undefined : nonBlank(object[key]);
    if (id) return id;
  }
  return '';
}

const VIDEO_URL_SOURCES = [
  'video_url',
  'videoUrl',
  'url',
  'output',
  'output_url',
  'outputUrl',
  'result_url',
  'resultUrl',
  'download_url',
  'downloadUrl',
  'content',
  'result',
];
const VIDEO_URL_KEYS = [
  'video_url',
  'videoUrl',
  'url',
  'output',
  'output_url',
  'outputUrl',
  'result_url',
  'resultUrl',
  'download_url',
  'downloadUrl',
  'file_url',
  'fileUrl',
];
const VIDEO_URL_CONTAINERS = [
  'data',
  'result',
  'results',
  'output',
  'outputs',
  'content',
  'metadata',
  'video',
  'videos',
  'media',
  'artifacts',
];

const isVideoUrl = (text: string) => /^(https?:\/\/|data:video\/|blob:)/i.test(text);

export function findVideoUrl(answer: unknown): string {
  const search = memoizeByDepth((value: unknown, depth: number): string => {
    if (depth > MAX_DEPTH) return '';
    if (typeof value === 'string') {
      const text = value.trim();
      if (isVideoUrl(text)) return text;
      const parsed = parseEmbeddedJson(text);
      return parsed === undefined ? '' : search(parsed, depth + 1);
    }
    if (Array.isArray(value)) {
      for (const element of value) {
        const hit = search(element, depth + 1);
        if (hit) return hit;
      }
      return '';
    }
    if (!isRecord(value)) return '';
    for (const key of [...VIDEO_URL_KEYS, ...VIDEO_URL_CONTAINERS]) {
      if (value[key] === undefined) continue;
      const hit = search(value[key], depth + 1);
      if (hit) return hit;
    }
    return '';
  });
  for (const object of collectResponseObjects(answer)) {
    const sources = VIDEO_URL_SOURCES.map((key) => object[key]);
    if (isRecord(object.metadata)) sources.push(object.metadata);
    const hit = search(
      sources.filter((v) => v !== undefined),
      0,
    );
    if (hit) return hit;
  }
  return '';
}

const PROGRESS_KEYS = ['progress', 'percent', 'percentage', 'progress_percent', 'progressPercent'];
const PROGRESS_CONTAINERS = ['data', 'result', 'output', 'task', 'response', 'metadata'];

/** 0..100; a fraction in (0, 1] is read as a share. Only numbers and numeric strings count. */
export function readProgressPercent(answer: unknown): number | undefined {
  const search = memoizeByDepth((value: unknown, depth: number): number | undefined => {
    if (depth > MAX_DEPTH) return undefined;
    if (Array.isArray(value)) {
      for (const element of value) {
        const hit = search(element, depth + 1);
        if (hit !== undefined) return hit;
      }
      return undefined;
    }
    if (!isRecord(value)) return undefined;
    for (const key of PROGRESS_KEYS) {
      const number = toFiniteNumber(value[key]);
      if (number === undefined || number < 0) continue;
      const percent = number > 0 && number <= 1 ? number * 100 : number;
      return Math.min(100, Math.max(0, percent));
    }
    for (const key of PROGRESS_CONTAINERS) {
      if (value[key] === undefined) continue;
      const hit = search(value[key], depth + 1);
      if (hit !== undefined) return hit;
    }
    return undefined;
  });
  return search(answer, 0);
}

const TERMINAL_STATUSES = new Set([
  'completed',
  'done',
  'succeeded',
  'success',
  'failure',
  'failed',
  'error',
  'expired',
  'canceled',
  'cancelled',
]);

const asText = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';

/** A terminal status anywhere in the answer wins over a running one found earlier. */
export function readTaskStatus(answer: unknown): string {
  const statuses: string[] = [];
  for (const object of collectResponseObjects(answer)) {
    const status = asText(object.status).trim().toLowerCase() || asText(object.state).trim().toLowerCase();
    if (status) statuses.push(status);
  }
  return statuses.find((status) => TERMINAL_STATUSES.has(status)) ?? statuses[0] ?? '';
}

function findFirstText(answer: unknown, key: string): string | undefined {
  for (const object of collectResponseObjects(answer)) {
    const text = nonBlank(object[key]);
    if (text) return text;
  }
  return undefined;
}

export const findReportedResolution = (answer: unknown): string | undefined => findFirstText(answer, 'resolution');

export const findReportedModel = (answer: unknown): string | undefined => findFirstText(answer, 'model');

const REASON_KEYS = ['fail_reason', 'failure_reason', 'error_message', 'message', 'detail', 'error'];

/** The first reason found, blanks collapsed, with the object's error code appended when it adds something. */
export function findFailureReason(answer: unknown): string {
  for (const object of collectResponseObjects(answer)) {
    const raw = REASON_KEYS.map((key) => nonBlank(object[key])).find((text) => text !== undefined);
    if (!raw) continue;
    const reason = raw.replace(/\s+/g, ' ');
    const code = nonBlank(object.code);
    return code && !reason.toLowerCase().includes(code.toLowerCase()) ? `${reason}（${code}）` : reason;
  }
  return '';
}
