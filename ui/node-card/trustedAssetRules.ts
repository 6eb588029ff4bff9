// Trusted assets of image and video nodes: reviewed copies on the route of a video model, bound to
// the node by asset id. The rules here carry no React; the card's hook and panel use them.
import { normalizeVideoModelId } from '../ai/capabilities/video';
import type { ModelRoutes } from '../ai/routes';
import type { TrustedAsset } from '../ai/trustedAssets';
import {
  displayNodeType,
  type CanvasEdge,
  type CanvasNode,
  type MediaCertificationStatus,
  type NodePatch,
} from '../canvas/model';
import { allowedTexts, MODERATION_CHOICES, preferredRoute, type ModerationChoice } from './plan/routeCapabilities';
import { nodesById } from '../canvas/graph/nodeIndex';

export const trustedAssetModels = [
  { id: 'seedance-2.0', label: 'Seedance 2.0' },
  { id: 'seedance-2.0-fast', label: 'Seedance 2.0 Fast' },
] as const;
export type TrustedAssetModelId = (typeof trustedAssetModels)[number]['id'];
export const DEFAULT_TRUSTED_MODEL: TrustedAssetModelId = 'seedance-2.0';

export function isTrustedAssetModel(id: unknown): id is TrustedAssetModelId {
  return trustedAssetModels.some((model) => model.id === id);
}

export const TRUSTED_ASSET_PANEL_TEXTS = {
  badgeLabel: '可信素材',
  badgeReady: '已绑定可信素材',
  badgeIdle: '绑定 Seedance 可信素材',
  title: '可信素材审核',
  intro: '上传节点当前可见画面；图片标注会先合成，再创建与指定 Seedance 模型绑定的 Asset ID。',
  close: '关闭可信素材面板',
  forModel: '用于下游模型',
  routeLoading: '正在读取当前线路能力…',
  routePrefix: '当前线路：',
  routeDisabled: '当前模型选中的线路未开放可信素材审核，请先在线路设置中选择支持该能力的中转。',
  moderation: '素材处理方式',
  skip: '免素材审核（Skip）',
  standard: '标准审核',
  skipNote: 'Skip 只跳过素材入库审核，不代表生成模型没有内容安全规则；是否可用以所选中转实际返回为准。',
  busy: '正在处理…',
  refresh: '刷新审核状态',
  reupload: '重新上传当前画面',
  uploadSkip: '上传当前画面并申请 Skip',
  upload: '上传当前画面并审核',
  manualPlaceholder: '素材 Asset ID',
  manualLabel: '可信素材 Asset ID',
  manualSubmit: '查询并绑定',
  footer: '创建素材不扣 Zelk 点；视频生成另计',
  release: '解除',
  manualOn: '已有 Asset ID',
} as const;

export const TRUSTED_ASSET_MESSAGES = {
  noRouteCapability: '当前模型所选线路没有声明可信素材审核能力。',
  emptyId: 'Asset ID 不能为空，请粘贴所选中转返回的真实标识。',
  noSource: '当前节点没有可上传的媒体内容',
  uploadingSkip: '正在上传当前画面并请求免素材审核…',
  uploading: (route: string) => `正在上传当前画面并等待${route}审核…`,
  querying: (route: string) => `正在查询${route}素材状态…`,
  uploadPending: (route: string) => `已上传，${route}仍在处理；可点击刷新状态。`,
  refreshPending: (route: string) => `${route}仍在处理该素材。`,
  failed: (route: string) => `${route}素材处理失败。`,
} as const;

export const FALLBACK_ROUTE_LABEL = '所选中转';
const MIN_ASSET_ID_LENGTH = 4;
const ASSET_SCHEME = /^asset:\/\//i;
/** "asset://localhost/…" is the host's asset protocol for local files, never a trusted asset. */
const ASSET_PROTOCOL_HOST = /^localhost\//i;

/** The bare id of a stored or typed asset reference; '' when none or when it would name local media. */
export function trustedAssetIdOf(value: string | null | undefined): string {
  const id = (value ?? '').trim().replace(ASSET_SCHEME, '');
  return ASSET_PROTOCOL_HOST.test(id) ? '' : id;
}

/** The manual entry's id, or undefined when too short (or refused) to be a real one. */
export function manualAssetId(input: string): string | undefined {
  const id = trustedAssetIdOf(input);
  return id.length >= MIN_ASSET_ID_LENGTH ? id : undefined;
}

/** The trusted models of the video nodes this node feeds, each once. */
export function downstreamTrustedModels(
  nodeId: string,
  allNodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
): TrustedAssetModelId[] {
  const byId = nodesById(allNodes);
  const models: TrustedAssetModelId[] = [];
  for (const edge of edges) {
    if (edge.source !== nodeId) continue;
    const target = byId.get(edge.target);
    if (!target || displayNodeType(target.type) !== 'video') continue;
    const id = normalizeVideoModelId(target.generationModelId || DEFAULT_TRUSTED_MODEL);
    if (isTrustedAssetModel(id) && !models.includes(id)) models.push(id);
  }
  return models;
}

