// Readers of speech and music answers: audio URLs, music tracks with stem types, task ids and status.
import type { MediaGenerationResult, MusicTrack } from './results';
import { field, isRecord, memoizeByDepth, nonBlank, parseEmbeddedJson, type JsonObject } from './values';

export function findSpeechAudioUrl(answer: unknown): string {
  const data = field(answer, 'data');
  const d = Array.isArray(data) ? data[0] : data;
  if (typeof d === 'string') return d;
  const base64 = nonBlank(field(answer, 'b64_json')) ?? nonBlank(field(d, 'b64_json'));
  if (base64) return `data:audio/mpeg;base64,${base64}`;
  const candidates = ['url', 'audio_url', 'output'].map((key) => field(answer, key));
  candidates.push(...['url', 'audio_url', 'output'].map((key) => field(d, key)));
  return candidates.find((value): value is string => typeof value === 'string' && value !== '') ?? '';
}

const isAudioUrl = (text: string) => /^(https?:\/\/|data:audio\/|blob:)/i.test(text);

/** Trimmed, lower-cased, every run of blanks and hyphens made one "_". */
export const normalizeStemType = (value: string): string =>
  value
    .trim()
    .toLowerCase()
    .replace(/[\s-]+/g, '_');

const STEM_ROLE_WORDS = ['vocal', 'instrumental', 'accompaniment', 'drum', 'bass', 'piano', 'guitar', 'stem'];

const normalizedText = (value: unknown) => (typeof value === 'string' ? normalizeStemType(value) : '');

export function readStemType(track: JsonObject): string {
  for (const key of ['stem_type', 'stemType', 'stem']) {
    const stem = normalizedText(track[key]);
    if (stem) return stem;
  }
  for (const key of ['track_role', 'trackRole', 'role']) {
    const role = normalizedText(track[key]);
    if (STEM_ROLE_WORDS.some((word) => role.includes(word))) return role;
  }
  const title = ['title', 'name', 'label'].map((key) => normalizedText(track[key])).find((text) => text) ?? '';
  return stemTypeOfTitle(title);
}

/**
 * The stem a normalised title names: an accompaniment, a lead vocal, or none. "no_" must begin a
 * word: "piano_vocal" is a vocal track, not one without vocals.
 */
export function stemTypeOfTitle(title: string): '' | 'accompaniment' | 'lead_vocal' {
  if (/without_.*lead_?vocal|(^|_)no_.*vocal|instrumental|accompaniment/.test(title)) return 'accompaniment';
  if (/vocal/.test(title)) return 'lead_vocal';
  return '';
}

const TRACK_URL_KEYS = [
  'audio_url',
  'audioUrl',
  'source_audio_url',
  'sourceAudioUrl',
  'stream_audio_url',
  'streamAudioUrl',
  'cld2AudioUrl',
  'mp3_url',
  'url',
];

export function readMusicTrack(value: unknown, audioIndex: number): MusicTrack | undefined {
  if (!isRecord(value)) return undefined;
  const url = TRACK_URL_KEYS.map((key) => nonBlank(value[key])).find((text) => text !== undefined && isAudioUrl(text));
  if (!url) return undefined;
  const track: MusicTrack = { audioIndex, url };
  const audioId = nonBlank(value.audio_id);
  if (audioId) track.audioId = audioId;
  const title = nonBlank(value.title);
  if (title) track.title = title;
  const stemType = readStemType(value);
  if (stemType) track.stemType = stemType;
  if (typeof value.duration === 'number' && Number.isFinite(value.duration) && value.duration > 0) {
    track.duration = value.duration;
  }
  if (typeof value.lyrics === 'string' && value.lyrics.trim()) track.lyrics = value.lyrics;
  const tags = nonBlank(value.tags);
  if (tags) track.tags = tags;
  const imageUrl = nonBlank(value.image_url) ?? nonBlank(value.imageUrl);
  if (imageUrl) track.imageUrl = imageUrl;
  return track;
}

function withoutDuplicateUrls(tracks: MusicTrack[]): MusicTrack[] {
  const seen = new Set<string>();
  return tracks.filter((track) => !seen.has(track.url) && !!seen.add(track.url));
}

function tracksOfList(list: readonly unknown[]): MusicTrack[] {
  return list.map((element, index) => readMusicTrack(element, index + 1)).filter((t): t is MusicTrack => !!t);
}

