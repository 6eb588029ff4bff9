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
import { costToPoints, type MediaGenerationResult } from './results';
import { findFileId, findVoicePreviewUrl } from './voice';

const cyclic = () => {
  const answer: Record<string, unknown> = { status: 'running' };
  answer.data = answer;
  answer.result = [answer, { task_id: 'deep-task' }];
  return answer;
};

// Every key the readers look under points back at the same object: a search that is not bounded per
// object would walk it once per path (tens of millions of paths at depth 5).
const lattice = () => {
  const node: Record<string, unknown> = {};
  const keys = ['data', 'result', 'results', 'output', 'outputs', 'content', 'metadata', 'task', 'response', 'file'];
  keys.push('video', 'videos', 'media', 'artifacts', 'url', 'video_url', 'videoUrl', 'output_url', 'outputUrl');
  keys.push('result_url', 'resultUrl', 'download_url', 'downloadUrl', 'file_url', 'fileUrl', 'music', 'clips');
  for (const key of keys) node[key] = node;
  return node;
};

type Case = [reader: string, read: (answer: unknown) => unknown, answer: unknown, expected: unknown];

const cases: Case[] = [
  // collectResponseObjects: breadth-first, arrays not collected, each object once.
  [
    'collect order',
    (a) => collectResponseObjects(a).map((o) => o.n),
    { n: 0, data: [{ n: 2 }], task: { n: 1 } },
    [0, 1, 2],
  ],
  ['collect cycle', (a) => collectResponseObjects(a).length, cyclic(), 2],
  [
    'collect depth',
    (a) => collectResponseObjects(a).length,
    { data: { data: { data: { data: { data: { data: {} } } } } } },
    6,
  ],

  // findTaskId: the first present key of an object decides for it.
  ['task id nested', findTaskId, { data: { task: { taskId: ' t-1 ' } } }, 't-1'],
  ['task id number', findTaskId, { task_id: 12345, id: 'string-id' }, ''],
  ['task id null skipped', findTaskId, { task_id: null, id: 'abc' }, 'abc'],
  ['task id cycle', findTaskId, cyclic(), 'deep-task'],
  ['task id primitive', findTaskId, 'nope', ''],

  // findVideoUrl
  ['video url top', findVideoUrl, { video_url: ' https://v/a.mp4 ' }, 'https://v/a.mp4'],
  ['video url in JSON string', findVideoUrl, { output: '{"videos":[{"url":"https://v/b.mp4"}]}' }, 'https://v/b.mp4'],
  ['video url broken JSON', findVideoUrl, { output: '{"url": ', content: 'BLOB:x' }, 'BLOB:x'],
  ['video url data', findVideoUrl, { result: 'data:video/mp4;base64,AAA' }, 'data:video/mp4;base64,AAA'],
  ['video url not image data', findVideoUrl, { result: 'data:image/png;base64,AAA' }, ''],
  ['video url file_url nested', findVideoUrl, { output: [{ file_url: 'https://v/c.mp4' }] }, 'https://v/c.mp4'],
  ['video url file_url is no source', findVideoUrl, { data: [{ file_url: 'https://v/c.mp4' }] }, ''],
  ['video url lattice', findVideoUrl, lattice(), ''],

  // readProgressPercent
  ['progress fraction', readProgressPercent, { progress: 0.42 }, 42],
  ['progress over', readProgressPercent, { progress: 250 }, 100],
  ['progress negative skipped', readProgressPercent, { progress: -1, percent: '30' }, 30],
  ['progress nested', readProgressPercent, { data: [{}, { task: { progress_percent: 55 } }] }, 55],
  ['progress none', readProgressPercent, { progress: 'soon', status: 'running' }, undefined],
  ['progress null', readProgressPercent, { progress: null, data: { percentage: 1 } }, 100],
  ['progress lattice', readProgressPercent, lattice(), undefined],

  // readTaskStatus
  ['status terminal wins', readTaskStatus, { status: 'running', data: { state: 'SUCCEEDED' } }, 'succeeded'],
  ['status first', readTaskStatus, { status: ' Queued ', data: { status: 'running' } }, 'queued'],
  ['status none', readTaskStatus, [1, 2], ''],

  // findReportedResolution / findReportedModel
  ['resolution', findReportedResolution, { data: { resolution: ' 1080P ' } }, '1080P'],
  ['model blank', findReportedModel, { model: '  ', data: { model: 'm-2' } }, 'm-2'],

  // findFailureReason
  [
    'reason with code',
    findFailureReason,
    { error: { message: 'quota  exceeded\n now', code: 'E42' } },
    'quota exceeded now（E42）',
  ],
  ['reason contains code', findFailureReason, { fail_reason: 'Error E42 happened', code: 'e42' }, 'Error E42 happened'],
  ['reason error string', findFailureReason, { error: 'bad prompt', code: 7 }, 'bad prompt'],
  ['reason none', findFailureReason, { status: 'failed' }, ''],

  // findImageUrls / findImageTaskId
  [
    'image b64',
    findImageUrls,
    { data: [{ b64_json: 'iVBOR' }, { url: 'https://i/a.png' }] },
    ['data:image/png;base64,iVBOR', 'https://i/a.png'],
  ],
  ['image data url', findImageUrls, { url: 'data:image/webp;base64,AA', data: 'x' }, ['data:image/webp;base64,AA']],
  ['image nothing', findImageUrls, { data: [{ url: '' }, null, 3] }, []],
  ['image task id', findImageTaskId, { data: { taskId: ' img-1 ' } }, 'img-1'],
  ['image task id number', findImageTaskId, { task_id: 5, data: { task_id: 'x' } }, ''],

  // findSpeechAudioUrl
  ['speech string data', findSpeechAudioUrl, { data: ['https://a/s.mp3'] }, 'https://a/s.mp3'],
  ['speech b64', findSpeechAudioUrl, { data: { b64_json: 'SUQz' } }, 'data:audio/mpeg;base64,SUQz'],
  ['speech url', findSpeechAudioUrl, { data: { audio_url: 'https://a/t.mp3' } }, 'https://a/t.mp3'],
  ['speech none', findSpeechAudioUrl, 42, ''],

  // findMusicTaskId
  ['music id number', findMusicTaskId, { task_id: 12345, id: 'string-id' }, '12345'],
  ['music id short bare', findMusicTaskId, { data: 'abc' }, ''],
  ['music id short direct', findMusicTaskId, { task_id: 'abc' }, 'abc'],
  ['music id long bare', findMusicTaskId, { data: 'suno:task_0001' }, 'suno:task_0001'],
  ['music id url skipped', findMusicTaskId, { id: 'https://x/y', data: { taskId: 'm-12345678' } }, 'm-12345678'],
  ['music id in JSON', findMusicTaskId, { data: '{"response":{"taskId":"jt"}}' }, 'jt'],
  ['music id lattice', findMusicTaskId, lattice(), ''],

  // readMusicStatus
  ['music status', readMusicStatus, { data: { status: ' SUCCESS ' } }, 'success'],

  // findFileId / findVoicePreviewUrl
  ['file id', findFileId, { data: [{ file: { file_id: 778 } }] }, '778'],
  ['file id blank', findFileId, { file_id: ' ', result: { id: 'f-1' } }, 'f-1'],
  ['voice preview', findVoicePreviewUrl, { data: { preview_url: ' https://a/p.mp3 ' } }, 'https://a/p.mp3'],

  // readProviderCost / billing / costToPoints
  ['cost string', readProviderCost, { cost: '0.04' }, 0.04],
  ['cost usage', readProviderCost, { usage: { cost: 0.5 } }, 0.5],
  [
    'cost first present decides',
    readProviderCost,
    { cost: 'n/a', usage: { cost: 1 }, zelkBilling: { pointsConsumed: 30 } },
    0.3,
  ],
  ['cost none', readProviderCost, { cost: null }, undefined],
  ['points from string cost', (a) => costToPoints(readProviderCost(a)), { cost: '0.04' }, 4],
  [
    'billing',
    readBillingRecord,
    { zelkBilling: { requestId: 'b-1', pointsConsumed: '12', pointsBalance: 88, extra: 1 } },
    { requestId: 'b-1', pointsConsumed: 12, pointsBalance: 88 },
  ],
  ['billing absent', readBillingRecord, { zelkBilling: [1] }, undefined],
  ['points consumed', readPointsConsumed, { pointsConsumed: '12.6' }, 13],
  ['points balance negative', readPointsBalance, { pointsBalance: -4 }, 0],
  ['points balance missing', readPointsBalance, { pointsBalance: 'many' }, undefined],
];

