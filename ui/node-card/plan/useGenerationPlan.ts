// The card's plan of its next request, kept current while the user edits: offered and chosen
// model, route capabilities, effective options, frames and reference limits, the request document
// and its preview, and the live price quote. The submit takes the same values from here.
// Only an active plan asks the network: a canvas of many idle cards sends no lookups or quotes.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import type { ModelPreferences } from '../../ai/modelPreferences';
import { fetchModelRoutes } from '../../ai/routes';
import {
  displayNodeType,
  type CanvasEdge,
  type CanvasNode,
  type PromptSegment,
  type NodePatch,
} from '../../canvas/model';
import type { DefaultNodeSizes } from '../../canvas/nodeSize';
import { computeEffectiveOptions } from '../options';
import type { UpstreamReference } from '../promptSegments';
import {
  assignVideoReferenceRoles,
  referenceLimitHint,
  referenceLimitMessage,
  referenceLimitsOf,
  resolveVideoFrames,
  videoFramesPatch,
  type RoledMediaItem,
} from './frames';
import { chooseModel, offeredModels, shortenModelName, shownModelName } from './models';
import { createQuoteRunner, priceLabel, type QuoteState } from './quote';
import {
  buildRequestDocument,
  generationQuoteRequest,
  isOwnRelay,
  requestInspectorRouteLine,
  requestPreviewBody,
  requestPreviewText,
} from './request';
import {
  moderationFallbackPatch,
  readRouteCapabilities,
  routeLookupFor,
  type CardRouteCapabilities,
} from './routeCapabilities';
import { collectUpstreamMedia, type UpstreamMedia, type UpstreamMediaItem } from './upstreamMedia';

export interface GenerationPlanInput {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  models: readonly ModelDefinition[];
  projectModelPreferences: ModelPreferences | undefined;
  currentProjectId: string;
  /** The card's effective prompt segments. */
  segments: readonly PromptSegment[];
  /** The card's upstream references, in edge order. */
  upstream: readonly UpstreamReference[];
  defaultSizes: DefaultNodeSizes;
  getRuntimePreviewUrl: (content: string) => string | undefined;
  onUpdateNode: (nodeId: string, patch: NodePatch) => void;
  /** Whether the card needs its route and price now: its prompt bar shows or it is submitting. */
  active: boolean;
}

const NO_QUOTE: QuoteState = { loading: false };

