// The official-route block of one model: per endpoint kind the routes the service offers, which one
// is used, and pinning another. Nothing is loaded while the model uses its own relay.
import { LoaderCircle, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { TEST_IDS } from '../../foundation/testIds';
import { isDesktopShell } from '../../shell';
import type { ModelDefinition } from '../catalog';
import {
  fetchModelRoutes,
  getRouteEndpointKinds,
  pinModelRoute,
  routeProductModelId,
  type EndpointKind,
  type ModelRoute,
  type RoutePreference,
} from '../routes';
import { isRoutesNotOpened, OFFICIAL_CHANNEL_TEXTS as T, officialRouteLabel } from './officialChannel';

export interface OfficialChannelPanelProps {
  model: ModelDefinition;
  isLight: boolean;
}

interface RouteState {
  routes: ModelRoute[];
  preference: RoutePreference | null;
  loading: boolean;
  error: string;
  notice: string;
  pinError: string;
  key: string;
}

const EMPTY: Omit<RouteState, 'key'> = {
  routes: [],
  preference: null,
  loading: false,
  error: '',
  notice: '',
  pinError: '',
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The block's state after one load; `null` for a load that was aborted. */
async function readRoutes(
  productId: string,
  kind: EndpointKind,
  signal?: AbortSignal,
): Promise<Omit<RouteState, 'key'> | null> {
  try {
    const { routes, preference } = await fetchModelRoutes(productId, kind, signal);
    return { ...EMPTY, routes, preference };
  } catch (error) {
    if (signal?.aborted) return null;
    if (isRoutesNotOpened(messageOf(error))) return { ...EMPTY, notice: T.notOpened };
    console.warn(T.loadWarning, error);
    return { ...EMPTY, error: T.loadFailed };
  }
}

export function OfficialChannelPanel({ model, isLight }: OfficialChannelPanelProps) {
  const kinds = getRouteEndpointKinds(model);
  const [selectedKind, setSelectedKind] = useState<EndpointKind>(kinds[0].kind);
  const kind = kinds.some((k) => k.kind === selectedKind) ? selectedKind : kinds[0].kind;
  const productId = routeProductModelId(model);
  const ownRelay = isDesktopShell() && model.customRelayEnabled === true;

  // The routes shown belong to one model and kind; until its first answer arrives the block is loading.
  const key = `${productId}\n${kind}`;
  const [stored, setState] = useState<RouteState>({ ...EMPTY, key: '' });
  const state = stored.key === key ? stored : { ...EMPTY, key, loading: true };
  const [pinningRouteId, setPinningRouteId] = useState<string | null>(null);
  // Only the latest load may write: an older one (aborted, or a refresh overtaken) is ignored.
  const latestLoad = useRef(0);

  const load = useCallback((loadKey: string, id: string, endpointKind: EndpointKind, signal?: AbortSignal) => {
    const ticket = ++latestLoad.current;
    void readRoutes(id, endpointKind, signal).then((next) => {
      if (next && ticket === latestLoad.current) setState({ ...next, key: loadKey });
    });
  }, []);

  useEffect(() => {
    if (ownRelay) return;
    const controller = new AbortController();
    load(key, productId, kind, controller.signal);
    return () => controller.abort();
  }, [ownRelay, key, productId, kind, load]);

  // A refresh keeps the routes shown and is not aborted.
  const refresh = () => {
    setState({ ...state, loading: true });
    load(key, productId, kind);
  };

  const pin = async (routeId: string) => {
    const pinKey = key;
    setPinningRouteId(routeId);
    setState((s) => ({ ...s, pinError: '' }));
    try {
      const preference = await pinModelRoute(productId, kind, routeId);
      setState((s) => (s.key === pinKey ? { ...s, preference } : s));
    } catch (error) {
      console.warn(T.pinWarning, error);
      setState((s) => (s.key === pinKey ? { ...s, pinError: T.pinFailed } : s));
    } finally {
      setPinningRouteId(null);
    }
  };

  const muted = isLight ? 'text-zinc-500' : 'text-zinc-400';
  const border = isLight ? 'border-black/10' : 'border-white/10';
  const badgeClass = `rounded px-1.5 py-0.5 text-[11px] ${isLight ? 'bg-black/5' : 'bg-white/10'}`;

  if (ownRelay) {
    return (
      <div data-testid={TEST_IDS.officialChannelPanel} className={`rounded-lg border ${border} p-3 text-xs ${muted}`}>
        {T.ownRelayNote}
      </div>
    );
  }

  const selectable = state.routes.filter((route) => route.selectable);
  const showBadge = !state.loading && !state.error;
  let body: React.ReactNode;
  if (state.loading && state.routes.length === 0) body = T.loading;
  else if (state.error) body = state.error;
  else if (state.notice) body = state.notice;
  else if (selectable.length === 0) body = T.noSelectableRoute;

  return (
    <div data-testid={TEST_IDS.officialChannelPanel} className={`flex flex-col gap-2 rounded-lg border ${border} p-3`}>
      <div className="flex items-center gap-2">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="text-sm font-medium">{T.title}</span>
          <span className={`text-xs ${muted}`}>{T.subtitle}</span>
        </div>
        {showBadge && (
          <span data-testid={TEST_IDS.officialChannelBadge} className={badgeClass}>
            {selectable.length > 0 ? T.available : T.unavailable}
          </span>
        )}
        <button
          type="button"
          data-testid={TEST_IDS.officialChannelRefresh}
          title={T.refresh}
          aria-label={T.refresh}
          disabled={state.loading}
          onClick={refresh}
          className="rounded p-1 disabled:opacity-50"
        >
          <RefreshCw size={14} className={state.loading ? 'animate-spin' : undefined} />
        </button>
      </div>
      {kinds.length > 1 && (
        <div role="tablist" className="flex gap-1">
          {kinds.map((tab) => (
            <button
              key={tab.kind}
              type="button"
              role="tab"
              aria-selected={tab.kind === kind}
              data-testid={TEST_IDS.officialChannelTab}
              onClick={() => setSelectedKind(tab.kind)}
              className={`rounded px-2 py-1 text-xs ${tab.kind === kind ? (isLight ? 'bg-black/10' : 'bg-white/15') : muted}`}
            >
              {tab.label}
            </button>
          ))}
        </div>
      )}
      {body !== undefined ? (
        <div data-testid={TEST_IDS.officialChannelStatus} className={`text-xs ${muted}`}>
          {body}
        </div>
      ) : (
        <div className="flex flex-col gap-1.5">
          {selectable.map((route, index) => {
            const chosen = route.id === state.preference?.routeId;
            return (
              <button
                key={route.id}
                type="button"
                data-testid={TEST_IDS.officialChannelRoute}
                aria-pressed={chosen}
                disabled={pinningRouteId !== null}
                onClick={() => void pin(route.id)}
                className={`flex flex-col items-start gap-0.5 rounded-md border px-2.5 py-1.5 text-left disabled:opacity-60 ${
                  chosen ? 'border-sky-500' : border
                }`}
              >
                <span className="flex items-center gap-1.5 text-xs font-medium">
                  {pinningRouteId === route.id && <LoaderCircle size={12} className="animate-spin" />}
                  <span data-testid={TEST_IDS.officialChannelRouteCaption}>
                    {selectable.length === 1 ? T.title : officialRouteLabel(index + 1)}
                  </span>
                  {chosen && state.preference?.source === 'default' && (
                    <span className={badgeClass}>{T.defaultBadge}</span>
                  )}
                  <span className={badgeClass}>{T.available}</span>
                </span>
                <span className={`text-[11px] ${muted}`}>{T.maintained}</span>
              </button>
            );
          })}
        </div>
      )}
      {state.pinError && <div className="text-xs text-red-500">{state.pinError}</div>}
    </div>
  );
}
