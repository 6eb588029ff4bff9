// The tolerant readers of generation answers over arbitrary JSON: each answers a value of its own
// type and never throws, however odd, deep or shared the answer is.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  attachMusicTracks,
  findFirstAudioUrl,
  findMusicTaskId,
  findSpeechAudioUrl,
  parseMusicTracks,
  readMusicStatus,
} from './audio';
import { readBillingRecord, readPointsBalance, readPointsConsumed, readProviderCost } from './billing';
import { findImageTaskId, findImageUrls } from './image';
import {
  collectResponseObjects,
  findFailureReason,
  findReportedModel,
  findReportedResolution,
  findTaskId,
  findVideoUrl,
  readProgressPercent,
  readTaskStatus,
} from './responseObjects';
import { findFileId, findVoicePreviewUrl } from './voice';

const RUNS = 300;
// generous: the suite runs in parallel on loaded machines; a reader that hangs still fails
const TIME_LIMIT_MS = 30_000;

// Keys the readers look for, so generated answers reach past their first test.
const KEYS = [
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
  'detail',
  'video',
  'videos',
  'video_url',
  'videoUrl',
  'media',
  'artifacts',
  'url',
  'id',
  'task_id',
  'taskId',
  'status',
  'progress',
  'percent',
  'progress_percent',
  'message',
  'fail_reason',
  'audio',
  'audio_url',
  'audioUrl',
  'sunoData',
  'clips',
  'stems',
  'stem_type',
  'title',
  'file',
  'file_id',
  'fileId',
  'preview_url',
  'demo_audio',
  'cost',
  'usage',
  'zelkBilling',
  'pointsConsumed',
  'pointsBalance',
  'billing',
  'model',
  'resolution',
  'b64_json',
  'images',
  '__proto__',
];

const text = fc.oneof(
  fc.string(),
  fc.constantFrom('https://x/a.png', 'data:image/png;base64,iVBOR', 'blob:x', ' ', 'succeeded', 'FAILED', '{', '[1'),
);
const answer = fc.letrec<{ value: unknown }>((tie) => ({
  value: fc.oneof(
    { depthSize: 'small', withCrossShrink: true },
    text,
    fc.double(),
    fc.integer(),
    fc.boolean(),
    fc.constant(null),
    fc.array(tie('value'), { maxLength: 4 }),
    fc.dictionary(fc.oneof(fc.constantFrom(...KEYS), fc.string()), tie('value'), { maxKeys: 5 }),
    // answers that carry more JSON inside a string
    tie('value').map((inner) => JSON.stringify(inner) ?? ''),
  ),
})).value;

/** An answer nested far past every reader's depth limit, through the keys they follow. */
function deepAnswer(depth: number, key: string): unknown {
  let value: unknown = { url: 'https://x/deep.mp4', status: 'done', task_id: 'deep-task-id' };
  for (let level = 0; level < depth; level += 1) value = level % 2 ? [value] : { [key]: value };
  return value;
}

/** One object reached along many paths: a search that does not remember what it saw is exponential. */
function sharedAnswer(levels: number, key: string): unknown {
  let value: unknown = { id: 'leaf' };
  for (let level = 0; level < levels; level += 1) value = { [key]: [value, value, value], data: value };
  return value;
}

const isText = (value: unknown) => typeof value === 'string';
const isNumberOrNothing = (value: unknown) => value === undefined || Number.isFinite(value);

const READERS: Array<[string, (answer: unknown) => unknown, (value: unknown) => boolean]> = [
  ['findTaskId', findTaskId, isText],
  ['findVideoUrl', findVideoUrl, isText],
  ['readProgressPercent', readProgressPercent, isNumberOrNothing],
  ['readTaskStatus', readTaskStatus, isText],
  ['findReportedResolution', findReportedResolution, (value) => value === undefined || isText(value)],
  ['findReportedModel', findReportedModel, (value) => value === undefined || isText(value)],
  ['findFailureReason', findFailureReason, isText],
  ['collectResponseObjects', collectResponseObjects, Array.isArray],
  ['findImageUrls', findImageUrls, (value) => Array.isArray(value) && value.every(isText)],
  ['findImageTaskId', findImageTaskId, isText],
  ['findSpeechAudioUrl', findSpeechAudioUrl, isText],
  ['findFirstAudioUrl', findFirstAudioUrl, isText],
  ['findMusicTaskId', findMusicTaskId, isText],
  ['readMusicStatus', readMusicStatus, isText],
  ['parseMusicTracks', parseMusicTracks, (value) => Array.isArray(value) && value.every((t) => isText(t.url))],
  [
    'attachMusicTracks',
    (value) => attachMusicTracks({ url: '', requestedModel: 'm' }, value, { action: 'stems' }),
    (v) => isText((v as { url: unknown }).url),
  ],
  ['findFileId', findFileId, isText],
  ['findVoicePreviewUrl', findVoicePreviewUrl, isText],
  ['readProviderCost', readProviderCost, isNumberOrNothing],
  ['readBillingRecord', readBillingRecord, (value) => value === undefined || typeof value === 'object'],
  ['readPointsConsumed', readPointsConsumed, isNumberOrNothing],
  ['readPointsBalance', readPointsBalance, isNumberOrNothing],
];

describe('tolerant answer readers', () => {
  it(
    'answer a value of their own type for any JSON answer',
    () => {
      fc.assert(
        fc.property(answer, (value) => {
          for (const [name, read, typed] of READERS) {
            const result = read(value);
            if (!typed(result)) throw new Error(`${name} answered ${JSON.stringify(result)}`);
          }
        }),
        { numRuns: RUNS },
      );
    },
    TIME_LIMIT_MS,
  );

  it(
    'stay bounded on very deep and heavily shared answers',
    () => {
      for (const key of ['data', 'result', 'output', 'task', 'response', 'clips']) {
        for (const value of [deepAnswer(20_000, key), sharedAnswer(40, key)]) {
          const started = performance.now();
          for (const [name, read, typed] of READERS) {
            expect(typed(read(value)), name).toBe(true);
          }
          expect(performance.now() - started).toBeLessThan(5_000);
        }
      }
    },
    TIME_LIMIT_MS,
  );
});
