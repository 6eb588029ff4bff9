// Official routes on the cloud service: which upstream route serves a product model, the user's
// pinned choice, price quotes of an exact request, and the check of a video request against the
// preferred route before anything is uploaded or paid.
import { DELAYS } from '../foundation/clock';
import { cloudRequest, isCloudApiError } from '../foundation/cloud';
import type { ModelCategory } from './catalog';
import type { ReferenceMedia } from './references';
import { field, isRecord, nonBlank, toFiniteNumber } from './readers/values';
import { timeoutSignal } from './transport/relayFetch';

export type EndpointKind = 'chat' | 'image' | 'imageEdit' | 'video' | 'audioSpeech' | 'sunoMusic';

export interface EndpointKindTab {
  kind: EndpointKind;
  label: string;
}

export interface RouteModel {
  id: string;
  modelId?: string;
  category: ModelCategory;
}

export function getRouteEndpointKinds(model: RouteModel): EndpointKindTab[] {
  switch (model.category) {
    case 'llm':
      return [{ kind: 'chat', label: '文本' }];
    case 'image':
      return [
        { kind: 'image', label: '生成' },
        { kind: 'imageEdit', label: '编辑' },
      ];
    case 'video':
      return [{ kind: 'video', label: '视频' }];
    case 'music':
      return /suno/i.test(`${model.id} ${model.modelId ?? ''}`)
        ? [{ kind: 'sunoMusic', label: '音乐' }]
        : [{ kind: 'audioSpeech', label: '音频' }];
  }
}

/** Music routes are kept under the upstream id; everything else under the catalogue id. */
export function routeProductModelId(model: RouteModel): string {
  return model.category === 'music' && model.modelId ? model.modelId : model.id;
}

/** A flag counts as unsupported only when present and false. */
export interface RouteCapabilities {
  videoReference?: boolean;
  audioReference?: boolean;
  firstFrame?: boolean;
  lastFrame?: boolean;
  multiReference?: boolean;
  generateAudio?: boolean;
  generateAudioModes?: boolean[];
  defaultGenerateAudio?: boolean;
  generationModerationStrategies?: string[];
  assetCertification?: boolean;
  assetModerationStrategies?: string[];
  advancedActions?: string[];
}

export interface ModelRoute {
  id: string;
  name: string;
  provider: string;
  /** A route with `selectable` false is not offered. */
  selectable: boolean;
  capabilities: RouteCapabilities;
}

export interface RoutePreference {
  mode: 'default' | 'pinned';
  routeId: string;
  /** `default` when the service chose it. */
  source?: string;
}

export interface ModelRoutes {
  routes: ModelRoute[];
  preference: RoutePreference;
}

export const ROUTE_TEXTS = {
  listLabel: '读取模型线路',
  pinLabel: '保存模型线路',
  quoteLabel: '读取生成报价',
  noPreferredRoute: '当前模型没有可用的已选线路，请先在线路设置中选择一条可用线路。',
  noVideoReference: '当前所选线路不支持视频参考，请更换该模型的手动线路或断开上游视频。',
  noAudioReference: '当前所选线路不支持音频参考，请更换该模型的手动线路或断开上游音频。',
  noFirstFrame: '当前所选线路不支持首帧生成。',
  noLastFrame: '当前所选线路不支持尾帧生成。',
  noMultiReference: '当前所选线路不支持多参考生成。',
  noGenerateAudio: '当前所选线路不支持生成声音，请关闭音频或更换该模型的手动线路。',
  noModerationSkip: '当前所选线路不支持视频生成 Skip；请改用标准审核或选择明确支持该策略的线路。',
} as const;

const BOOLEAN_CAPABILITIES = [
  'videoReference',
  'audioReference',
  'firstFrame',
  'lastFrame',
  'multiReference',
  'generateAudio',
  'defaultGenerateAudio',
  'assetCertification',
] as const;
const TEXT_LIST_CAPABILITIES = [
  'generationModerationStrategies',
  'assetModerationStrategies',
  'advancedActions',
] as const;

/** Only values of the expected types are kept: the answer is outside input. */
function readCapabilities(value: unknown): RouteCapabilities {
  const capabilities: RouteCapabilities = {};
  if (!isRecord(value)) return capabilities;
  for (const key of BOOLEAN_CAPABILITIES) if (typeof value[key] === 'boolean') capabilities[key] = value[key];
  for (const key of TEXT_LIST_CAPABILITIES) {
    const list = value[key];
    if (Array.isArray(list)) capabilities[key] = list.filter((entry): entry is string => typeof entry === 'string');
  }
  const modes = value.generateAudioModes;
  if (Array.isArray(modes)) {
    capabilities.generateAudioModes = modes.filter((entry): entry is boolean => typeof entry === 'boolean');
  }
  return capabilities;
}

