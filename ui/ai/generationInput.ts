// The one description of a generation request: what the node card previews and what it submits.
// It also says which neighbour fields were left out, so the preview can tell the user why.
import { displayNodeType, type CanvasEdge, type CanvasNode, type PromptSegment } from '../canvas/model';
import { isTrustedAssetReference } from './references';
import { nodesById } from '../canvas/graph/nodeIndex';

export const GENERATION_INPUT_SCHEMA = 'zelk.generation-input/v1';

export type GenerationMode = 'text' | 'multi-reference' | 'first-last-frame' | 'edit';
export type GenerationSourceType = 'image' | 'video' | 'audio';
export type GenerationMediaRole = 'reference' | 'first_frame' | 'last_frame' | 'edit_source';
export type GenerationAssetKind = 'remote_url' | 'local_media' | 'inline_data' | 'local_asset';

export interface GenerationAssetRef {
  kind: GenerationAssetKind;
  value: string;
  mimeType?: string;
  characterCount?: number;
}

export interface GenerationTextReference {
  sourceNodeId: string;
  order: number;
  text: string;
}

export interface GenerationMediaInput {
  sourceNodeId: string;
  sourceType: GenerationSourceType;
  role: GenerationMediaRole;
  order: number;
  asset: GenerationAssetRef;
}

export interface GenerationExcludedField {
  sourceNodeId: string;
  field: 'promptText' | 'name';
  reason: string;
}

export interface GenerationInputDocument {
  schema: typeof GENERATION_INPUT_SCHEMA;
  target: { nodeId: string; nodeType: CanvasNode['type']; model: string; mode: GenerationMode };
  prompt: { editorText: string; textReferences: GenerationTextReference[]; finalText: string };
  mediaInputs: GenerationMediaInput[];
  parameters: Record<string, unknown>;
  excludedFields: GenerationExcludedField[];
}

export const EXCLUSION_REASONS = {
  textPrompt: '文本节点只传输已生成或已确认的正文 content。',
  mediaPrompt: '媒体节点只传输媒体资产，不继承其编辑提示词。',
  nodeName: '节点名称仅用于画布识别，不进入模型提示词。',
} as const;

const ZERO_WIDTH_SPACE = /\u200b/g;
const clean = (text: string) => text.replace(ZERO_WIDTH_SPACE, '').trim();
const isBlank = (text: string | undefined) => !text?.trim();

export function promptTextFromSegments(segments: readonly PromptSegment[] | undefined, fallback = ''): string {
  if (segments && segments.length > 0) {
    return clean(
      segments
        .filter((segment) => segment.type === 'text')
        .map((segment) => segment.text)
        .join(''),
    );
  }
  return clean(fallback);
}

const TRUSTED_PREFIX = /^asset:\/\//i;
const REMOTE_URL = /^https?:\/\//i;
const DATA_URL_TYPE = /^data:([^;,]+)/i;

/** The id of a reviewed trusted asset, without its scheme; '' unless the review is ready. */
function trustedAssetId(node: CanvasNode): string {
  if (node.mediaCertificationStatus !== 'ready') return '';
  return (node.mediaCertificationAssetId ?? '').trim().replace(TRUSTED_PREFIX, '');
}

/**
 * `locale` sets the digit grouping of the inline-data text (default: the user's). An asset-protocol
 * address (`asset://localhost/…`) is local media of this machine, not a trusted asset, and is
 * classed `local_asset`.
 */
export function toGenerationAssetRef(node: CanvasNode, preferTrusted = false, locale?: string): GenerationAssetRef {
  const assetId = trustedAssetId(node);
  const value = preferTrusted && assetId ? `asset://${assetId}` : (node.content ?? '').trim();
  const mimeType = node.mediaMimeType;
  const withType = (ref: GenerationAssetRef): GenerationAssetRef =>
    ref.mimeType === undefined ? { kind: ref.kind, value: ref.value } : ref;

  if (isTrustedAssetReference(value) || REMOTE_URL.test(value))
    return withType({ kind: 'remote_url', value, mimeType });
  if (value.startsWith('browser-media://')) return withType({ kind: 'local_media', value, mimeType });
  if (/^data:/i.test(value)) {
    const count = value.length;
    return withType({
      kind: 'inline_data',
      value: `[inline data omitted: ${new Intl.NumberFormat(locale).format(count)} characters]`,
      mimeType: DATA_URL_TYPE.exec(value)?.[1] ?? mimeType,
      characterCount: count,
    });
  }
  return withType({ kind: 'local_asset', value, mimeType });
}

