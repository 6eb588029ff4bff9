// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { setMediaBytesReader } from './mediaBytes';
import type { ReferenceMedia } from './references';
import {
  fetchGenerationQuote,
  fetchModelRoutes,
  getRouteEndpointKinds,
  pinModelRoute,
  routeProductModelId,
  verifyVideoRouteCapabilities,
  type RouteCapabilities,
  type RouteModel,
} from './routes';
import { installFakeFetch, installManualClock, json, restoreFakes, runClock, type Handler } from './testing/fakeFetch';
import { getTrustedAssetStatus, uploadTrustedAsset } from './trustedAssets';

const ROUTES = 'GET /api/ai/model-routes/seedance-2.0?endpointKind=video';

afterEach(() => {
  restoreFakes();
  setMediaBytesReader(null);
});

describe('endpoint kinds', () => {
  it.each<[RouteModel, string[], string]>([
    [{ id: 'glm-5', category: 'llm' }, ['chat 文本'], 'glm-5'],
    [{ id: 'gpt-image-2', category: 'image' }, ['image 生成', 'imageEdit 编辑'], 'gpt-image-2'],
    [{ id: 'seedance-2.0', modelId: 'doubao-seedance', category: 'video' }, ['video 视频'], 'seedance-2.0'],
    [{ id: 'music-suno', modelId: 'suno_music', category: 'music' }, ['sunoMusic 音乐'], 'suno_music'],
    [{ id: 'SUNO-v5', category: 'music' }, ['sunoMusic 音乐'], 'SUNO-v5'],
    [{ id: 'speech-hd', modelId: 'speech-2.6-hd', category: 'music' }, ['audioSpeech 音频'], 'speech-2.6-hd'],
  ])('%j has %j and looks routes up under %s', (model, kinds, productId) => {
    expect(getRouteEndpointKinds(model).map(({ kind, label }) => `${kind} ${label}`)).toEqual(kinds);
    expect(routeProductModelId(model)).toBe(productId);
  });
});

describe('route list, pin and quote', () => {
  it('reads routes and the preference, keeping only well-typed fields', async () => {
    const fake = installFakeFetch();
    fake.on('GET /api/ai/model-routes/a%2Fb?endpointKind=sunoMusic', () =>
      json(200, {
        routes: [
          {
            id: 'r1',
            name: 'One',
            provider: 'p',
            capabilities: { multiReference: 'yes', firstFrame: false, advancedActions: ['extend', 3] },
          },
          { id: 'r2', selectable: false },
          { name: 'no id' },
        ],
        preference: { mode: 'pinned', routeId: ' r2 ', source: 'user' },
      }),
    );
    expect(await fetchModelRoutes('a/b', 'sunoMusic')).toEqual({
      routes: [
        {
          id: 'r1',
          name: 'One',
          provider: 'p',
          selectable: true,
          capabilities: { firstFrame: false, advancedActions: ['extend'] },
        },
        { id: 'r2', name: '', provider: '', selectable: false, capabilities: {} },
      ],
      preference: { mode: 'pinned', routeId: 'r2', source: 'user' },
    });
  });

  it('pins a route with PUT and asks for a quote of the exact body', async () => {
    const fake = installFakeFetch();
    fake.on('PUT /api/ai/model-routes/seedance-2.0/preference', () =>
      json(200, { preference: { mode: 'pinned', routeId: 'r2' } }),
    );
    fake.on('POST /api/ai/quote', () => json(200, { estimatedPoints: '120', currency: 'stars' }));
    expect(await pinModelRoute('seedance-2.0', 'video', 'r2')).toEqual({ mode: 'pinned', routeId: 'r2' });
    const body = { model: 'seedance-2.0', prompt: 'p', duration: 5 };
    expect(await fetchGenerationQuote('video', body)).toEqual({ estimatedPoints: 120, currency: 'stars' });
    expect(await fake.requests[0].json()).toEqual({ endpointKind: 'video', mode: 'pinned', routeId: 'r2' });
    expect(await fake.requests[1].json()).toEqual({ endpointKind: 'video', request: body });
  });
});

