// Readers of voice-clone answers: the uploaded file's id and the preview of the new voice.
import { field, isRecord, memoizeByDepth, nonBlank } from './values';

const MAX_DEPTH = 5;

const idText = (value: unknown): string | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? String(value) : nonBlank(value);

export function findFileId(answer: unknown): string {
  const search = memoizeByDepth((value: unknown, depth: number): string => {
    if (depth > MAX_DEPTH) return '';
    if (Array.isArray(value)) {
      for (const element of value) {
        const hit = search(element, depth + 1);
        if (hit) return hit;
      }
      return '';
    }
    if (!isRecord(value)) return '';
    for (const key of ['file_id', 'fileId', 'id']) {
      const id = idText(value[key]);
      if (id) return id;
    }
    for (const key of ['file', 'data', 'result']) {
      if (value[key] === undefined) continue;
      const hit = search(value[key], depth + 1);
      if (hit) return hit;
    }
    return '';
  });
  return search(answer, 0);
}

export function findVoicePreviewUrl(answer: unknown): string {
  const data = field(answer, 'data');
  const candidates = [
    field(answer, 'demo_audio'),
    field(answer, 'demoAudio'),
    field(answer, 'preview_url'),
    field(answer, 'previewUrl'),
    field(data, 'demo_audio'),
    field(data, 'preview_url'),
  ];
  return candidates.map(nonBlank).find((url) => url !== undefined) ?? '';
}
