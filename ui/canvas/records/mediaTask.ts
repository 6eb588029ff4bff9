// The record of one submitted media job as its node keeps it. The generation clients own its rules.
import type { RelayProtocolId } from '../../ai/catalog';

export type RouteMode = 'custom' | 'official';

export type MediaTaskKind = 'image' | 'audio' | 'video';
export type MediaTaskPhase = 'pending' | 'processing' | 'success' | 'failed' | 'attention';

export interface MediaTask {
  kind: MediaTaskKind;
  phase: MediaTaskPhase;
  operationId: string;
  requestModel: string;
  relayProtocol?: RelayProtocolId;
  routeMode?: RouteMode;
  provider?: string;
  endpointHost?: string;
  providerRequestModel?: string;
  fallbackAllowed?: boolean;
  pointsCharged?: number;
  createdAt: number;
  updatedAt: number;
  taskId?: string;
  error?: string;
  lastPolledAt?: number;
  providerProgressPercent?: number;
  resultUrl?: string;
  providerModel?: string;
  actualRouteId?: string;
  billingRequestId?: string;
  billingReported?: boolean;
}
