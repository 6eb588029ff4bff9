// @vitest-environment jsdom
// The stand-in's live answers, read by the clients and readers the interface uses, and the model
// ids the planners send, checked against the stand-in's catalogue.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog, resolveRequestModelId } from '../../../ui/ai/catalog';
import { getImageModelCapabilities, planImageRequest } from '../../../ui/ai/capabilities/image';
import {
  getVideoDurationsForResolution,
  getVideoModelCapabilities,
  resolveVideoRequestModel,
} from '../../../ui/ai/capabilities/video';
import { generateImages } from '../../../ui/ai/image';
import { recoverImageRequest } from '../../../ui/ai/imageRecovery';
import {
  findFirstAudioUrl,
  findMusicTaskId,
  findSpeechAudioUrl,
  parseMusicTracks,
  readMusicStatus,
} from '../../../ui/ai/readers/audio';
import { readBillingRecord } from '../../../ui/ai/readers/billing';
import { findImageTaskId, findImageUrls } from '../../../ui/ai/readers/image';
import {
  findFailureReason,
  findTaskId,
  findVideoUrl,
  readProgressPercent,
  readTaskStatus,
} from '../../../ui/ai/readers/responseObjects';
import { findFileId, findVoicePreviewUrl } from '../../../ui/ai/readers/voice';
import { chatCompletion, listProviderModels } from '../../../ui/ai/text';
import { setCloudToken } from '../../../ui/foundation/cloudToken';
import { repoRoot } from '../harness/processes';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const RELAY_KEY = 'zelk-local-relay';
const WAV_SAMPLE = new Uint8Array([82, 73, 70, 70, 0, 0, 0, 0, 87, 65, 86, 69]);

let cloud: LocalCloud;
let token = '';
let relayBase = '';
let operation = 0;

beforeAll(async () => {
  cloud = await startLocalCloud();
  relayBase = `${cloud.url}/relay/v1`;
  const registered = await cloud.call('/api/auth/register', {
    body: { account: 'contract@example.com', password: 'secret1' },
  });
  token = (registered.body as { token: string }).token;
  vi.stubEnv('VITE_ZELK_CLOUD_BASE_URL', cloud.url);
  setCloudToken(token);
  // Jobs finish at once, so pollers see their end on the first query.
  await cloud.control('jobs/behaviour', { durationMs: 0 });
});

afterAll(async () => {
  vi.unstubAllEnvs();
  await cloud?.stop();
});

const nextOperation = () => `contract-${++operation}`;

interface Answer {
  status: number;
  type: string;
  body: unknown;
}

async function send(url: string, init: RequestInit): Promise<Answer> {
  const response = await fetch(url, init);
  const type = response.headers.get('content-type') ?? '';
  const body: unknown = type.includes('application/json') ? await response.json() : await response.arrayBuffer();
  return { status: response.status, type, body };
}

/** A signed-in cloud call; a JSON body unless the body is bytes. */
function cloudCall(path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Answer> {
  const raw = body instanceof Uint8Array;
  return send(cloud.url + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      authorization: `Bearer ${token}`,
      ...(body === undefined || raw ? {} : { 'content-type': 'application/json' }),
      ...headers,
    },
    body: body === undefined ? undefined : raw ? (body as Uint8Array<ArrayBuffer>) : JSON.stringify(body),
  });
}

type Part = { name: string; value: string } | { name: string; file: Uint8Array; fileName: string; type: string };

// Written out by hand: the page environment's FormData is not one the test's fetch can send.
function multipart(parts: Part[]): { body: Uint8Array<ArrayBuffer>; type: string } {
  const boundary = `contract${Date.now()}`;
  const chunks: Uint8Array[] = [];
  const text = (value: string) => chunks.push(new TextEncoder().encode(value));
  for (const part of parts) {
    text(`--${boundary}\r\nContent-Disposition: form-data; name="${part.name}"`);
    if ('file' in part) {
      text(`; filename="${part.fileName}"\r\nContent-Type: ${part.type}\r\n\r\n`);
      chunks.push(part.file);
    } else {
      text(`\r\n\r\n${part.value}`);
    }
    text('\r\n');
  }
  text(`--${boundary}--\r\n`);
  const body = new Uint8Array(chunks.reduce((size, chunk) => size + chunk.length, 0));
  chunks.reduce((offset, chunk) => (body.set(chunk, offset), offset + chunk.length), 0);
  return { body, type: `multipart/form-data; boundary=${boundary}` };
}

