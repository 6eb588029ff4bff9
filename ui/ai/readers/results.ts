// What the generation clients return, and the billing record that cloud answers carry.
import { toFiniteNumber } from './values';

export interface BillingRecord {
  /** The cloud's billing request id. */
  requestId?: string;
  /** The route that served the call. */
  routeId?: string;
  pointsConsumed?: number;
  pointsBalance?: number;
}

export interface ImageGenerationResult {
  /** http(s) or data: URLs, at least one. */
  urls: string[];
  requestedModel: string;
  actualModel?: string;
  actualCost?: number;
  executionMode: 'sync' | 'async';
  taskId?: string;
  billing?: BillingRecord;
}

export interface MusicTrack {
  /** 1-based position in its answer list. */
  audioIndex: number;
  url: string;
  audioId?: string;
  title?: string;
  stemType?: string;
  /** Seconds, positive. */
  duration?: number;
  lyrics?: string;
  tags?: string;
  imageUrl?: string;
}

/** Video, speech, music and cloned-voice results. */
export interface MediaGenerationResult {
  url: string;
  taskId?: string;
  /** Lower-case task status. */
  status?: string;
  requestedModel: string;
  actualModel?: string;
  reportedResolution?: string;
  actualCost?: number;
  billing?: BillingRecord;
  tracks?: MusicTrack[];
}

/** A provider cost in points: ×100, rounded, not below 0; undefined when the cost is not numeric. */
export function costToPoints(cost: unknown): number | undefined {
  const number = toFiniteNumber(cost);
  return number === undefined ? undefined : Math.max(0, Math.round(number * 100));
}
