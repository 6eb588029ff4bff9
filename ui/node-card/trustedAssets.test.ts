import { describe, expect, it, vi } from 'vitest';
import type { TrustedAsset } from '../ai/trustedAssets';
import type { CanvasNode, NodePatch } from '../canvas/model';
import { edge, node } from './testing/planFixtures';
import {
  refreshTrustedAsset,
  submitTrustedAsset,
  trustedAssetUploadSource,
  type TrustedAssetActionContext,
} from './trustedAssetActions';
import {
  downstreamTrustedModels,
  EMPTY_ROUTE_STATE,
  keptModeration,
  manualAssetId,
  placeTrustedAssetPanel,
  readTrustedRouteState,
  releasePatch,
  type TrustedRouteState,
} from './trustedAssetRules';

const ROUTE: TrustedRouteState = {
  loading: false,
  enabled: true,
  routeId: 'r1',
  routeLabel: '线路一',
  provider: 'acme',
  strategies: ['default', 'skip'],
};

function context(extra: Partial<TrustedAssetActionContext> = {}) {
  const patches: NodePatch[] = [];
  let current = true;
  const ctx: TrustedAssetActionContext = {
    node: node('img', 'image', { content: 'assets/a.png', name: 'Hero' }),
    projectId: 'p1',
    route: ROUTE,
    boundModel: 'seedance-2.0',
    moderation: 'default',
    write: (patch) => patches.push(patch),
    isCurrent: () => current,
    ...extra,
  };
  return { ctx, patches, leaveProject: () => (current = false) };
}

const asset = (fields: Partial<TrustedAsset>): TrustedAsset => ({
  assetId: '',
  status: 'ready',
  routeId: 'r1',
  ...fields,
});
const clients = (answer: TrustedAsset | Error) => {
  const reply = () => (answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer));
  return { upload: vi.fn(reply), query: vi.fn(reply) };
};

describe('trusted-asset rules', () => {
  it.each([
    ['asset://abc', undefined],
    ['  asset://abcd ', 'abcd'],
    ['ASSET://localhost/etc', undefined],
    ['LOCALHOST/etc/passwd', undefined],
    ['xyz-123', 'xyz-123'],
  ])('manual id %s → %s', (input, id) => {
    expect(manualAssetId(input)).toBe(id);
  });

  it('collects the trusted models of downstream video nodes once', () => {
    const nodes = [
      node('img', 'image'),
      node('v1', 'video', { generationModelId: 'doubao-seedance-2-0-fast-260128' }),
      node('v2', 'video'),
      node('v3', 'video', { generationModelId: 'seedance-2.0-fast' }),
      node('v4', 'video', { generationModelId: 'happyhorse-1.0' }),
      node('i2', 'image'),
    ];
    const edges = ['v1', 'v2', 'v3', 'v4', 'i2', 'missing'].map((id) => edge('img', id));
    expect(downstreamTrustedModels('img', nodes, edges)).toEqual(['seedance-2.0-fast', 'seedance-2.0']);
  });

  it('reads the route state of the preferred route', () => {
    const routes = (capabilities: object) => ({
      routes: [{ id: 'r1', name: '', provider: 'acme', selectable: true, capabilities }],
      preference: { mode: 'default' as const, routeId: 'r1' },
    });
    expect(
      readTrustedRouteState(routes({ assetCertification: true, assetModerationStrategies: ['Skip', 'x'] })),
    ).toEqual({
      ...ROUTE,
      routeLabel: 'acme',
      strategies: ['skip'],
    });
    expect(readTrustedRouteState(routes({ assetModerationStrategies: ['skip'] }))).toMatchObject({
      enabled: false,
      strategies: [],
    });
    expect(keptModeration('default', ['skip'])).toBe('skip');
    expect(keptModeration('skip', [])).toBe('default');
  });

  it.each([
    [
      { left: 100, top: 100, bottom: 128 },
      { left: 100, top: 136 },
    ],
    // too close to the bottom: above the badge, never above 12 px
    [
      { left: 100, top: 500, bottom: 528 },
      { left: 100, top: 32 },
    ],
    [
      { left: 100, top: 300, bottom: 328 },
      { left: 100, top: 12 },
    ],
    // kept inside the window's width
    [
      { left: 1000, top: 100, bottom: 128 },
      { left: 1024 - 292 - 12, top: 136 },
    ],
    [
      { left: -40, top: 100, bottom: 128 },
      { left: 12, top: 136 },
    ],
  ])('places the panel for badge %j at %j', (badge, place) => {
    expect(placeTrustedAssetPanel(badge, { width: 1024, height: 700 })).toEqual(place);
  });
});

