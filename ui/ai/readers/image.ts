// Readers of image answers (OpenAI-style `data` lists, bare base64, relay task ids).
import { field, nonBlank } from './values';

/** Every image of the answer as a URL; bare base64 becomes a PNG data URL. */
export function findImageUrls(answer: unknown): string[] {
  const raw: unknown[] = [field(answer, 'url'), field(answer, 'b64_json')];
  const data = field(answer, 'data');
  if (Array.isArray(data)) for (const entry of data) raw.push(field(entry, 'url'), field(entry, 'b64_json'));
  return raw
    .map(nonBlank)
    .filter((value): value is string => value !== undefined)
    .map((value) => (/^(https?:\/\/|data:)/i.test(value) ? value : `data:image/png;base64,${value}`));
}

export function findImageTaskId(answer: unknown): string {
  const data = field(answer, 'data');
  const first = [field(answer, 'task_id'), field(answer, 'taskId'), field(data, 'task_id'), field(data, 'taskId')].find(
    (value) => value !== undefined && value !== null,
  );
  return typeof first === 'string' ? first.trim() : '';
}
