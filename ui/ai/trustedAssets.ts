// Trusted assets: media that the preferred video route reviews in advance and that later requests
// reference as `asset://<id>`.
import { DELAYS, sleep } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { FILE_NAME_HEADER, ROUTE_ID_HEADER } from './audio';
import { readMediaBytes } from './mediaBytes';
import { field, nonBlank } from './readers/values';
import { fetchPreferredVideoRoute } from './routes';
import { timeoutSignal } from './transport/relayFetch';

export const TRUSTED_ASSET_TEXTS = {
  uploadLabel: '上传可信素材',
  statusLabel: '查询素材审核状态',
  noPreferredRoute: '当前模型没有可用的已选线路，请先在线路设置中选择支持素材审核的线路。',
  missingRoute: '查询可信素材需要明确的审核线路。',
} as const;

/** 15 queries, 2 s apart: half a minute of review before the card shows the asset as pending. */
export const TRUSTED_ASSET_MAX_POLLS = 15;

export interface TrustedAsset {
  assetId: string;
  /** `pending` while under review, then a final status such as `ready` or `failed`. */
  status: string;
  message?: string;
  routeId: string;
  moderationStrategy?: string;
}

export interface TrustedAssetUpload {
  /** The node's stored media reference. */
  source: string;
  mimeType: string;
  fileName: string;
  model: string;
  moderationStrategy?: string;
  projectId?: string;
}

function readTrustedAsset(answer: unknown, routeId: string): TrustedAsset {
  const asset: TrustedAsset = {
    assetId: nonBlank(field(answer, 'assetId')) ?? '',
    status: (nonBlank(field(answer, 'status')) ?? '').toLowerCase(),
    routeId,
  };
  const message = nonBlank(field(answer, 'message'));
  if (message) asset.message = message;
  return asset;
}

export async function getTrustedAssetStatus(query: {
  model: string;
  assetId: string;
  routeId?: string;
}): Promise<TrustedAsset> {
  const routeId = query.routeId?.trim();
  if (!routeId) throw new Error(TRUSTED_ASSET_TEXTS.missingRoute);
  const answer = await cloudRequest(
    '/api/ai/assets/get',
    {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [ROUTE_ID_HEADER]: routeId },
      body: JSON.stringify({ model: query.model, assetId: query.assetId }),
      signal: timeoutSignal(DELAYS.trustedAssetStatus),
    },
    TRUSTED_ASSET_TEXTS.statusLabel,
  );
  return readTrustedAsset(answer, routeId);
}

/** Uploads the bytes to the preferred route and waits a little for its review. */
export async function uploadTrustedAsset(upload: TrustedAssetUpload): Promise<TrustedAsset> {
  const moderationStrategy = upload.moderationStrategy ?? 'default';
  const route = await fetchPreferredVideoRoute(upload.model);
  if (!route) throw new Error(TRUSTED_ASSET_TEXTS.noPreferredRoute);
  const bytes = await readMediaBytes(upload.source, upload.projectId);
  const answer = await cloudRequest(
    '/api/ai/assets/upload',
    {
      method: 'POST',
      body: new Blob([bytes as BlobPart], { type: upload.mimeType }),
      headers: {
        'Content-Type': upload.mimeType,
        'X-Zelk-Model': upload.model,
        [ROUTE_ID_HEADER]: route.id,
        [FILE_NAME_HEADER]: encodeURIComponent(upload.fileName),
        'X-Zelk-Asset-Moderation': moderationStrategy,
      },
      signal: timeoutSignal(DELAYS.trustedAssetUpload),
    },
    TRUSTED_ASSET_TEXTS.uploadLabel,
  );
  let asset = readTrustedAsset(answer, route.id);
  for (let polls = 0; asset.status === 'pending' && polls < TRUSTED_ASSET_MAX_POLLS; polls++) {
    await sleep(DELAYS.trustedAssetPollInterval);
    asset = await getTrustedAssetStatus({ model: upload.model, assetId: asset.assetId, routeId: route.id });
  }
  return { ...asset, moderationStrategy };
}