describe('verifyVideoRouteCapabilities', () => {
  const withRoute = (capabilities: RouteCapabilities | undefined, routeId = 'r1') =>
    json(200, { routes: [{ id: 'r1', capabilities }], preference: { mode: 'default', routeId } });
  const two = [
    { type: 'image', url: 'https://1' },
    { type: 'image', url: 'https://2' },
  ] as ReferenceMedia[];

  it.each<[string, Handler, ReferenceMedia[], boolean | undefined, string | undefined, string | null]>([
    ['no route data (404)', () => json(404, { error: 'not_found' }), two, true, 'skip', null],
    ['a missing multiReference flag', () => withRoute({}), two, undefined, undefined, null],
    [
      'multiReference false',
      () => withRoute({ multiReference: false }),
      two,
      undefined,
      undefined,
      '当前所选线路不支持多参考生成。',
    ],
    [
      'skip without a strategy list',
      () => withRoute({}),
      [],
      undefined,
      'skip',
      '当前所选线路不支持视频生成 Skip；请改用标准审核或选择明确支持该策略的线路。',
    ],
    [
      'skip on a route that lists it',
      () => withRoute({ generationModerationStrategies: [' SKIP '] }),
      [],
      undefined,
      'skip',
      null,
    ],
    [
      'a video reference',
      () => withRoute({ videoReference: false }),
      [{ type: 'video', url: 'https://v' }],
      undefined,
      undefined,
      '当前所选线路不支持视频参考，请更换该模型的手动线路或断开上游视频。',
    ],
    [
      'an audio reference',
      () => withRoute({ audioReference: false }),
      [{ type: 'audio', url: 'https://a' }],
      undefined,
      undefined,
      '当前所选线路不支持音频参考，请更换该模型的手动线路或断开上游音频。',
    ],
    [
      'a first frame',
      () => withRoute({ firstFrame: false }),
      [{ type: 'image', url: 'https://1', role: 'first_frame' }],
      undefined,
      undefined,
      '当前所选线路不支持首帧生成。',
    ],
    [
      'a last frame',
      () => withRoute({ lastFrame: false }),
      [{ type: 'image', url: 'https://1', role: 'last_frame' }],
      undefined,
      undefined,
      '当前所选线路不支持尾帧生成。',
    ],
    [
      'generated sound',
      () => withRoute({ generateAudio: false }),
      [],
      true,
      undefined,
      '当前所选线路不支持生成声音，请关闭音频或更换该模型的手动线路。',
    ],
    ['sound off on a silent route', () => withRoute({ generateAudio: false }), [], false, undefined, null],
    [
      'no preferred route',
      () => withRoute({}, 'gone'),
      [],
      undefined,
      undefined,
      '当前模型没有可用的已选线路，请先在线路设置中选择一条可用线路。',
    ],
  ])('%s', async (_, handler, references, generateAudio, strategy, message) => {
    installFakeFetch().on(ROUTES, handler);
    const check = verifyVideoRouteCapabilities('seedance-2.0', references, generateAudio, strategy);
    if (message) await expect(check).rejects.toThrow(message);
    else await expect(check).resolves.toBeUndefined();
  });

  it('throws other failures of the route list', async () => {
    installFakeFetch().on(ROUTES, () => json(500, { error: 'boom' }));
    await expect(verifyVideoRouteCapabilities('seedance-2.0', [])).rejects.toThrow(/^读取模型线路失败：500/);
  });
});

describe('trusted assets', () => {
  const preferred = () => json(200, { routes: [{ id: 'r1' }], preference: { routeId: 'r1' } });

  it('uploads to the preferred route and asks again 15 times while the review is pending', async () => {
    setMediaBytesReader(async () => new Uint8Array([9, 9]));
    const fake = installFakeFetch();
    fake.on(ROUTES, preferred);
    fake.on('POST /api/ai/assets/upload', () => json(200, { assetId: 'a-1', status: 'pending' }));
    fake.on('POST /api/ai/assets/get', () => json(200, { assetId: 'a-1', status: 'pending', message: 'in review' }));
    const clock = installManualClock();
    const start = clock.now();
    const { value } = await runClock(
      clock,
      uploadTrustedAsset({
        source: 'assets/x.png',
        mimeType: 'image/png',
        fileName: '图 1.png',
        model: 'seedance-2.0',
        moderationStrategy: 'skip',
      }),
    );
    expect(value).toEqual({
      assetId: 'a-1',
      status: 'pending',
      message: 'in review',
      routeId: 'r1',
      moderationStrategy: 'skip',
    });
    expect(fake.routes().filter((route) => route === 'POST /api/ai/assets/get')).toHaveLength(15);
    expect(clock.now() - start).toBe(30_000);
    const upload = fake.requests[1];
    expect(
      Object.fromEntries(
        ['content-type', 'x-zelk-model', 'x-zelk-route-id', 'x-zelk-file-name', 'x-zelk-asset-moderation'].map((h) => [
          h,
          upload.headers.get(h),
        ]),
      ),
    ).toEqual({
      'content-type': 'image/png',
      'x-zelk-model': 'seedance-2.0',
      'x-zelk-route-id': 'r1',
      'x-zelk-file-name': encodeURIComponent('图 1.png'),
      'x-zelk-asset-moderation': 'skip',
    });
    expect(new Uint8Array(await upload.arrayBuffer())).toEqual(new Uint8Array([9, 9]));
    expect(await fake.requests[2].json()).toEqual({ model: 'seedance-2.0', assetId: 'a-1' });
    expect(fake.requests[2].headers.get('x-zelk-route-id')).toBe('r1');
  });

  it('stops asking once the review ends', async () => {
    setMediaBytesReader(async () => new Uint8Array([1]));
    const fake = installFakeFetch();
    fake.on(ROUTES, preferred);
    fake.on('POST /api/ai/assets/upload', () => json(200, { assetId: 'a-1', status: 'pending' }));
    fake.on('POST /api/ai/assets/get', () => json(200, { assetId: 'a-1', status: 'ready' }));
    const clock = installManualClock();
    const { value } = await runClock(
      clock,
      uploadTrustedAsset({ source: 's', mimeType: 'video/mp4', fileName: 'v.mp4', model: 'seedance-2.0' }),
    );
    expect(value).toMatchObject({ status: 'ready', moderationStrategy: 'default' });
    expect(fake.requests).toHaveLength(3);
  });

  it('needs a preferred route to upload and a route to ask', async () => {
    const fake = installFakeFetch();
    fake.on(ROUTES, () => json(200, { routes: [], preference: { routeId: 'r1' } }));
    await expect(
      uploadTrustedAsset({ source: 's', mimeType: 'image/png', fileName: 'a', model: 'seedance-2.0' }),
    ).rejects.toThrow('当前模型没有可用的已选线路，请先在线路设置中选择支持素材审核的线路。');
    await expect(getTrustedAssetStatus({ model: 'm', assetId: 'a', routeId: ' ' })).rejects.toThrow(
      '查询可信素材需要明确的审核线路。',
    );
    expect(fake.requests).toHaveLength(1);
  });
});
