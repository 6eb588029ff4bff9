// What the card's next request looks like: the input document, the JSON preview of the body the
// client would send, the route line of the request inspector, and the body of the price quote.
// Previews and quote bodies are built from the request alone: no key and no model list goes in.
import { getAudioModelProfile } from '../../ai/capabilities/audio';
import { computeImageOutputSize, planImageRequest } from '../../ai/capabilities/image';
import { getVideoRequestSize, resolveVideoAspectRatio, resolveVideoRequestModel } from '../../ai/capabilities/video';
import type { ModelDefinition } from '../../ai/catalog';
import { buildSpeechRequestBody } from '../../ai/audio';
import { buildGenerationInput, type GenerationInputDocument, type GenerationMode } from '../../ai/generationInput';
import { buildMusicRequestBody, isSunoModel } from '../../ai/music';
import type { ReferenceRole } from '../../ai/references';
import { buildVideoRequestBody } from '../../ai/video';
import { displayNodeType, type CanvasEdge, type CanvasNode, type PromptSegment } from '../../canvas/model';
import type { EffectiveOptions } from '../options';
import type { UpstreamReference } from '../promptSegments';
import type { VideoFrames } from './frames';
import { withoutLocalMedia, type GenerationQuoteRequest } from './quote';
import { nodesById } from '../../canvas/graph/nodeIndex';

const JSON_INDENT = 2;
const CHAT_QUOTE_MAX_TOKENS = 1024;

export const isOwnRelay = (model: ModelDefinition | undefined): boolean => model?.customRelayEnabled === true;

const ownRelayModelId = (model: ModelDefinition | undefined) =>
  isOwnRelay(model) ? (model?.customRelayModelId ?? '').trim() : '';

/** The ratio a video submit sends: the node's own when the model lists it, else the model's default. */
export const videoRequestRatio = (node: CanvasNode, options: EffectiveOptions): string =>
  resolveVideoAspectRatio(options.requestId, node.aspectRatio);

export function requestDocumentMode(node: CanvasNode, references: readonly UpstreamReference[]): GenerationMode {
  const type = displayNodeType(node.type);
  if (type === 'video' && node.videoGenerationMode === 'first-last-frame') return 'first-last-frame';
  const media = references.some((reference) =>
    ['image', 'doodle', 'video', 'audio'].includes(displayNodeType(reference.type)),
  );
  return media ? 'multi-reference' : 'text';
}

export function requestDocumentModel(node: CanvasNode, model: ModelDefinition | undefined, options: EffectiveOptions) {
  const own = ownRelayModelId(model);
  if (own) return own;
  const type = displayNodeType(node.type);
  if (type === 'image') return planImageRequest(options.requestId, options.imageResolution).requestModelId;
  if (type === 'video')
    return resolveVideoRequestModel(options.requestId, options.videoDuration, options.videoResolution);
  return options.requestId;
}

export function requestParameters(node: CanvasNode, options: EffectiveOptions): Record<string, unknown> {
  switch (displayNodeType(node.type)) {
    case 'image':
      return {
        aspectRatio: options.ratio,
        size: computeImageOutputSize(options.imageResolution, options.ratio, options.requestId),
        resolution: options.imageResolution,
        quality: options.imageQuality,
        count: 1,
      };
    case 'video':
      return {
        aspectRatio: videoRequestRatio(node, options),
        resolution: options.videoResolution,
        duration: options.videoDuration,
        generateAudio: options.videoGenerateAudio,
        moderationStrategy: options.videoModeration,
        count: 1,
      };
    case 'audio':
      return {
        voice: node.audioCustomVoiceId?.trim() || node.audioVoiceId,
        speed: node.audioSpeed,
        title: node.audioTitle,
        style: node.audioStyle,
        negativeStyle: node.audioNegativeStyle,
        instrumental: node.audioInstrumental,
        customMode: node.audioCustomMode,
        count: 1,
      };
    default:
      return { count: 1 };
  }
}

export interface RequestDocumentInput {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  model: ModelDefinition | undefined;
  options: EffectiveOptions;
  references: readonly UpstreamReference[];
  segments: readonly PromptSegment[];
  frames: VideoFrames;
}

export function buildRequestDocument(input: RequestDocumentInput): GenerationInputDocument {
  const { node, options } = input;
  return buildGenerationInput({
    node,
    nodes: input.allNodes,
    edges: input.edges,
    requestModel: requestDocumentModel(node, input.model, options),
    mode: requestDocumentMode(node, input.references),
    promptSegments: input.segments,
    editorPromptText: node.promptText ?? '',
    parameters: requestParameters(node, options),
    includeCurrentAsset: false,
    firstFrameNodeId: input.frames.firstFrameNodeId,
    lastFrameNodeId: input.frames.lastFrameNodeId,
  });
}

const trimmedOrAbsent = (value: string | undefined) => value?.trim() || undefined;

const referenceRole = (role: string): ReferenceRole =>
  role === 'first_frame' || role === 'last_frame' ? role : 'reference';

