// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import {
  buildSpeechRequestBody,
  checkVoiceSample,
  createClonedVoice,
  generateSpeech,
  isValidVoiceId,
  uploadVoiceCloneSample,
} from './audio';
import { MediaTaskStillProcessingError } from './mediaTask';
import { installFakeFetch, json, networkFailure, RELAY_BASE, restoreFakes } from './testing/fakeFetch';

const OP = 'zelk-media-op1';
const MP3 = 'https://cdn.test/voice.mp3';

afterEach(restoreFakes);

describe('speech', () => {
  it.each([
    [{}, { model: 'speech-2.6-hd', input: 'hi', output_format: 'url', speed: 1 }],
    [
      { voice: 'female-shaonv', speed: 1.5 },
      { model: 'speech-2.6-hd', input: 'hi', voice: 'female-shaonv', output_format: 'url', speed: 1.5 },
    ],
    [{ speed: Number.NaN }, { model: 'speech-2.6-hd', input: 'hi', output_format: 'url', speed: 1 }],
  ])('builds the body for %j', (options, body) => {
    expect(buildSpeechRequestBody('speech-2.6-hd', 'hi', options)).toEqual(body);
  });

  it.each([
    [' ', 'hi', '语音生成失败：未选择有效模型。'],
    ['m', '  ', '语音生成失败：提示词不能为空。'],
  ])('refuses model %j and text %j before sending', async (model, text, message) => {
    const fake = installFakeFetch();
    await expect(generateSpeech('', '', model, text)).rejects.toThrow(message);
    expect(fake.requests).toHaveLength(0);
  });

  it('sends the operation id to the cloud and reads URL, model, cost and billing', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/audio/speech', () =>
      json(200, {
        model: 'speech-2.6-hd-x',
        data: { audio_url: MP3 },
        zelkBilling: { requestId: 'b1', pointsConsumed: 5 },
      }),
    );
    const result = await generateSpeech('', '', 'speech-2.6-hd', 'hi', { operationId: OP });
    expect(result).toEqual({
      url: MP3,
      requestedModel: 'speech-2.6-hd',
      actualModel: 'speech-2.6-hd-x',
      actualCost: 0.05,
      billing: { requestId: 'b1', pointsConsumed: 5 },
    });
    expect(fake.requests[0].headers.get('x-zelk-request-id')).toBe(OP);
  });

  it('fails a cloud answer without audio, and turns a lost cloud answer into a resume by operation id', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/audio/speech', () => json(200, { data: {} }), networkFailure);
    await expect(generateSpeech('', '', 'm', 'hi', { operationId: OP })).rejects.toThrow(
      '语音生成失败：接口没有返回音频地址。',
    );
    const lost = await generateSpeech('', '', 'm', 'hi', { operationId: OP }).catch((e) => e);
    expect(lost).toBeInstanceOf(MediaTaskStillProcessingError);
    expect(lost.message).toBe(
      `音频生成请求可能已到达服务器，已保存操作 ID：${OP}。客户端将恢复原请求，不会重新提交或重复扣点。`,
    );
  });

  it('keeps the bytes of a raw relay answer beside its object URL', async () => {
    const fake = installFakeFetch();
    fake.on(
      'POST /v1/audio/speech',
      () => new Response(new Uint8Array([1, 2, 3]), { headers: { 'content-type': 'audio/mpeg' } }),
    );
    const result = await generateSpeech(RELAY_BASE, 'sk', 'tts-1', 'hi', { operationId: OP });
    expect(result.url).toMatch(/^blob:/);
    expect(new Uint8Array(await result.audioBlob!.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
    expect(result.actualCost).toBeUndefined();
    expect(result.billing).toBeUndefined();
    expect(fake.requests[0].url).toBe('https://relay.test/v1/audio/speech');
    expect(fake.requests[0].headers.get('idempotency-key')).toBe(OP);
    expect(fake.requests[0].headers.get('authorization')).toBe('Bearer sk');
  });

  it('reads a JSON relay answer and describes a failed one', async () => {
    const fake = installFakeFetch();
    fake.on(
      'POST /v1/audio/speech',
      () => json(200, { data: [{ url: MP3 }] }),
      () => json(401, { error: { message: 'bad key' } }),
    );
    expect((await generateSpeech(RELAY_BASE, 'sk', 'tts-1', 'hi')).url).toBe(MP3);
    await expect(generateSpeech(RELAY_BASE, 'sk', 'tts-1', 'hi')).rejects.toThrow(
      /^语音生成失败：401 .*API Key 验证未通过.* 接口返回：bad key$/,
    );
  });
});

