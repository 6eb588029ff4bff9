// Plain rules behind `useMediaSource`: which addresses an element may load, which may be retried,
// how a retry is spelled and which cross-origin mode a video gets.
import { DELAYS } from '../foundation/clock';
import { ASSET_PROTOCOL_PREFIX, SHELL_PAGE_PREFIX, tryResolveNodeContent } from '../media/mediaReferences';

/** Waits before the first, second and third reload of a failed preview (also the asset library's). */
export const MEDIA_PREVIEW_RETRY_DELAYS_MS: readonly number[] = DELAYS.mediaPreviewRetries;

export type MediaElementKind = 'image' | 'video' | 'audio';
export type MediaFailureFlags = Readonly<Record<MediaElementKind, boolean>>;
export const NO_MEDIA_FAILURES: MediaFailureFlags = { image: false, video: false, audio: false };

const WEB_ADDRESS = /^https?:\/\//i;
const INLINE_ADDRESS = /^(data:|blob:)/i;

export const isWebAddress = (value: string | null | undefined): boolean => !!value && WEB_ADDRESS.test(value);

/**
 * The resolver hands back anything it does not know unchanged (foreign text, a project path it
 * refused, a trusted-asset id): only these forms go onto an element.
 */
export function isLoadableMediaAddress(address: string | null | undefined): address is string {
  if (!address) return false;
  return (
    WEB_ADDRESS.test(address) ||
    INLINE_ADDRESS.test(address) ||
    address.startsWith(ASSET_PROTOCOL_PREFIX) ||
    address.startsWith(SHELL_PAGE_PREFIX)
  );
}

/** The address an element can load for a stored reference, or null (records need the media store). */
export function resolveMediaAddress(projectId: string, reference: unknown): string | null {
  const address = tryResolveNodeContent(projectId, reference);
  return isLoadableMediaAddress(address) ? address : null;
}

/** A "data:", "blob:" or web address: shown as it is, nothing to wait for. */
export const isDirectMediaAddress = (address: string | null | undefined): boolean =>
  !!address && (WEB_ADDRESS.test(address) || INLINE_ADDRESS.test(address));

/** Inline addresses cannot become readable later: reloading them only repeats the failure. */
export const isRetryableMediaAddress = (address: string | null | undefined): boolean =>
  !!address && !INLINE_ADDRESS.test(address);

/** A new fragment makes the element load again without changing what the address names. */
export function withRetryFragment(address: string | null, attempt: number): string | null {
  if (!address) return null;
  if (attempt === 0 || INLINE_ADDRESS.test(address)) return address;
  return `${address}${address.includes('#') ? '&' : '#'}zelkRetry=${attempt}`;
}

/**
 * "anonymous" lets frames of the video be drawn and read back. Local asset addresses always get it
 * (the host's media server answers CORS for the app). A web address gets it on the first load only:
 * a server without CORS refuses such a load, so the first retry plays it without frames.
 */
export function videoCrossOrigin(
  address: string | null,
  stableWebPreviewError: string | null,
  retryAttempt: number,
): 'anonymous' | undefined {
  if (!address) return undefined;
  if (address.startsWith(ASSET_PROTOCOL_PREFIX)) return 'anonymous';
  if (WEB_ADDRESS.test(address) && !stableWebPreviewError && retryAttempt === 0) return 'anonymous';
  return undefined;
}

/** Stable-preview progress of a download: by the total when known, else creeping by 3 up to 95. */
export function nextDownloadProgress(previous: number, loaded: number, total: number): number {
  if (total > 0) return Math.min(100, Math.round((loaded / total) * 100));
  return Math.min(95, previous + 3);
}
