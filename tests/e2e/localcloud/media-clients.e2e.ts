// @vitest-environment jsdom
// The video and music clients run to their end against the stand-in, and the stand-in bills what
// it quoted: once for a made job, back once for a failed one.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { DELAYS, setClock, type Clock } from '../../../ui/foundation/clock';
import { setCloudToken } from '../../../ui/foundation/cloudToken';
import { generateSpeech } from '../../../ui/ai/audio';
import { generateMusic } from '../../../ui/ai/music';
import { generateVideo } from '../../../ui/ai/video';
import { findVideoTaskByOperationId, resumeVideoTask, type DirectVideoApi } from '../../../ui/ai/videoTask';
import { chargesFor, recordedRequests } from '../harness/ai';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const RELAY_KEY = 'zelk-local-relay';
// The clients wait seconds between queries; this clock shortens those pauses fifty times. A
// request keeps its whole time limit in wall time: shortened too, a slow answer on a busy machine
// would be cut off and read as a lost network.
const PACE = 50;
const PAUSES = new Set<number>([DELAYS.musicTaskInterval, DELAYS.videoTaskInterval]);
const paced = (ms: number) => (PAUSES.has(ms) ? ms / PACE : ms);
const fastClock: Clock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, paced(ms)),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => setInterval(callback, paced(ms)),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

let cloud: LocalCloud;
let token = '';
let operation = 0;
const nextOperation = () => `media-${++operation}`;

beforeAll(async () => {
  cloud = await startLocalCloud();
  const registered = await cloud.call('/api/auth/register', {
    body: { account: 'media@example.com', password: 'secret1' },
  });
  vi.stubEnv('VITE_ZELK_CLOUD_BASE_URL', cloud.url);
  token = (registered.body as { token: string }).token;
  setCloudToken(token);
  setClock(fastClock);
});

beforeEach(async () => {
  // Jobs take a moment, so the clients poll at least once.
  await cloud.control('jobs/behaviour', undefined, 'DELETE');
  await cloud.control('jobs/behaviour', { durationMs: 300 });
});

afterAll(async () => {
  setClock(null);
  vi.unstubAllEnvs();
  await cloud?.stop();
});

async function bytesOf(url: string): Promise<Uint8Array> {
  expect(url.startsWith(`${cloud.url}/files/`)).toBe(true);
  return new Uint8Array(await (await fetch(url)).arrayBuffer());
}

const latin1 = (bytes: Uint8Array) => new TextDecoder('latin1').decode(bytes);

async function quoteOf(endpointKind: string, request: unknown): Promise<number> {
  const quoted = await cloud.call('/api/ai/quote', { token, body: { endpointKind, request } });
  return (quoted.body as { estimatedPoints: number }).estimatedPoints;
}

describe('video', () => {
  const rows: Array<[string, string, DirectVideoApi | undefined]> = [
    ['the cloud', '', undefined],
    ['an OpenAI-style relay', '/relay/v1', { protocol: 'openai-v1' }],
    ['a ZiZi relay', '/relay', { protocol: 'zizi-v8' }],
    ['a WeToken relay', '/relay', { protocol: 'wetoken-seedance-v3' }],
  ];

  it.each(rows)('on %s ends with the address of MP4 bytes', async (_, relayPath, directApi) => {
    const base = relayPath ? cloud.url + relayPath : '';
    const result = await generateVideo(base, relayPath ? RELAY_KEY : '', 'seedance-2.0', '海浪', {
      directApi,
      duration: 4,
      resolution: '480p',
      aspectRatio: '16:9',
      operationId: nextOperation(),
    });
    const bytes = await bytesOf(result.url);
    expect(latin1(bytes.slice(4, 8))).toBe('ftyp');
    expect(bytes.length).toBeGreaterThan(1000);
  });
});

describe('music', () => {
  it.each([
    ['the cloud', '', ''],
    ['a relay', '/relay/v1', RELAY_KEY],
  ])('on %s gives two tracks, and their stems a vocal and an accompaniment', async (_, relayPath, key) => {
    const base = relayPath ? cloud.url + relayPath : '';
    const song = await generateMusic(base, key, 'suno_music', '夏天的海边', { operationId: nextOperation() });
    expect(song.tracks).toHaveLength(2);
    for (const track of song.tracks ?? []) expect(latin1((await bytesOf(track.url)).slice(0, 4))).toBe('RIFF');
    expect(new Set(song.tracks?.map((track) => track.url)).size).toBe(2);

    const stems = await generateMusic(base, key, 'suno_music', '', {
      action: 'stems',
      sourceTaskId: song.taskId,
      audioIndex: 1,
      operationId: nextOperation(),
    });
    expect(stems.tracks?.map((track) => track.stemType)).toEqual(['lead_vocal', 'instrumental']);
    for (const track of stems.tracks ?? []) expect(song.tracks?.map((made) => made.url)).not.toContain(track.url);
  });
});

describe('billing', () => {
  const submits: Array<[string, string, string, (operationId: string) => Promise<unknown>]> = [
    [
      'a video',
      'video',
      '/api/ai/videos/generations',
      (operationId) => generateVideo('', '', 'seedance-2.0', '日落', { duration: 8, resolution: '720p', operationId }),
    ],
    [
      'a song',
      'sunoMusic',
      '/api/ai/suno/submit/music',
      (operationId) => generateMusic('', '', 'suno_music', '雨', { operationId }),
    ],
    [
      'speech',
      'audioSpeech',
      '/api/ai/audio/speech',
      (operationId) => generateSpeech('', '', 'minimax-speech-2.6-hd', '一段较长的旁白文字', { operationId }),
    ],
  ];

  it.each(submits)('%s is charged once what its quote said', async (_, endpointKind, path, submit) => {
    const operationId = nextOperation();
    await submit(operationId);
    const sent = (await recordedRequests(cloud, path)).filter(
      (request) => request.headers['x-zelk-request-id'] === operationId,
    );
    expect(sent).toHaveLength(1);
    const charges = await chargesFor(cloud, operationId);
    expect(charges.map((charge) => charge.type)).toEqual(['consume']);
    const quoted = await quoteOf(endpointKind, sent[0].body);
    expect(quoted).toBeGreaterThan(0);
    expect(Math.abs(charges[0].stars)).toBe(quoted);
  });

  it('a cloud video that fails while polled is refunded once, however often it is read again', async () => {
    await cloud.control('jobs/behaviour', {
      kind: 'video',
      durationMs: 300,
      outcome: 'failed',
      failReason: '内容不合规',
    });
    const operationId = nextOperation();
    await expect(generateVideo('', '', 'seedance-2.0', '海浪', { operationId })).rejects.toThrow('内容不合规');
    const found = await findVideoTaskByOperationId(operationId);
    expect(found.status).toBe('failed');
    await expect(resumeVideoTask('', '', 'seedance-2.0', found.taskId)).rejects.toThrow('内容不合规');
    await findVideoTaskByOperationId(operationId);
    const charges = await chargesFor(cloud, operationId);
    expect(charges.map((charge) => charge.type)).toEqual(['consume', 'refund']);
    expect(charges[1].stars).toBe(-charges[0].stars);
  });
});