const MUSIC_MAX_DEPTH = 7;
const TRACK_LIST_KEYS = ['music', 'clips', 'sunoData', 'audioData'];
const TRACK_CONTAINERS = ['data', 'result', 'response', 'output'];

export function parseMusicTracks(answer: unknown): MusicTrack[] {
  const search = memoizeByDepth((value: unknown, depth: number): MusicTrack[] => {
    if (depth > MUSIC_MAX_DEPTH) return [];
    if (typeof value === 'string') {
      const text = value.trim();
      if (isAudioUrl(text)) return [{ audioIndex: 1, url: text }];
      const parsed = parseEmbeddedJson(text);
      return parsed === undefined ? [] : search(parsed, depth + 1);
    }
    if (Array.isArray(value)) {
      const direct = tracksOfList(value);
      if (direct.length > 0) return withoutDuplicateUrls(direct);
      return withoutDuplicateUrls(value.flatMap((element) => search(element, depth + 1)));
    }
    if (!isRecord(value)) return [];
    for (const key of TRACK_LIST_KEYS) {
      const list = value[key];
      if (!Array.isArray(list)) continue;
      const tracks = tracksOfList(list);
      if (tracks.length > 0) return withoutDuplicateUrls(tracks);
    }
    for (const key of TRACK_CONTAINERS) {
      if (value[key] === undefined) continue;
      const tracks = search(value[key], depth + 1);
      if (tracks.length > 0) return tracks;
    }
    const own = readMusicTrack(value, 1);
    return own ? [own] : [];
  });
  return search(answer, 0);
}

export function findFirstAudioUrl(answer: unknown): string {
  return parseMusicTracks(answer)[0]?.url ?? '';
}

export interface AttachMusicTracksOptions {
  action?: string;
  stemType?: string;
}

/** Puts the answer's tracks on the result; a stems request fills in the stem type it asked for. */
export function attachMusicTracks<R extends MediaGenerationResult>(
  result: R,
  answer: unknown,
  options: AttachMusicTracksOptions = {},
): R {
  let tracks = parseMusicTracks(answer);
  if (tracks.length === 0) return result;
  if (options.action === 'stems') {
    const fallback = normalizeStemType(options.stemType?.trim() ? options.stemType : 'lead_vocal');
    tracks = tracks.map((track) => (track.stemType ? track : { ...track, stemType: fallback }));
  }
  return { ...result, url: tracks[0].url, tracks };
}

const MUSIC_TASK_MAX_DEPTH = 6;
const MUSIC_TASK_CONTAINERS = ['data', 'task', 'result', 'response', 'metadata'];
const LOOSE_TASK_ID = /^[A-Za-z0-9][A-Za-z0-9._:-]*$/;
const LOOSE_TASK_ID_MIN_LENGTH = 8;

/** A direct candidate sits under an id key; an indirect one must also look like an id. */
export function findMusicTaskId(answer: unknown): string {
  const candidate = (value: unknown, direct: boolean): string => {
    if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
    if (typeof value !== 'string') return '';
    const text = value.trim();
    if (!text || /^(https?:\/\/|data:|blob:)/i.test(text)) return '';
    if (text.startsWith('{') || text.startsWith('[')) {
      const parsed = parseEmbeddedJson(text);
      return parsed === undefined ? '' : search(parsed, 0);
    }
    if (direct) return text;
    return LOOSE_TASK_ID.test(text) && text.length >= LOOSE_TASK_ID_MIN_LENGTH ? text : '';
  };
  const search = memoizeByDepth((value: unknown, depth: number): string => {
    if (depth > MUSIC_TASK_MAX_DEPTH) return '';
    if (typeof value === 'string' || typeof value === 'number') return candidate(value, false);
    if (Array.isArray(value)) {
      for (const element of value) {
        const hit = search(element, depth + 1);
        if (hit) return hit;
      }
      return '';
    }
    if (!isRecord(value)) return '';
    for (const key of ['task_id', 'taskId', 'id']) {
      const hit = candidate(value[key], true);
      if (hit) return hit;
    }
    for (const key of MUSIC_TASK_CONTAINERS) {
      if (value[key] === undefined) continue;
      const hit = search(value[key], depth + 1);
      if (hit) return hit;
    }
    return '';
  });
  return search(answer, 0);
}

export function readMusicStatus(answer: unknown): string {
  const text = (value: unknown) =>
    typeof value === 'string' || typeof value === 'number' ? String(value).trim().toLowerCase() : '';
  return text(field(answer, 'status')) || text(field(field(answer, 'data'), 'status'));
}