function relayCall(path: string, body?: unknown, headers: Record<string, string> = {}): Promise<Answer> {
  const form = Array.isArray(body) ? multipart(body as Part[]) : undefined;
  return send(`${cloud.url}/relay${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      authorization: `Bearer ${RELAY_KEY}`,
      ...(body === undefined ? {} : { 'content-type': form ? form.type : 'application/json' }),
      ...headers,
    },
    body: body === undefined ? undefined : form ? form.body : JSON.stringify(body),
  });
}

/** Repeats a query until its answer is no longer running (at most 20 s). */
async function untilSettled(query: () => Promise<Answer>): Promise<Answer> {
  const running = new Set(['', 'queued', 'submitted', 'pending', 'processing', 'running', 'in_progress']);
  for (let i = 0; i < 200; i++) {
    const answer = await query();
    if (!running.has(readTaskStatus(answer.body)) || i === 199) return answer;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('unreachable');
}

async function expectFetchable(url: string, prefix: string) {
  expect(url.startsWith(`${cloud.url}/files/`)).toBe(true);
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  expect(new TextDecoder('latin1').decode(bytes.slice(0, prefix.length))).toBe(prefix);
}

describe('text', () => {
  it.each([
    ['cloud', () => ['', '', 'gpt-5.5']],
    ['relay', () => [relayBase, RELAY_KEY, 'any-relay-model']],
  ])('the %s chat answer reads as its content', async (_, route) => {
    const [base, key, model] = route();
    expect(await chatCompletion(base, key, model, [{ role: 'user', content: '请只回复 OK' }])).toBe('OK');
  });

  it('the relay directory and the cloud model list name every catalogue id', async () => {
    const relayIds = (await listProviderModels(relayBase, RELAY_KEY)).map((entry) => entry.id);
    const cloudIds = ((await cloudCall('/api/ai/models')).body as { data: Array<{ id: string }> }).data.map(
      (entry) => entry.id,
    );
    for (const model of defaultModelCatalog) {
      expect(relayIds).toContain(model.id);
      expect(cloudIds).toContain(model.id);
      expect(cloudIds).toContain(resolveRequestModelId(model));
    }
  });
});

describe('images', () => {
  it('a cloud generation is read by the image client, billed as quoted', async () => {
    const quote = await cloudCall('/api/ai/quote', {
      endpointKind: 'image',
      request: { model: 'gpt-image-2', prompt: '猫', n: 1, size: '64x64', response_format: 'url' },
    });
    const result = await generateImages('', '', 'gpt-image-2', '猫', '64x64', 1, { operationId: nextOperation() });
    expect(result.urls).toHaveLength(1);
    await expectFetchable(result.urls[0], '\x89PNG');
    expect(result.billing?.pointsConsumed).toBe((quote.body as { estimatedPoints: number }).estimatedPoints);
  });

  it('a task answer is recovered by its operation id', async () => {
    const op = nextOperation();
    const submitted = await cloudCall(
      '/api/ai/images/generations',
      { model: 'mj-v7', prompt: 'castle --v 7', n: 1, size: '64x64' },
      { 'X-Zelk-Request-Id': op },
    );
    expect(findImageTaskId(submitted.body)).toMatch(/^img_[0-9a-f]{24}$/);
    const recovered = await recoverImageRequest('mj-v7', op, 20_000);
    await expectFetchable(recovered.urls[0], '\x89PNG');
    expect(recovered.billing?.requestId).toBe(op);
  });

  it.each([
    ['asynchronous task', true],
    ['synchronous endpoint', false],
  ])('a relay generation through its %s is read by the image client', async (_, asyncImages) => {
    await cloud.control('relay', { asyncImages });
    try {
      const result = await generateImages(relayBase, RELAY_KEY, 'relay-image', 'tree', '32x32', 1, {
        operationId: nextOperation(),
      });
      expect(result.executionMode).toBe(asyncImages ? 'async' : 'sync');
      await expectFetchable(result.urls[0], '\x89PNG');
    } finally {
      await cloud.control('relay', { asyncImages: true });
    }
  });

  it('a relay edit of a multipart image is read as image URLs', async () => {
    const png = new Uint8Array(
      await (await fetch((await generateImages('', '', 'gpt-image-2', 'a', '32x32')).urls[0])).arrayBuffer(),
    );
    const form: Part[] = [
      { name: 'model', value: 'relay-image' },
      { name: 'prompt', value: 'paint it' },
      { name: 'image', file: png, fileName: 'a.png', type: 'image/png' },
    ];
    const answer = await relayCall('/v1/images/edits', form, { 'Idempotency-Key': nextOperation() });
    expect(answer.status).toBe(200);
    await expectFetchable(findImageUrls(answer.body)[0], '\x89PNG');
  });
});

describe('speech and music', () => {
  it('cloud speech is read as its audio URL and billing, and recovered by id', async () => {
    const op = nextOperation();
    const answer = await cloudCall(
      '/api/ai/audio/speech',
      { model: 'minimax-speech-2.6-hd', input: '你好', voice: 'male-qn-qingse', output_format: 'url', speed: 1 },
      { 'X-Zelk-Request-Id': op },
    );
    const url = findSpeechAudioUrl(answer.body);
    await expectFetchable(url, 'RIFF');
    expect(readBillingRecord(answer.body)).toMatchObject({ requestId: op, routeId: 'speech-primary' });
    const recovered = await cloudCall(`/api/ai/requests/${op}`);
    expect(readTaskStatus(recovered.body)).toBe('succeeded');
    const data = (recovered.body as { data: unknown }).data;
    expect(findFirstAudioUrl(data) || findSpeechAudioUrl(data)).toBe(url);
  });

  it.each([
    ['as JSON', false],
    ['as raw audio', true],
  ])('relay speech %s', async (_, rawSpeech) => {
    await cloud.control('relay', { rawSpeech });
    try {
      const answer = await relayCall(
        '/v1/audio/speech',
        { model: 'any-speech', input: '你好', output_format: 'url', speed: 1 },
        { 'Idempotency-Key': nextOperation() },
      );
      expect(answer.type.includes('application/json')).toBe(!rawSpeech);
      if (rawSpeech) expect(new Uint8Array(answer.body as ArrayBuffer).slice(0, 4)).toEqual(WAV_SAMPLE.slice(0, 4));
      else await expectFetchable(findSpeechAudioUrl(answer.body), 'RIFF');
    } finally {
      await cloud.control('relay', { rawSpeech: false });
    }
  });

  it.each([
    ['cloud', '/api/ai/suno/submit/music', '/api/ai/suno/fetch/'],
    ['relay', '/relay/suno/submit/music', '/relay/suno/fetch/'],
  ])('a %s music task is read as its task id, status and two tracks', async (route, submitPath, fetchPath) => {
    const call = (path: string, body?: unknown, headers?: Record<string, string>) =>
      route === 'cloud' ? cloudCall(path, body, headers) : relayCall(path.slice('/relay'.length), body, headers);
    const body = { model: 'suno_music', prompt: '夏天', mv: 'chirp-fenix', title: 'ZelkAI Studio', tags: 'pop' };
    const idHeader = route === 'cloud' ? 'X-Zelk-Request-Id' : 'Idempotency-Key';
    const submitted = await call(submitPath, body, { [idHeader]: nextOperation() });
    const taskId = findMusicTaskId(submitted.body);
    expect(taskId).toMatch(/^(mus|task)_[0-9a-f]{24}$/);
    let answer = await call(fetchPath + taskId);
    for (let i = 0; i < 100 && parseMusicTracks(answer.body).length === 0; i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      answer = await call(fetchPath + taskId);
    }
    expect(['succeeded', 'success']).toContain(readMusicStatus(answer.body));
    expect(readProgressPercent(answer.body)).toBe(100);
    const tracks = parseMusicTracks(answer.body);
    expect(tracks.map((track) => track.duration)).toEqual([6, 6]);
    await expectFetchable(tracks[0].url, 'RIFF');
  });
});

describe('voice cloning', () => {
  it('a cloud sample and its voice are read as file id, route and preview', async () => {
    const sample = await cloudCall('/api/ai/voice-clone/upload?model=minimax-speech-2.6-hd', WAV_SAMPLE, {
      'content-type': 'audio/wav',
      'X-Zelk-File-Name': encodeURIComponent('样本.wav'),
    });
    const fileId = findFileId(sample.body);
    const route = (sample.body as { zelkRoute: { routeId: string } }).zelkRoute;
    expect(route).toMatchObject({ routeId: 'speech-primary', providerModel: 'speech-2.6-hd' });
    const voice = await cloudCall(
      '/api/ai/voice-clone',
      { model: 'minimax-speech-2.6-hd', file_id: fileId, voice_id: 'ContractVoice1', text: '试听' },
      { 'X-Zelk-Request-Id': nextOperation(), 'X-Zelk-Route-Mode': 'pinned', 'X-Zelk-Route-Id': route.routeId },
    );
    expect(voice.body).toMatchObject({ base_resp: { status_code: 0 } });
    await expectFetchable(findVoicePreviewUrl(voice.body), 'RIFF');
    expect(readBillingRecord(voice.body)?.routeId).toBe(route.routeId);
  });

  it('a relay sample and its voice are read the same way', async () => {
    const form: Part[] = [
      { name: 'purpose', value: 'voice_clone' },
      { name: 'file', file: WAV_SAMPLE, fileName: 'me.wav', type: 'audio/wav' },
    ];
    const fileId = findFileId((await relayCall('/v1/files/upload', form)).body);
    expect(fileId).not.toBe('');
    const voice = await relayCall(
      '/v1/voice_clone',
      { model: 'speech-2.6-hd', file_id: fileId, voice_id: 'RelayVoice01', text: '试听' },
      { 'Idempotency-Key': nextOperation() },
    );
    await expectFetchable(findVoicePreviewUrl(voice.body), 'RIFF');
  });
});

describe('video', () => {
  const body = { model: 'seedance-2.0', prompt: '海浪', duration: 1, size: '160x120' };
  type Row = [string, string, (taskId: string) => string, unknown, Record<string, string>];
  const rows: Row[] = [
    ['cloud', '/api/ai/videos/generations', (id) => `/api/ai/videos/${id}`, body, {}],
    ['relay', '/relay/v1/videos/generations', (id) => `/relay/v1/videos/${id}`, body, {}],
    ['zizi', '/relay/v8/videos/generations', (id) => `/relay/v8/videos/generations/${id}`, body, {}],
    [
      'wetoken',
      '/relay/api/v3/contents/generations/tasks',
      (id) => `/relay/api/v3/contents/generations/tasks/${id}`,
      {
        model: 'seedance-2.0',
        content: [{ type: 'text', text: '海浪' }],
        duration: 1,
        ratio: '4:3',
        resolution: '480p',
      },
      {},
    ],
  ];

  it.each(rows)('a %s task is read as its id, status, progress and video URL', async (route, submit, poll, request) => {
    const call = (path: string, payload?: unknown, headers?: Record<string, string>) =>
      route === 'cloud' ? cloudCall(path, payload, headers) : relayCall(path.slice('/relay'.length), payload, headers);
    const op = nextOperation();
    const submitted = await call(submit, request, {
      [route === 'cloud' ? 'X-Zelk-Request-Id' : 'Idempotency-Key']: op,
    });
    expect(submitted.status).toBe(200);
    const taskId = findTaskId(submitted.body);
    expect(taskId).toMatch(/^(vid|task)_[0-9a-f]{24}$/);
    const done = await untilSettled(() => call(poll(taskId)));
    expect(['completed', 'succeeded']).toContain(readTaskStatus(done.body));
    expect(readProgressPercent(done.body) ?? 100).toBe(100);
    await expectFetchable(findVideoUrl(done.body), '\0\0\0');
    if (route === 'cloud') expect(findTaskId((await cloudCall(`/api/ai/videos/requests/${op}`)).body)).toBe(taskId);
  });

  it('a failed cloud task is read as its reason and refunded in its first report', async () => {
    await cloud.control('jobs/behaviour', {
      kind: 'video',
      durationMs: 0,
      outcome: 'failed',
      failReason: '内容不合规',
    });
    try {
      const submitted = await cloudCall('/api/ai/videos/generations', body, { 'X-Zelk-Request-Id': nextOperation() });
      expect(readTaskStatus(submitted.body)).toBe('failed');
      expect(findFailureReason(submitted.body)).toContain('内容不合规');
      expect(submitted.body).toHaveProperty('zelkRefund.points', 10);
    } finally {
      await cloud.control('jobs/behaviour', { kind: 'video', durationMs: 0 });
    }
  });
});

describe('routes and trusted assets', () => {
  it('the route list, a pin and an asset review answer the shapes the settings page reads', async () => {
    const listed = await cloudCall('/api/ai/model-routes/seedance-2.0?endpointKind=video');
    expect(listed.body).toMatchObject({ preference: { mode: 'default', routeId: 'video-full', source: 'default' } });
    const pinned = await send(`${cloud.url}/api/ai/model-routes/seedance-2.0/preference`, {
      method: 'PUT',
      headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ endpointKind: 'video', mode: 'pinned', routeId: 'video-basic' }),
    });
    expect(pinned.body).toMatchObject({ preference: { mode: 'pinned', routeId: 'video-basic' } });
    expect((await cloudCall('/api/ai/model-routes/not-a-model?endpointKind=video')).status).toBe(404);

    await cloud.control('assets', { durationMs: 0 });
    const uploaded = await cloudCall('/api/ai/assets/upload', new Uint8Array([137, 80, 78, 71]), {
      'content-type': 'image/png',
      'X-Zelk-Model': 'seedance-2.0',
      'X-Zelk-Route-Id': 'video-full',
      'X-Zelk-File-Name': encodeURIComponent('人物.png'),
      'X-Zelk-Asset-Moderation': 'default',
    });
    expect(uploaded.body).toMatchObject({ status: 'pending' });
    const assetId = (uploaded.body as { assetId: string }).assetId;
    const checked = await cloudCall(
      '/api/ai/assets/get',
      { model: 'seedance-2.0', assetId },
      { 'X-Zelk-Route-Id': 'video-full' },
    );
    expect(checked.body).toMatchObject({ assetId, status: 'ready' });
  });
});

describe('planner model ids', () => {
  const catalogue = JSON.parse(readFileSync(join(repoRoot, 'localcloud/data/models.json'), 'utf8')) as {
    products: Array<{ category: string; ids: string[] }>;
  };
  const categoryOf = new Map(catalogue.products.flatMap((product) => product.ids.map((id) => [id, product.category])));

  const sentIds = defaultModelCatalog.flatMap((model) => {
    const ids = [model.id, resolveRequestModelId(model)];
    if (model.category === 'image') {
      for (const tier of getImageModelCapabilities(model.id).resolutions) {
        const plan = planImageRequest(model.id, tier);
        ids.push(plan.requestModelId, ...plan.fallbackModelIds);
      }
    }
    if (model.category === 'video') {
      for (const resolution of getVideoModelCapabilities(model.id).resolutions) {
        for (const seconds of getVideoDurationsForResolution(model.id, resolution)) {
          ids.push(resolveVideoRequestModel(model.id, seconds, resolution));
        }
      }
    }
    return [...new Set(ids)].map((id) => [model.category, model.id, id] as const);
  });

  it.each(sentIds)('%s %s sends %s, a model the stand-in knows in that category', (category, _, id) => {
    expect(categoryOf.get(id)).toBe(category);
  });
});