describe('voice samples', () => {
  const MB20 = 20 * 1_048_576;

  it.each([
    [{ name: 'a.mp3', size: MB20, type: 'audio/mpeg' }, null],
    [{ name: 'a.M4A', size: 10, type: '' }, null],
    [{ name: 'a.wav', size: MB20 + 1, type: 'audio/wav' }, '音色克隆失败：样本不能超过 20MB。'],
    [{ name: 'a.ogg', size: 10, type: 'audio/ogg' }, '音色克隆失败：仅支持 MP3、M4A 或 WAV 样本。'],
    [{ name: 'a.mp3', size: 0, type: 'audio/mpeg' }, '音色克隆失败：请先选择声音样本。'],
    [null, '音色克隆失败：请先选择声音样本。'],
  ])('checks sample %j', (file, message) => {
    if (message) expect(() => checkVoiceSample(file)).toThrow(message);
    else expect(() => checkVoiceSample(file)).not.toThrow();
  });

  it('uploads raw to the cloud and keeps the route that took the sample', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/voice-clone/upload?model=speech%202', () =>
      json(200, { data: { file_id: 'f-1' }, zelkRoute: { routeId: 'r-7', provider: 'p', providerModel: 'pm' } }),
    );
    const file = new File([new Uint8Array(4)], '我的 声音.mp3', { type: 'audio/mpeg' });
    expect(await uploadVoiceCloneSample('', '', 'speech 2', file)).toEqual({
      fileId: 'f-1',
      routeId: 'r-7',
      provider: 'p',
      providerModel: 'pm',
    });
    const [request] = fake.requests;
    expect(request.headers.get('content-type')).toBe('audio/mpeg');
    expect(request.headers.get('x-zelk-file-name')).toBe(encodeURIComponent('我的 声音.mp3'));
    expect((await request.arrayBuffer()).byteLength).toBe(4);
  });

  it('uploads a multipart form to a relay and fails an answer without a file id', async () => {
    const fake = installFakeFetch();
    fake.on(
      'POST /v1/files/upload',
      () => json(200, { file: { id: 'f-2' } }),
      () => json(200, { ok: true }),
    );
    const file = new File([new Uint8Array(4)], 'a.wav');
    expect(await uploadVoiceCloneSample(RELAY_BASE, 'sk', 'm', file)).toEqual({ fileId: 'f-2' });
    const form = await fake.requests[0].formData();
    expect(form.get('purpose')).toBe('voice_clone');
    expect((form.get('file') as File).name).toBe('a.wav');
    expect(fake.requests[0].headers.get('idempotency-key')).toBeNull();
    await expect(uploadVoiceCloneSample(RELAY_BASE, 'sk', 'm', file)).rejects.toThrow(
      '音色克隆失败：上传接口没有返回 file_id。',
    );
  });
});

describe('cloned voices', () => {
  it.each([
    ['abcdefg', false],
    ['abcdefg1', true],
    ['a'.repeat(256), true],
    ['a'.repeat(257), false],
    ['abcdefg-', false],
    ['1bcdefgh', false],
    ['ab_cd-ef9', true],
    ['abcd efgh', false],
  ])('voice id %j is valid: %s', (voiceId, valid) => {
    expect(isValidVoiceId(voiceId)).toBe(valid);
  });

  it('creates the voice on the pinned upload route with the default flags', async () => {
    const fake = installFakeFetch();
    fake.on('POST /api/ai/voice-clone', () =>
      json(200, { demo_audio: MP3, base_resp: { status_code: 0 }, zelkBilling: { requestId: 'b', routeId: 'r-8' } }),
    );
    const voice = await createClonedVoice('', '', 'speech-2.6-hd', 'f-1', {
      voiceId: 'myVoice01',
      previewText: '  你好  ',
      routeId: 'r-7',
      operationId: OP,
    });
    expect(voice).toEqual({
      voiceId: 'myVoice01',
      previewUrl: MP3,
      routeId: 'r-8',
      billing: { requestId: 'b', routeId: 'r-8' },
    });
    const [request] = fake.requests;
    expect(request.headers.get('x-zelk-route-mode')).toBe('pinned');
    expect(request.headers.get('x-zelk-route-id')).toBe('r-7');
    expect(request.headers.get('x-zelk-request-id')).toBe(OP);
    expect(await request.json()).toEqual({
      model: 'speech-2.6-hd',
      file_id: 'f-1',
      voice_id: 'myVoice01',
      text: '你好',
      need_noise_reduction: true,
      need_volume_normalization: true,
    });
  });

  it.each([
    [{ base_resp: { status_code: 2013, status_msg: 'invalid sample' } }, '创建克隆音色失败：invalid sample'],
    [{ base_resp: { status_code: 2038 } }, '创建克隆音色失败：2038'],
    [{ baseResp: { statusCode: '1004', statusMsg: 'auth' } }, '创建克隆音色失败：auth'],
  ])('refuses a provider status in %j', async (answer, message) => {
    installFakeFetch().on('POST /v1/voice_clone', () => json(200, answer));
    await expect(createClonedVoice(RELAY_BASE, 'sk', 'm', 'f', { voiceId: 'myVoice01' })).rejects.toThrow(message);
  });

  it('refuses an invalid voice id before sending and keeps the given route without billing', async () => {
    const fake = installFakeFetch();
    fake.on('POST /v1/voice_clone', () => json(200, {}));
    await expect(createClonedVoice(RELAY_BASE, 'sk', 'm', 'f', { voiceId: 'short' })).rejects.toThrow(
      /^音色 ID 需 8–256 位/,
    );
    expect(fake.requests).toHaveLength(0);
    const voice = await createClonedVoice(RELAY_BASE, 'sk', 'm', 'f', {
      voiceId: 'myVoice01',
      routeId: 'r-1',
      noiseReduction: false,
    });
    expect(voice).toEqual({ voiceId: 'myVoice01', routeId: 'r-1' });
    expect(await fake.requests[0].json()).toMatchObject({
      need_noise_reduction: false,
      need_volume_normalization: true,
    });
  });
});