describe('tolerant response readers', () => {
  it.each(cases)('%s', (_label, read, answer, expected) => {
    expect(read(answer)).toEqual(expected);
  });

  it.each([
    ['undefined', undefined],
    ['null', null],
    ['number', 3],
    ['string', '{'],
    ['array', [[[]]]],
    ['cycle', cyclic()],
    ['lattice', lattice()],
  ])('never throw on %s', (_label, answer) => {
    const readers = [collectResponseObjects, findTaskId, findVideoUrl, readProgressPercent, readProviderCost];
    const more = [
      readBillingRecord,
      readTaskStatus,
      findReportedModel,
      findFailureReason,
      findImageUrls,
      findImageTaskId,
    ];
    const audio = [findSpeechAudioUrl, parseMusicTracks, findFirstAudioUrl, findMusicTaskId, readMusicStatus];
    for (const read of [...readers, ...more, ...audio, findFileId, findVoicePreviewUrl])
      expect(() => read(answer)).not.toThrow();
  });

  it.each([
    [0.134, 13],
    ['0.3', 30],
    [-1, 0],
    ['abc', undefined],
    [null, undefined],
    [Infinity, undefined],
  ])('costToPoints(%s) = %s', (cost, points) => {
    expect(costToPoints(cost)).toBe(points);
  });
});