/** The body the client would send for this node, or the document itself for images and texts. */
export function requestPreviewBody(
  node: CanvasNode,
  model: ModelDefinition | undefined,
  options: EffectiveOptions,
  document: GenerationInputDocument,
): unknown {
  const type = displayNodeType(node.type);
  const finalText = document.prompt.finalText;
  const requestModel = document.target.model;
  if (type === 'audio') {
    const profile = getAudioModelProfile(options.requestId);
    if (isSunoModel(requestModel)) {
      return buildMusicRequestBody(requestModel, finalText, {
        title: trimmedOrAbsent(node.audioTitle),
        tags: trimmedOrAbsent(node.audioStyle),
        negativeTags: trimmedOrAbsent(node.audioNegativeStyle),
        instrumental: node.audioInstrumental ?? profile.defaultInstrumental,
        customMode: node.audioCustomMode ?? false,
      });
    }
    return buildSpeechRequestBody(requestModel, finalText, {
      voice: options.speechVoice ?? profile.defaultVoiceId,
      speed: options.speechSpeed,
    });
  }
  if (type === 'video') {
    const ratio = videoRequestRatio(node, options);
    return buildVideoRequestBody({
      useCloudRoute: !isOwnRelay(model),
      directProtocol: model?.customRelayProtocol ?? 'openai-v1',
      requestModel: ownRelayModelId(model) || requestModel,
      prompt: finalText,
      aspectRatio: ratio,
      size: getVideoRequestSize(options.requestId, options.videoResolution, ratio),
      resolution: options.videoResolution,
      duration: options.videoDuration,
      generateAudio: options.videoGenerateAudio,
      moderationStrategy: options.videoModeration,
      preparedReferences: document.mediaInputs.map((input) => ({
        type: input.sourceType,
        url: input.asset.value,
        role: referenceRole(input.role),
        sourceNodeId: input.sourceNodeId,
        ...(input.asset.mimeType ? { mimeType: input.asset.mimeType } : {}),
      })),
    });
  }
  return document;
}

export const requestPreviewText = (body: unknown): string => JSON.stringify(body, null, JSON_INDENT);

export const REQUEST_INSPECTOR_TEXTS = {
  routePrefix: '执行线路：',
  customRoute: '自有中转固定线路',
  lockedRoute: 'ZelkAI 官方通道（已锁定）',
  smartRoute: 'ZelkAI 官方智能路由',
} as const;

/** The route line of the request inspector, from the node's media task. */
export function requestInspectorRouteLine(node: CanvasNode): string {
  const task = node.mediaTask;
  const route =
    task?.routeMode === 'custom'
      ? REQUEST_INSPECTOR_TEXTS.customRoute
      : typeof task?.actualRouteId === 'string' && task.actualRouteId
        ? REQUEST_INSPECTOR_TEXTS.lockedRoute
        : REQUEST_INSPECTOR_TEXTS.smartRoute;
  return `${REQUEST_INSPECTOR_TEXTS.routePrefix}${route}`;
}

function hasImageInput(node: CanvasNode, allNodes: readonly CanvasNode[], edges: readonly CanvasEdge[]): boolean {
  if (node.content?.trim()) return true;
  const byId = nodesById(allNodes);
  return edges.some((edge) => {
    const source = edge.target === node.id ? byId.get(edge.source) : undefined;
    const type = source && displayNodeType(source.type);
    return (type === 'image' || type === 'doodle') && !!source?.content?.trim();
  });
}

export interface QuoteRequestInput {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  model: ModelDefinition | undefined;
  options: EffectiveOptions;
  document: GenerationInputDocument | undefined;
  previewBody: unknown;
}

/** None on an own relay; local media addresses are carried as "local", never as themselves. */
export function generationQuoteRequest(input: QuoteRequestInput): GenerationQuoteRequest | undefined {
  const { node, model, options } = input;
  if (!model || isOwnRelay(model)) return undefined;
  const type = displayNodeType(node.type);
  const requestId = options.requestId;
  let quote: GenerationQuoteRequest | undefined;
  if (type === 'image') {
    quote = {
      endpointKind: hasImageInput(node, input.allNodes, input.edges) ? 'imageEdit' : 'image',
      request: {
        model: requestId,
        n: 1,
        image_size: options.imageResolution,
        size: computeImageOutputSize(options.imageResolution, options.ratio, requestId),
      },
    };
  } else if (type === 'video') {
    quote = { endpointKind: 'video', request: input.previewBody };
  } else if (type === 'audio') {
    const suno = isSunoModel(input.document?.target.model ?? requestId);
    quote = { endpointKind: suno ? 'sunoMusic' : 'audioSpeech', request: input.previewBody };
  } else if (type === 'text' && input.document) {
    quote = {
      endpointKind: 'chat',
      request: {
        model: requestId,
        messages: [{ role: 'user', content: input.document.prompt.finalText }],
        max_tokens: CHAT_QUOTE_MAX_TOKENS,
      },
    };
  }
  if (!quote || quote.request === undefined) return undefined;
  return { endpointKind: quote.endpointKind, request: withoutLocalMedia(quote.request) };
}