function readRoute(value: unknown): ModelRoute | undefined {
  const id = nonBlank(field(value, 'id'));
  if (!id) return undefined;
  const text = (key: string) => (typeof field(value, key) === 'string' ? (field(value, key) as string) : '');
  return {
    id,
    name: text('name'),
    provider: text('provider'),
    selectable: field(value, 'selectable') !== false,
    capabilities: readCapabilities(field(value, 'capabilities')),
  };
}

export function readRoutePreference(value: unknown): RoutePreference {
  const preference: RoutePreference = {
    mode: field(value, 'mode') === 'pinned' ? 'pinned' : 'default',
    routeId: nonBlank(field(value, 'routeId')) ?? '',
  };
  const source = nonBlank(field(value, 'source'));
  if (source) preference.source = source;
  return preference;
}

const routesPath = (productModelId: string) => `/api/ai/model-routes/${encodeURIComponent(productModelId)}`;

export async function fetchModelRoutes(
  productModelId: string,
  endpointKind: EndpointKind,
  signal?: AbortSignal,
): Promise<ModelRoutes> {
  const answer = await cloudRequest(
    `${routesPath(productModelId)}?endpointKind=${encodeURIComponent(endpointKind)}`,
    { signal },
    ROUTE_TEXTS.listLabel,
  );
  const list = field(answer, 'routes');
  return {
    routes: (Array.isArray(list) ? list : []).map(readRoute).filter((route): route is ModelRoute => !!route),
    preference: readRoutePreference(field(answer, 'preference')),
  };
}

export async function pinModelRoute(
  productModelId: string,
  endpointKind: EndpointKind,
  routeId: string,
): Promise<RoutePreference> {
  const answer = await cloudRequest(
    `${routesPath(productModelId)}/preference`,
    {
      method: 'PUT',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ endpointKind, mode: 'pinned', routeId }),
    },
    ROUTE_TEXTS.pinLabel,
  );
  return readRoutePreference(field(answer, 'preference'));
}

export interface GenerationQuote {
  estimatedPoints?: number;
  [key: string]: unknown;
}

/** The price of the exact body the client would send. */
export async function fetchGenerationQuote(
  endpointKind: EndpointKind,
  request: unknown,
  signal?: AbortSignal,
): Promise<GenerationQuote> {
  const answer = await cloudRequest(
    '/api/ai/quote',
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ endpointKind, request }),
      signal,
    },
    ROUTE_TEXTS.quoteLabel,
  );
  const quote: GenerationQuote = isRecord(answer) ? { ...answer } : {};
  const points = toFiniteNumber(quote.estimatedPoints);
  if (points === undefined) delete quote.estimatedPoints;
  else quote.estimatedPoints = points;
  return quote;
}

/** The route named by the preference, looked up with the short limit of route checks. */
export async function fetchPreferredVideoRoute(requestModel: string): Promise<ModelRoute | undefined> {
  const { routes, preference } = await fetchModelRoutes(requestModel, 'video', timeoutSignal(DELAYS.routeList));
  return routes.find((route) => route.id === preference.routeId);
}

/** Throws when the preferred route cannot serve this video request; a model without route data is not checked. */
export async function verifyVideoRouteCapabilities(
  requestModel: string,
  references: readonly ReferenceMedia[],
  generateAudio?: boolean,
  moderationStrategy = 'default',
): Promise<void> {
  let route: ModelRoute | undefined;
  try {
    route = await fetchPreferredVideoRoute(requestModel);
  } catch (error) {
    if (isCloudApiError(error) && error.status === 404) return;
    throw error;
  }
  if (!route) throw new Error(ROUTE_TEXTS.noPreferredRoute);
  const capabilities = route.capabilities;
  const has = (predicate: (reference: ReferenceMedia) => boolean) => references.some(predicate);
  if (has((r) => r.type === 'video') && capabilities.videoReference === false) {
    throw new Error(ROUTE_TEXTS.noVideoReference);
  }
  if (has((r) => r.type === 'audio') && capabilities.audioReference === false) {
    throw new Error(ROUTE_TEXTS.noAudioReference);
  }
  if (has((r) => r.role === 'first_frame') && capabilities.firstFrame === false)
    throw new Error(ROUTE_TEXTS.noFirstFrame);
  if (has((r) => r.role === 'last_frame') && capabilities.lastFrame === false) throw new Error(ROUTE_TEXTS.noLastFrame);
  const images = references.filter((r) => r.type === 'image').length;
  if (images > 1 && capabilities.multiReference === false) throw new Error(ROUTE_TEXTS.noMultiReference);
  if (generateAudio === true && capabilities.generateAudio === false) throw new Error(ROUTE_TEXTS.noGenerateAudio);
  const strategies = (capabilities.generationModerationStrategies ?? []).map((s) => s.trim().toLowerCase());
  if (moderationStrategy === 'skip' && !strategies.includes('skip')) throw new Error(ROUTE_TEXTS.noModerationSkip);
}