describe('submitTrustedAsset', () => {
  it('refuses a route without asset checking', async () => {
    const { ctx, patches } = context({ route: { ...EMPTY_ROUTE_STATE, routeId: 'r1' } });
    const fake = clients(asset({}));
    await submitTrustedAsset(ctx, 'assets/a.png', fake);
    expect(patches).toEqual([
      { mediaCertificationStatus: 'failed', mediaCertificationMessage: '当前模型所选线路没有声明可信素材审核能力。' },
    ]);
    expect(fake.upload).not.toHaveBeenCalled();
  });

  it('uploads the picture and binds a ready asset', async () => {
    const { ctx, patches } = context({ moderation: 'skip' });
    const fake = clients(asset({ assetId: 'asset-1' }));
    expect(await submitTrustedAsset(ctx, 'assets/a.png', fake)).toBe('ready');
    expect(fake.upload).toHaveBeenCalledWith({
      source: 'assets/a.png',
      mimeType: 'image/png',
      fileName: 'Hero.png',
      model: 'seedance-2.0',
      moderationStrategy: 'skip',
      projectId: 'p1',
    });
    expect(patches[0]).toEqual({
      mediaCertificationStatus: 'pending',
      mediaCertificationMessage: '正在上传当前画面并请求免素材审核…',
    });
    expect(patches[1]).toEqual({
      mediaCertificationStatus: 'ready',
      mediaCertificationAssetId: 'asset-1',
      mediaCertificationProvider: 'acme',
      mediaCertificationModel: 'seedance-2.0',
      mediaCertificationRouteId: 'r1',
      mediaCertificationModeration: 'skip',
      mediaCertificationMessage: undefined,
    });
  });

  it.each<[string, TrustedAsset | Error, Partial<NodePatch>]>([
    [
      'pending',
      asset({ assetId: 'a-1', status: 'pending' }),
      { mediaCertificationStatus: 'pending', mediaCertificationMessage: '已上传，线路一仍在处理；可点击刷新状态。' },
    ],
    [
      'rejected',
      asset({ assetId: 'a-1', status: 'rejected' }),
      { mediaCertificationStatus: 'failed', mediaCertificationMessage: '线路一素材处理失败。' },
    ],
    [
      'own message',
      asset({ status: 'failed', message: '画面含有文字' }),
      {
        mediaCertificationStatus: 'failed',
        mediaCertificationMessage: '画面含有文字',
        mediaCertificationAssetId: undefined,
      },
    ],
    ['thrown', new Error('网络中断'), { mediaCertificationStatus: 'failed', mediaCertificationMessage: '网络中断' }],
    [
      'a local-media id',
      asset({ assetId: 'localhost/etc/passwd' }),
      {
        mediaCertificationStatus: 'failed',
        mediaCertificationMessage: 'Asset ID 不能为空，请粘贴所选中转返回的真实标识。',
      },
    ],
  ])('records a %s answer', async (_, answer, expected) => {
    const { ctx, patches } = context();
    await submitTrustedAsset(ctx, 'assets/a.png', clients(answer));
    expect(patches.at(-1)).toMatchObject(expected);
    expect(patches.at(-1)).not.toHaveProperty('mediaCertificationAssetId', 'localhost/etc/passwd');
  });

  it('writes nothing when the answer arrives after a project change', async () => {
    const { ctx, patches, leaveProject } = context();
    let resolve!: (value: TrustedAsset) => void;
    const upload = vi.fn(() => new Promise<TrustedAsset>((r) => (resolve = r)));
    const run = submitTrustedAsset(ctx, 'assets/a.png', { upload, query: vi.fn() });
    leaveProject();
    resolve(asset({ assetId: 'asset-1' }));
    expect(await run).toBeUndefined();
    expect(patches).toHaveLength(1);
  });

  it('fails without a source', async () => {
    const { ctx, patches } = context();
    await submitTrustedAsset(ctx, '', clients(asset({})));
    expect(patches.at(-1)).toEqual({
      mediaCertificationStatus: 'failed',
      mediaCertificationMessage: '当前节点没有可上传的媒体内容',
    });
  });
});

