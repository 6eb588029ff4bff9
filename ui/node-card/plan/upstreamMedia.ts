// The upstream inputs of one generation: texts of connected text nodes, and the media of connected
// image, video, audio and doodle nodes with an address this page can read. A ready trusted asset
// of the downstream video model's family and route replaces the medium by its asset id.
import { normalizeVideoModelId } from '../../ai/capabilities/video';
import type { ReferenceMedia } from '../../ai/references';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../../canvas/model';
import { getBrowserMediaObjectUrl, isBrowserMediaRef } from '../../media/browserMediaStore';
import { tryResolveNodeContent } from '../../media/mediaReferences';
import { DEFAULT_TRUSTED_MODEL, trustedAssetIdOf } from '../trustedAssetRules';
import { nodesById } from '../../canvas/graph/nodeIndex';
import { revokeMediaObjectUrl } from '../../foundation/objectUrls';

export type UpstreamMediaItem = ReferenceMedia & { sourceNodeId: string };

export interface UpstreamMedia {
  upstreamContents: string[];
  /** The stored contents of the image references. */
  upstreamImages: string[];
  upstreamMedia: UpstreamMediaItem[];
  /** Revokes the object addresses made while collecting; safe to call more than once. */
  cleanupTemporaryReferenceUrls: () => void;
}

export interface UpstreamMediaInput {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  projectId: string;
  /** The route id of the chosen video route, when one is known. */
  routeId?: string;
  getRuntimePreviewUrl: (content: string) => string | undefined;
  /** The live text of a text node's text area; the page by default. */
  readLiveText?: (nodeId: string) => string | undefined;
  /** The object address of a browser-stored record; the media store by default. */
  browserMediaUrl?: (reference: string) => Promise<string | null>;
}

/** The current value of a text node's text area on the page, if it is drawn. */
export function readLiveNodeText(nodeId: string): string | undefined {
  if (typeof document === 'undefined') return undefined;
  const area = document.querySelector<HTMLTextAreaElement>(`textarea[data-node-id="${CSS.escape(nodeId)}"]`);
  return area ? area.value : undefined;
}

/** The trusted asset id a video target may use instead of the source's medium, or ''. */
export function usableTrustedAssetId(source: CanvasNode, target: CanvasNode, routeId: string | undefined): string {
  if (displayNodeType(target.type) !== 'video' || source.mediaCertificationStatus !== 'ready') return '';
  const targetFamily = normalizeVideoModelId(target.generationModelId || DEFAULT_TRUSTED_MODEL);
  if (normalizeVideoModelId(source.mediaCertificationModel ?? '') !== targetFamily) return '';
  if (!routeId || routeId !== source.mediaCertificationRouteId) return '';
  return trustedAssetIdOf(source.mediaCertificationAssetId);
}

type MediaType = UpstreamMediaItem['type'];

function mediaTypeOf(node: CanvasNode): MediaType | undefined {
  const type = displayNodeType(node.type);
  if (type === 'doodle' || type === 'image') return 'image';
  return type === 'video' || type === 'audio' ? type : undefined;
}

export async function collectUpstreamMedia(input: UpstreamMediaInput): Promise<UpstreamMedia> {
  const { node, projectId } = input;
  const readLiveText = input.readLiveText ?? readLiveNodeText;
  const browserMediaUrl = input.browserMediaUrl ?? getBrowserMediaObjectUrl;
  const temporaryUrls = new Set<string>();
  const cleanupTemporaryReferenceUrls = () => {
    for (const url of temporaryUrls) revokeMediaObjectUrl(url);
    temporaryUrls.clear();
  };
  const byId = nodesById(input.allNodes);
  const upstreamContents: string[] = [];
  const upstreamImages: string[] = [];
  const upstreamMedia: UpstreamMediaItem[] = [];
  const targetIsVideo = displayNodeType(node.type) === 'video';

  for (const edge of input.edges) {
    if (edge.target !== node.id) continue;
    const source = byId.get(edge.source);
    if (!source) continue;
    if (displayNodeType(source.type) === 'text') {
      const text = (readLiveText(source.id) ?? source.content ?? '').trim();
      if (text) upstreamContents.push(text);
      continue;
    }
    const type = mediaTypeOf(source);
    const content = source.content ?? '';
    if (!type || !content.trim()) continue;
    const assetId = usableTrustedAssetId(source, node, input.routeId);
    let address = input.getRuntimePreviewUrl(content) || null;
    if (!address && isBrowserMediaRef(content)) {
      address = await browserMediaUrl(content).catch(() => null);
      if (address) temporaryUrls.add(address);
    }
    address ??= tryResolveNodeContent(projectId, content);
    if (!address) continue;
    const item: UpstreamMediaItem = {
      type,
      url: targetIsVideo && assetId ? `asset://${assetId}` : address,
      name: source.name?.trim() || `${type}-${upstreamMedia.length + 1}`,
      sourceNodeId: source.id,
      sourceContent: content,
      projectId,
    };
    if (source.mediaMimeType) item.mimeType = source.mediaMimeType;
    upstreamMedia.push(item);
    if (type === 'image') upstreamImages.push(content);
  }
  return { upstreamContents, upstreamImages, upstreamMedia, cleanupTemporaryReferenceUrls };
}