export function useGenerationPlan(input: GenerationPlanInput) {
  const { node, allNodes, edges, models, currentProjectId, segments, upstream, onUpdateNode, active } = input;
  const type = displayNodeType(node.type);
  const projectRef = useRef(currentProjectId);
  useEffect(() => {
    projectRef.current = currentProjectId;
  }, [currentProjectId]);

  const offered = useMemo(
    () => offeredModels({ node, models, preferences: input.projectModelPreferences, allNodes, edges }),
    [node, models, input.projectModelPreferences, allNodes, edges],
  );
  // While nothing is offered the previous choice stays. It starts as the first choice: a card is
  // then not drawn twice over when it mounts.
  const [previousModel, setPreviousModel] = useState<ModelDefinition | undefined>(() =>
    chooseModel(node, offered, undefined),
  );
  const chosenModel = chooseModel(node, offered, previousModel);
  if (chosenModel !== previousModel) setPreviousModel(chosenModel);

  // Route capabilities belong to one set of inputs; a change empties them until the new answer.
  const routeKey = [
    node.id,
    type,
    node.videoModerationStrategy ?? '',
    chosenModel?.id ?? '',
    isOwnRelay(chosenModel),
  ].join('\n');
  const [routeAnswer, setRouteAnswer] = useState<{ key: string; capabilities: CardRouteCapabilities }>();
  const routeCapabilities = routeAnswer?.key === routeKey ? routeAnswer.capabilities : undefined;
  const lookup = useMemo(() => routeLookupFor(node, chosenModel), [node, chosenModel]);
  const lookupKey = lookup ? `${routeKey}\n${lookup.productModelId}\n${lookup.endpointKind}` : '';
  const nodeRef = useRef(node);
  useEffect(() => {
    nodeRef.current = node;
  });
  const answered = routeAnswer?.key === routeKey;
  useEffect(() => {
    // A kept answer for the same inputs serves a card selected again.
    if (!lookup || !active || answered) return;
    const controller = new AbortController();
    const project = projectRef.current;
    fetchModelRoutes(lookup.productModelId, lookup.endpointKind, controller.signal).then(
      (answer) => {
        if (controller.signal.aborted || projectRef.current !== project) return;
        const capabilities = readRouteCapabilities(lookup, answer);
        setRouteAnswer({ key: routeKey, capabilities });
        const patch = moderationFallbackPatch(nodeRef.current, capabilities);
        if (patch) onUpdateNode(nodeRef.current.id, patch);
      },
      // A failed lookup leaves the capabilities empty.
      () => undefined,
    );
    return () => controller.abort();
    // The lookup is keyed by its inputs, not by new objects of them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lookupKey, active]);

  const videoRoute = routeCapabilities?.kind === 'video' ? routeCapabilities : undefined;
  const options = useMemo(
    () =>
      computeEffectiveOptions({
        node,
        model: chosenModel,
        route: videoRoute,
        allNodes,
        edges,
        defaultSizes: input.defaultSizes,
      }),
    [node, chosenModel, videoRoute, allNodes, edges, input.defaultSizes],
  );

  const frames = useMemo(() => resolveVideoFrames(node, upstream), [node, upstream]);
  const framesPatch = videoFramesPatch(node, frames);
  const framesPatchKey = framesPatch ? JSON.stringify(framesPatch) : '';
  useEffect(() => {
    if (framesPatch) onUpdateNode(node.id, framesPatch);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [framesPatchKey, node.id]);

  const limits = referenceLimitsOf(options.videoRecord);
  const limitHint = referenceLimitHint(limits);
  const limitMessage = referenceLimitMessage(upstream, limits);

  const requestDocument = useMemo(
    () =>
      buildRequestDocument({
        node,
        allNodes,
        edges,
        model: chosenModel,
        options,
        references: upstream,
        segments,
        frames,
      }),
    [node, allNodes, edges, chosenModel, options, upstream, segments, frames],
  );
  const requestPreview = useMemo(
    () => requestPreviewText(requestPreviewBody(node, chosenModel, options, requestDocument)),
    [node, chosenModel, options, requestDocument],
  );
  const quoteRequest = useMemo(
    () =>
      generationQuoteRequest({
        node,
        allNodes,
        edges,
        model: chosenModel,
        options,
        document: requestDocument,
        previewBody: JSON.parse(requestPreview) as unknown,
      }),
    [node, allNodes, edges, chosenModel, options, requestDocument, requestPreview],
  );
  const quoteKey = quoteRequest ? JSON.stringify(quoteRequest) : '';

  const [quoteState, setQuoteState] = useState<QuoteState>(NO_QUOTE);
  const quoteRequestRef = useRef(quoteRequest);
  useEffect(() => {
    quoteRequestRef.current = quoteRequest;
  });
  // One runner per request: the cleanup abandons the pending quote, so only the latest is applied.
  useEffect(() => {
    if (!active) return;
    const runner = createQuoteRunner({
      onState: setQuoteState,
      isCurrentProject: (id) => projectRef.current === id,
    });
    runner.update(quoteRequestRef.current, currentProjectId);
    return () => runner.dispose();
  }, [quoteKey, currentProjectId, active]);
  // An inactive plan shows no quote rather than one that may have gone stale.
  const shownQuote = active ? quoteState : NO_QUOTE;

  const routeId = routeCapabilities?.routeId;
  const getRuntimePreviewUrl = input.getRuntimePreviewUrl;
  const collect = useCallback(
    (): Promise<UpstreamMedia> =>
      collectUpstreamMedia({ node, allNodes, edges, projectId: currentProjectId, routeId, getRuntimePreviewUrl }),
    [node, allNodes, edges, currentProjectId, routeId, getRuntimePreviewUrl],
  );
  const assignRoles = useCallback(
    (items: readonly UpstreamMediaItem[]): RoledMediaItem[] =>
      assignVideoReferenceRoles(items, options.videoMode, frames),
    [options.videoMode, frames],
  );

  const modelName = shownModelName(node, chosenModel);
  return {
    offeredModels: offered,
    chosenModel,
    /** The shown name; the shortened one for buttons. */
    modelName,
    shortModelName: shortenModelName(modelName),
    routeCapabilities,
    options,
    frames,
    referenceLimitHint: limitHint,
    referenceLimitMessage: limitMessage,
    requestDocument,
    requestPreview,
    requestInspectorRouteLine: requestInspectorRouteLine(node),
    generationQuoteRequest: quoteRequest,
    quote: shownQuote.quote,
    quoteLoading: shownQuote.loading,
    priceLabel: priceLabel(isOwnRelay(chosenModel), shownQuote),
    collectUpstreamMedia: collect,
    assignVideoReferenceRoles: assignRoles,
  };
}

export type GenerationPlan = ReturnType<typeof useGenerationPlan>;