export interface GenerationInputRequest {
  node: CanvasNode;
  nodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  /** The id sent upstream. */
  requestModel: string;
  mode: GenerationMode;
  promptSegments?: readonly PromptSegment[];
  /** The editor's prompt text; without it the node's `promptText`. */
  editorPromptText?: string;
  parameters?: Record<string, unknown>;
  /** The target's own medium goes first, as the source of an edit. */
  includeCurrentAsset?: boolean;
  firstFrameNodeId?: string;
  lastFrameNodeId?: string;
  /** Digit grouping of inline-data texts (default: the user's). */
  locale?: string;
}

const MEDIA_SOURCE_TYPES = new Set(['image', 'video', 'audio', 'doodle']);

function mediaSourceType(node: CanvasNode): GenerationSourceType | undefined {
  const type = displayNodeType(node.type);
  if (!MEDIA_SOURCE_TYPES.has(type)) return undefined;
  return type === 'doodle' ? 'image' : (type as GenerationSourceType);
}

function excludedFieldsOf(node: CanvasNode): GenerationExcludedField[] {
  const sourceNodeId = node.id;
  if (node.type === 'text') {
    return isBlank(node.promptText)
      ? []
      : [{ sourceNodeId, field: 'promptText', reason: EXCLUSION_REASONS.textPrompt }];
  }
  if (!mediaSourceType(node)) return [];
  const excluded: GenerationExcludedField[] = [];
  if (!isBlank(node.promptText))
    excluded.push({ sourceNodeId, field: 'promptText', reason: EXCLUSION_REASONS.mediaPrompt });
  if (!isBlank(node.name)) excluded.push({ sourceNodeId, field: 'name', reason: EXCLUSION_REASONS.nodeName });
  return excluded;
}

function mediaRole(request: GenerationInputRequest, nodeId: string): GenerationMediaRole {
  if (request.mode !== 'first-last-frame') return 'reference';
  if (nodeId === request.firstFrameNodeId) return 'first_frame';
  if (nodeId === request.lastFrameNodeId) return 'last_frame';
  return 'reference';
}

export function buildGenerationInput(request: GenerationInputRequest): GenerationInputDocument {
  const { node } = request;
  const byId = nodesById(request.nodes);
  // A dropped edge (its source is gone) keeps its position, so orders may have gaps.
  const upstream = request.edges
    .filter((edge) => edge.target === node.id)
    .flatMap((edge, order) => {
      const source = byId.get(edge.source);
      return source ? [{ source, order }] : [];
    });

  const editorText = promptTextFromSegments(request.promptSegments, request.editorPromptText ?? node.promptText ?? '');
  const textReferences: GenerationTextReference[] = [];
  const mediaInputs: GenerationMediaInput[] = [];
  const excludedFields: GenerationExcludedField[] = [];
  const preferTrusted = displayNodeType(node.type) === 'video';

  const targetType = mediaSourceType(node);
  if (request.includeCurrentAsset && targetType && node.type !== 'doodle' && !isBlank(node.content)) {
    mediaInputs.push({
      sourceNodeId: node.id,
      sourceType: targetType,
      role: 'edit_source',
      order: -1,
      asset: toGenerationAssetRef(node, false, request.locale),
    });
  }

  for (const { source, order } of upstream) {
    if (source.type === 'text') {
      const text = (source.content ?? '').trim();
      if (text) textReferences.push({ sourceNodeId: source.id, order, text });
    }
    const sourceType = mediaSourceType(source);
    if (sourceType && !isBlank(source.content)) {
      mediaInputs.push({
        sourceNodeId: source.id,
        sourceType,
        role: mediaRole(request, source.id),
        order,
        asset: toGenerationAssetRef(source, preferTrusted, request.locale),
      });
    }
    excludedFields.push(...excludedFieldsOf(source));
  }

  const parameters = Object.fromEntries(
    Object.entries(request.parameters ?? {}).filter(([, value]) => value !== undefined),
  );
  const finalText = [...textReferences.map((ref) => ref.text), editorText].filter(Boolean).join('\n\n');

  return {
    schema: GENERATION_INPUT_SCHEMA,
    target: { nodeId: node.id, nodeType: node.type, model: request.requestModel, mode: request.mode },
    prompt: { editorText, textReferences, finalText },
    mediaInputs,
    parameters,
    excludedFields,
  };
}