describe('the picture sent for review', () => {
  const layer = { id: 'l1', name: '图层 1', dataUrl: 'data:image/png;base64,L', visible: true, strokes: [] };
  const picture = {
    id: 'p',
    type: 'image',
    x: 0,
    y: 0,
    content: 'assets/p.png',
    width: 400,
    height: 300,
  } as CanvasNode;

  it.each([
    ['an image with a drawn layer: base and layers composed', picture, [layer], 'data:image/png;base64,COMPOSED'],
    ['an image whose layers hold nothing: its content', picture, [{ ...layer, dataUrl: '' }], 'assets/p.png'],
    [
      'a video with layers: its content',
      { ...picture, type: 'video', content: 'assets/v.mp4' },
      [layer],
      'assets/v.mp4',
    ],
  ])('%s', async (_case, base, layers, expected) => {
    const compose = vi.fn(async () => 'data:image/png;base64,COMPOSED');
    const source = await trustedAssetUploadSource(
      { ...base, doodleLayers: layers } as CanvasNode,
      'asset://localhost/p.png',
      compose,
    );
    expect(source).toBe(expected);
    if (expected.endsWith('COMPOSED')) {
      expect(compose).toHaveBeenCalledWith(expect.objectContaining({ baseAddress: 'asset://localhost/p.png', layers }));
    }
  });

  it('fails the upload with the message of a composite that cannot be made', async () => {
    const { ctx, patches } = context();
    const source = () => Promise.reject(new Error('无法合成编辑画面'));
    expect(await submitTrustedAsset(ctx, source, clients(asset({})))).toBe('failed');
    expect(patches.at(-1)).toEqual({
      mediaCertificationStatus: 'failed',
      mediaCertificationMessage: '无法合成编辑画面',
    });
  });
});

describe('refreshTrustedAsset and release', () => {
  it('queries the bound id on the stored route when the route state has none', async () => {
    const target: CanvasNode = node('img', 'image', {
      mediaCertificationAssetId: 'asset://bound-1',
      mediaCertificationRouteId: 'r9',
    });
    const { ctx, patches } = context({ node: target, route: { ...ROUTE, routeId: '' } });
    const fake = clients(asset({ assetId: '', status: 'pending', routeId: 'r9' }));
    await refreshTrustedAsset(ctx, undefined, fake);
    expect(fake.query).toHaveBeenCalledWith({ model: 'seedance-2.0', assetId: 'bound-1', routeId: 'r9' });
    expect(patches[0]).toMatchObject({ mediaCertificationMessage: '正在查询线路一素材状态…' });
    expect(patches[1]).toMatchObject({
      mediaCertificationStatus: 'pending',
      mediaCertificationAssetId: 'bound-1',
      mediaCertificationRouteId: 'r9',
      mediaCertificationMessage: '线路一仍在处理该素材。',
    });
  });

  it('does nothing without an id or a route', async () => {
    const { ctx, patches } = context({ route: { ...ROUTE, routeId: '' } });
    const fake = clients(asset({}));
    await refreshTrustedAsset(ctx, 'abcd', fake);
    await refreshTrustedAsset({ ...ctx, route: ROUTE }, '  ', fake);
    expect(fake.query).not.toHaveBeenCalled();
    expect(patches).toEqual([]);
  });

  it('release removes the six fields and sets unverified', () => {
    const patch = releasePatch();
    expect(patch.mediaCertificationStatus).toBe('unverified');
    const removed = Object.entries(patch)
      .filter(([, value]) => value === undefined)
      .map(([key]) => key);
    expect(removed.sort()).toEqual(
      ['AssetId', 'Provider', 'Model', 'RouteId', 'Moderation', 'Message'].map((k) => `mediaCertification${k}`).sort(),
    );
  });
});
