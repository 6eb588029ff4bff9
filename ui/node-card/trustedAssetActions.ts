// Uploading a node's picture for review and asking about a bound asset. Each run carries the
// project it started in: an answer that arrives after the project changed writes nothing.
import { getTrustedAssetStatus, uploadTrustedAsset, type TrustedAsset } from '../ai/trustedAssets';
import { displayNodeType, type CanvasNode, type NodePatch } from '../canvas/model';
import { hasLayerContent } from '../media-views/mediaLayers';
import { composeNodePicture } from '../media-views/workbenchCanvas';
import {
  failurePatch,
  routeLabelOf,
  trustedAssetIdOf,
  trustedAssetResultPatch,
  TRUSTED_ASSET_MESSAGES,
  type TrustedAssetResultContext,
} from './trustedAssetRules';
import { readDoodleLayers } from '../canvas/records/drawing';

export interface TrustedAssetActionContext extends TrustedAssetResultContext {
  node: CanvasNode;
  projectId: string;
  /** Writes a patch into the node. */
  write: (patch: NodePatch) => void;
  /** False once the project the run started in is no longer open. */
  isCurrent: () => boolean;
}

export interface TrustedAssetClients {
  upload: typeof uploadTrustedAsset;
  query: typeof getTrustedAssetStatus;
}

const CLIENTS: TrustedAssetClients = { upload: uploadTrustedAsset, query: getTrustedAssetStatus };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The picture sent for review: the stored content, else the address the card shows. */
export function trustedAssetSource(node: CanvasNode, resolvedSource: string | null | undefined): string {
  return (node.content ?? '').trim() || (resolvedSource ?? '').trim();
}

function uploadFileName(node: CanvasNode, isVideo: boolean): string {
  return `${node.name?.trim() || `ZelkAI-${displayNodeType(node.type)}`}${isVideo ? '.mp4' : '.png'}`;
}

/** An image with drawn layers is sent as it looks: its picture with the visible layers burnt in. */
export async function trustedAssetUploadSource(
  node: CanvasNode,
  resolvedSource: string | null | undefined,
  compose: typeof composeNodePicture = composeNodePicture,
): Promise<string> {
  const layers = readDoodleLayers(node.doodleLayers);
  const base = (resolvedSource ?? '').trim() || (node.content ?? '').trim();
  if (displayNodeType(node.type) !== 'image' || !hasLayerContent(layers) || !base) {
    return trustedAssetSource(node, resolvedSource);
  }
  const picture = await compose({
    baseAddress: base,
    mimeType: node.mediaMimeType,
    naturalSize: null,
    nodeSize: { width: node.width, height: node.height },
    layers,
  });
  return picture ?? trustedAssetSource(node, resolvedSource);
}

/** Resolves to the status written, or undefined when nothing was (or may be) written. */
export async function submitTrustedAsset(
  context: TrustedAssetActionContext,
  sourceOf: string | (() => Promise<string>),
  clients: TrustedAssetClients = CLIENTS,
): Promise<string | undefined> {
  const { node, route, write } = context;
  const type = displayNodeType(node.type);
  if (type !== 'image' && type !== 'video') return undefined;
  if (!route.enabled || !route.routeId) {
    write(failurePatch(TRUSTED_ASSET_MESSAGES.noRouteCapability));
    return 'failed';
  }
  const label = routeLabelOf(route);
  write({
    mediaCertificationStatus: 'pending',
    mediaCertificationMessage:
      context.moderation === 'skip' ? TRUSTED_ASSET_MESSAGES.uploadingSkip : TRUSTED_ASSET_MESSAGES.uploading(label),
  });
  const guarded = (patch: NodePatch) => {
    if (!context.isCurrent()) return undefined;
    write(patch);
    return patch.mediaCertificationStatus as string | undefined;
  };
  const isVideo = type === 'video';
  let result: TrustedAsset;
  try {
    const source = typeof sourceOf === 'string' ? sourceOf : await sourceOf();
    if (!source) return guarded(failurePatch(TRUSTED_ASSET_MESSAGES.noSource));
    result = await clients.upload({
      source,
      mimeType: node.mediaMimeType || (isVideo ? 'video/mp4' : 'image/png'),
      fileName: uploadFileName(node, isVideo),
      model: context.boundModel,
      moderationStrategy: context.moderation,
      projectId: context.projectId,
    });
  } catch (error) {
    return guarded(failurePatch(messageOf(error)));
  }
  return guarded(trustedAssetResultPatch(result, context, '', TRUSTED_ASSET_MESSAGES.uploadPending));
}

/** Queries `assetId` (default the bound one) on the route; nothing happens without an id or a route. */
export async function refreshTrustedAsset(
  context: TrustedAssetActionContext,
  assetId: string | undefined,
  clients: TrustedAssetClients = CLIENTS,
): Promise<string | undefined> {
  const { node, route, write } = context;
  const id = trustedAssetIdOf(assetId ?? node.mediaCertificationAssetId);
  const routeId = route.routeId || node.mediaCertificationRouteId || '';
  if (!id || !routeId) return undefined;
  write({
    mediaCertificationStatus: 'pending',
    mediaCertificationMessage: TRUSTED_ASSET_MESSAGES.querying(routeLabelOf(route)),
  });
  const guarded = (patch: NodePatch) => {
    if (!context.isCurrent()) return undefined;
    write(patch);
    return patch.mediaCertificationStatus as string | undefined;
  };
  try {
    const result = await clients.query({ model: context.boundModel, assetId: id, routeId });
    return guarded(
      trustedAssetResultPatch(
        result,
        { ...context, route: { ...route, routeId } },
        id,
        TRUSTED_ASSET_MESSAGES.refreshPending,
      ),
    );
  } catch (error) {
    return guarded(failurePatch(messageOf(error)));
  }
}
