// The card's trusted-asset state: panel, bound model, moderation choice, route state, and the
// upload, query, manual binding and release actions.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { fetchModelRoutes } from '../ai/routes';
import type { CanvasEdge, CanvasNode, NodePatch } from '../canvas/model';
import type { ModerationChoice } from './plan/routeCapabilities';
import { refreshTrustedAsset, submitTrustedAsset, trustedAssetUploadSource } from './trustedAssetActions';
import {
  downstreamTrustedModels,
  EMPTY_ROUTE_STATE,
  failurePatch,
  initialBoundModel,
  keptModeration,
  manualAssetId,
  placeTrustedAssetPanel,
  readTrustedRouteState,
  releasePatch,
  trustedAssetIdOf,
  TRUSTED_ASSET_MESSAGES,
  type TrustedAssetModelId,
  type TrustedRouteState,
} from './trustedAssetRules';

export interface TrustedAssetOptions {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  currentProjectId: string;
  onUpdateNode: (nodeId: string, patch: NodePatch) => void;
  /** The address the card shows for the node's media. */
  resolvedSource: string | null | undefined;
}

export function useTrustedAsset({
  node,
  allNodes,
  edges,
  currentProjectId,
  onUpdateNode,
  resolvedSource,
}: TrustedAssetOptions) {
  const downstream = useMemo(() => downstreamTrustedModels(node.id, allNodes, edges), [node.id, allNodes, edges]);
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState({ left: 0, top: 0 });
  const [manualEntry, setManualEntry] = useState(false);
  const [typedId, setTypedId] = useState('');
  const [busy, setBusy] = useState(false);
  const [boundModel, setBoundModel] = useState<TrustedAssetModelId>(() => initialBoundModel(node, downstream));
  const [moderation, setModeration] = useState<ModerationChoice>(
    node.mediaCertificationModeration === 'skip' ? 'skip' : 'default',
  );
  // The route state belongs to one opening of the panel and one bound model.
  const [openings, setOpenings] = useState(0);
  const routeKey = `${openings}\n${boundModel}`;
  const [routeAnswer, setRouteAnswer] = useState<{ key: string; state: TrustedRouteState }>();
  const route: TrustedRouteState =
    routeAnswer?.key === routeKey ? routeAnswer.state : { ...EMPTY_ROUTE_STATE, loading: open };
  const badgeRect = useRef<() => DOMRect | undefined>(() => undefined);
  const projectRef = useRef(currentProjectId);
  const busyRef = useRef(false);
  useEffect(() => {
    projectRef.current = currentProjectId;
  }, [currentProjectId]);

  // While closed the entry follows the bound id.
  const inputText = open ? typedId : trustedAssetIdOf(node.mediaCertificationAssetId);

  useEffect(() => {
    if (!open) return;
    const controller = new AbortController();
    const project = currentProjectId;
    const key = `${openings}\n${boundModel}`;
    fetchModelRoutes(boundModel, 'video', controller.signal).then(
      (answer) => {
        if (controller.signal.aborted || projectRef.current !== project) return;
        const next = readTrustedRouteState(answer);
        setRouteAnswer({ key, state: next });
        setModeration((choice) => keptModeration(choice, next.strategies));
      },
      () => {
        if (!controller.signal.aborted) setRouteAnswer({ key, state: EMPTY_ROUTE_STATE });
      },
    );
    return () => controller.abort();
  }, [open, openings, boundModel, currentProjectId]);

  const place = useCallback(() => {
    const rect = badgeRect.current();
    if (rect) setPosition(placeTrustedAssetPanel(rect, { width: window.innerWidth, height: window.innerHeight }));
  }, []);

  useEffect(() => {
    if (!open) return;
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, place]);

  /** Opens or closes the panel; it is placed against the badge that `getBadgeRect` measures. */
  const toggle = useCallback(
    (getBadgeRect: () => DOMRect | undefined) => {
      if (open) return setOpen(false);
      badgeRect.current = getBadgeRect;
      place();
      setTypedId(trustedAssetIdOf(node.mediaCertificationAssetId));
      setOpenings((count) => count + 1);
      setOpen(true);
    },
    [open, place, node.mediaCertificationAssetId],
  );

  const context = () => {
    const project = currentProjectId;
    return {
      node,
      projectId: project,
      route,
      boundModel,
      moderation,
      write: (patch: NodePatch) => onUpdateNode(node.id, patch),
      isCurrent: () => projectRef.current === project,
    };
  };

  const run = async (action: () => Promise<string | undefined>) => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    try {
      return await action();
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const submit = () =>
    run(async () => {
      const status = await submitTrustedAsset(context(), () => trustedAssetUploadSource(node, resolvedSource));
      if (status === 'ready') setOpen(false);
      return status;
    });

  const refresh = (assetId?: string) =>
    run(async () => {
      const status = await refreshTrustedAsset(context(), assetId);
      if (status === 'ready') {
        setTypedId(trustedAssetIdOf(assetId ?? node.mediaCertificationAssetId));
        setManualEntry(false);
      }
      return status;
    });

  const bindTyped = () => {
    const id = manualAssetId(typedId);
    if (!id) return onUpdateNode(node.id, failurePatch(TRUSTED_ASSET_MESSAGES.emptyId));
    return refresh(id);
  };

  const release = () => {
    setTypedId('');
    onUpdateNode(node.id, releasePatch());
  };

  return {
    open,
    position,
    toggle,
    close: () => setOpen(false),
    manualEntry,
    setManualEntry,
    inputText,
    setTypedId,
    busy,
    boundModel,
    setBoundModel,
    moderation,
    setModeration,
    route,
    submitTrustedAsset: submit,
    refreshTrustedAsset: refresh,
    bindTyped,
    release,
  };
}

export type TrustedAssetController = ReturnType<typeof useTrustedAsset>;