export function initialBoundModel(node: CanvasNode, downstream: readonly TrustedAssetModelId[]): TrustedAssetModelId {
  if (isTrustedAssetModel(node.mediaCertificationModel)) return node.mediaCertificationModel;
  return downstream[0] ?? DEFAULT_TRUSTED_MODEL;
}

export interface TrustedRouteState {
  loading: boolean;
  enabled: boolean;
  routeId: string;
  routeLabel: string;
  provider: string;
  strategies: ModerationChoice[];
}

export const EMPTY_ROUTE_STATE: TrustedRouteState = {
  loading: false,
  enabled: false,
  routeId: '',
  routeLabel: '',
  provider: '',
  strategies: [],
};

export function readTrustedRouteState(answer: ModelRoutes): TrustedRouteState {
  const route = preferredRoute(answer);
  if (!route) return EMPTY_ROUTE_STATE;
  const enabled = route.capabilities.assetCertification === true;
  return {
    loading: false,
    enabled,
    routeId: route.id,
    routeLabel: route.name || route.provider,
    provider: route.provider,
    strategies: enabled ? allowedTexts(route.capabilities.assetModerationStrategies, MODERATION_CHOICES) : [],
  };
}

export function keptModeration(choice: ModerationChoice, strategies: readonly ModerationChoice[]): ModerationChoice {
  if (strategies.includes(choice)) return choice;
  if (strategies.includes('default') || strategies.length === 0) return 'default';
  return strategies[0];
}

export const routeLabelOf = (route: TrustedRouteState): string => route.routeLabel || FALLBACK_ROUTE_LABEL;

export const PANEL_WIDTH = 292;
export const PANEL_HEIGHT = 460;
const PANEL_MARGIN = 12;
const PANEL_GAP = 8;

export interface BadgeRect {
  left: number;
  top: number;
  bottom: number;
}

/** Below the badge when it fits 12 px above the window's bottom, else above it. */
export function placeTrustedAssetPanel(
  badge: BadgeRect,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.min(
    Math.max(PANEL_MARGIN, badge.left),
    Math.max(PANEL_MARGIN, viewport.width - PANEL_WIDTH - PANEL_MARGIN),
  );
  const below = badge.bottom + PANEL_GAP;
  const top =
    below + PANEL_HEIGHT <= viewport.height - PANEL_MARGIN
      ? below
      : Math.max(PANEL_MARGIN, badge.top - PANEL_HEIGHT - PANEL_GAP);
  return { left, top };
}

/** Answers outside the node's four states count as a failed review. */
export function certificationStatusOf(status: string): MediaCertificationStatus {
  return status === 'ready' || status === 'pending' ? status : 'failed';
}

export const releasePatch = (): NodePatch => ({
  mediaCertificationStatus: 'unverified',
  mediaCertificationAssetId: undefined,
  mediaCertificationProvider: undefined,
  mediaCertificationModel: undefined,
  mediaCertificationRouteId: undefined,
  mediaCertificationModeration: undefined,
  mediaCertificationMessage: undefined,
});

export const failurePatch = (message: string): NodePatch => ({
  mediaCertificationStatus: 'failed',
  mediaCertificationMessage: message,
});

export interface TrustedAssetResultContext {
  route: TrustedRouteState;
  boundModel: TrustedAssetModelId;
  moderation: ModerationChoice;
}

/** The node fields after an upload (`pendingText` for uploads) or a query answered. */
export function trustedAssetResultPatch(
  result: TrustedAsset,
  context: TrustedAssetResultContext,
  fallbackAssetId: string,
  pendingText: (route: string) => string,
): NodePatch {
  const label = routeLabelOf(context.route);
  const status = certificationStatusOf(result.status);
  // A returned id that would name local media is never bound.
  if (result.assetId.trim() && !trustedAssetIdOf(result.assetId)) return failurePatch(TRUSTED_ASSET_MESSAGES.emptyId);
  const assetId = trustedAssetIdOf(result.assetId) || fallbackAssetId;
  const message =
    status === 'ready'
      ? undefined
      : result.message || (status === 'pending' ? pendingText(label) : TRUSTED_ASSET_MESSAGES.failed(label));
  return {
    mediaCertificationStatus: status,
    mediaCertificationAssetId: assetId || undefined,
    mediaCertificationProvider: context.route.provider || context.route.routeLabel || FALLBACK_ROUTE_LABEL,
    mediaCertificationModel: context.boundModel,
    mediaCertificationRouteId: result.routeId || context.route.routeId,
    mediaCertificationModeration: context.moderation,
    mediaCertificationMessage: message,
  };
}
