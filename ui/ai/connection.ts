// Where one model request goes, and how a media task records that route.
import { isDesktopShell } from '../shell';
import { resolveRequestModelId, type ModelDefinition, type RelayProtocolId } from './catalog';
import { ENDPOINT_DOMAINS } from './config';
import type { RouteMode } from '../canvas/records/mediaTask';
import { isLoopbackHost, normalizeRelayBaseUrl, normalizeRelayProtocol, RELAY_MESSAGES } from './relays';

/** Built per request and never stored: it carries the relay key. */
export interface ModelConnection {
  /** '' = the cloud account service. */
  apiBase: string;
  apiKey: string;
  usesCustomRelay: boolean;
  relayProtocol: RelayProtocolId;
  requestModelId: string;
}

export interface RouteLock {
  routeMode: RouteMode;
  provider: string;
  endpointHost: string;
  relayProtocol: RelayProtocolId;
  providerRequestModel: string;
  fallbackAllowed: boolean;
  /** 0 on an own relay; absent on the cloud service. */
  pointsCharged?: number;
}

/** Throws (with the user's text) when the model's own relay is switched on but incomplete or invalid. */
export function resolveModelConnection(model: ModelDefinition): ModelConnection {
  if (!isDesktopShell() || model.customRelayEnabled !== true) {
    return {
      apiBase: '',
      apiKey: '',
      usesCustomRelay: false,
      relayProtocol: 'openai-v1',
      requestModelId: resolveRequestModelId(model),
    };
  }
  const relayProtocol = normalizeRelayProtocol(model.customRelayProtocol);
  const apiBase = normalizeRelayBaseUrl(model.apiEndpoint ?? '', relayProtocol);
  const apiKey = (model.apiKey ?? '').trim();
  const requestModelId = model.customRelayModelId?.trim() || model.modelId?.trim() || model.id;
  if (!apiBase) throw new Error(RELAY_MESSAGES.missingAddress);
  if (!apiKey) throw new Error(RELAY_MESSAGES.missingKey);
  return { apiBase, apiKey, usesCustomRelay: true, relayProtocol, requestModelId };
}

const isSameOrSubdomain = (host: string, domain: string) => host === domain || host.endsWith(`.${domain}`);

/** The provider label of an endpoint host. */
export function classifyEndpointHost(host: string): string {
  const lower = (host ?? '').trim().toLowerCase();
  if (!lower) return 'unknown';
  if (isSameOrSubdomain(lower, ENDPOINT_DOMAINS.wetokenRelay)) return 'wetoken';
  if (isSameOrSubdomain(lower, ENDPOINT_DOMAINS.ziziRelay)) return ENDPOINT_DOMAINS.ziziRelay.replace(/\.[^.]*$/, '');
  if (lower.endsWith(`.${ENDPOINT_DOMAINS.maker}`)) return 'zelkai';
  if (isLoopbackHost(lower)) return 'local';
  return lower;
}

function endpointHostOf(apiBase: string): string {
  try {
    return new URL(apiBase).hostname.toLowerCase();
  } catch {
    return apiBase.trim().toLowerCase();
  }
}

export function describeRouteLock(connection: ModelConnection): RouteLock {
  const endpointHost = endpointHostOf(connection.apiBase);
  return {
    routeMode: connection.usesCustomRelay ? 'custom' : 'official',
    provider: classifyEndpointHost(endpointHost),
    endpointHost,
    relayProtocol: connection.relayProtocol,
    providerRequestModel: connection.requestModelId,
    fallbackAllowed: !connection.usesCustomRelay,
    ...(connection.usesCustomRelay ? { pointsCharged: 0 } : {}),
  };
}