describe('music tracks', () => {
  it('reads clip lists with every field and drops duplicate URLs', () => {
    const answer = {
      data: [
        {
          audio_url: ' https://a/1.mp3 ',
          audio_id: ' id-1 ',
          title: ' Song ',
          duration: 61.5,
          lyrics: ' la la ',
          tags: ' pop ',
          image_url: 'https://a/1.jpg',
        },
        { audioUrl: 'https://a/1.mp3', title: 'Again' },
      ],
    };
    expect(parseMusicTracks(answer)).toEqual([
      {
        audioIndex: 1,
        url: 'https://a/1.mp3',
        audioId: 'id-1',
        title: 'Song',
        duration: 61.5,
        lyrics: ' la la ',
        tags: 'pop',
        imageUrl: 'https://a/1.jpg',
      },
    ]);
  });

  it.each([
    [{ title: 'Song (Instrumental)' }, 'accompaniment'],
    [{ title: 'Lead Vocals' }, 'lead_vocal'],
    [{ title: 'Song without lead vocal' }, 'accompaniment'],
    [{ title: 'no-vocals mix' }, 'accompaniment'],
    [{ title: 'Piano vocal' }, 'lead_vocal'],
    [{ stem_type: 'Backing Vocals', title: 'Instrumental' }, 'backing_vocals'],
    [{ role: 'Drum Stem' }, 'drum_stem'],
    [{ role: 'main', title: 'Theme' }, undefined],
  ])('reads the stem type of %o as %s', (fields, stemType) => {
    expect(parseMusicTracks({ clips: [{ url: 'https://a/s.mp3', ...fields }] })[0].stemType).toBe(stemType);
  });

  it('finds tracks in nested containers, JSON strings and bare URLs', () => {
    expect(findFirstAudioUrl({ response: { sunoData: [{ stream_audio_url: 'https://a/2.mp3' }] } })).toBe(
      'https://a/2.mp3',
    );
    expect(parseMusicTracks({ output: '["https://a/3.mp3", "https://a/4.mp3"]' }).map((t) => t.url)).toEqual([
      'https://a/3.mp3',
      'https://a/4.mp3',
    ]);
    expect(parseMusicTracks({ data: { url: 'ftp://x' } })).toEqual([]);
    expect(parseMusicTracks(lattice())).toEqual([]);
  });

  it('attaches tracks, filling the requested stem type only for a stems request', () => {
    const base: MediaGenerationResult = { url: '', requestedModel: 'suno_music' };
    const answer = {
      data: [{ audio_url: 'https://a/v.mp3' }, { audio_url: 'https://a/i.mp3', title: 'Instrumental' }],
    };
    const stems = attachMusicTracks(base, answer, { action: 'stems', stemType: 'Drums' });
    expect(stems.url).toBe('https://a/v.mp3');
    expect(stems.tracks?.map((t) => t.stemType)).toEqual(['drums', 'accompaniment']);
    expect(attachMusicTracks(base, answer, { action: 'stems' }).tracks?.[0].stemType).toBe('lead_vocal');
    expect(attachMusicTracks(base, answer).tracks?.[0].stemType).toBeUndefined();
    expect(attachMusicTracks(base, { data: [] })).toBe(base);
  });
});
