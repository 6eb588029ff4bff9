// The string forms of a `MediaReference` and the one synchronous resolver that turns a reference
// into an address an image, video or audio element can show.
import { buildCloudAuthHeaders, cloudUrl } from '../foundation/cloud';
import { resolveProjectAssetUrl } from '../projects/projectFiles';
import { convertFileSrc, isDesktopShell } from '../shell';

export type MediaReference = string;

export const BROWSER_MEDIA_PREFIX = 'browser-media://';
/** The page scheme the host serves the interface from. */
export const SHELL_PAGE_PREFIX = 'zelk://localhost/';
/** The host's asset-protocol addresses of local files. */
export const ASSET_PROTOCOL_PREFIX = 'asset://localhost/';
export const PROJECT_ASSET_PREFIX = 'assets/';

export const MEDIA_REFERENCE_MESSAGES = {
  resolveFailed: 'Failed to resolve media content:',
  previewStatus: '视频预览服务返回',
  previewMissing: '视频预览服务未返回可播放地址',
} as const;

const PASS_THROUGH_PREFIXES = ['data:', 'http://', 'https://', 'blob:', SHELL_PAGE_PREFIX];

export function isBrowserMediaRef(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(BROWSER_MEDIA_PREFIX);
}

/** "/…", a drive letter with ":" and a slash or backslash, or "\\\\…" (a network path). */
export function isAbsoluteLocalPath(text: unknown): text is string {
  return typeof text === 'string' && (text.startsWith('/') || /^[A-Za-z]:[\\/]/.test(text) || text.startsWith('\\\\'));
}

export function resolveNodeContent(projectId: string, reference: MediaReference): string {
  if (!reference) return reference;
  // the stored blob is shown through an object URL the caller asks the store for
  if (reference.startsWith(BROWSER_MEDIA_PREFIX)) return '';
  if (PASS_THROUGH_PREFIXES.some((prefix) => reference.startsWith(prefix))) return reference;
  if (reference.startsWith(PROJECT_ASSET_PREFIX)) return resolveProjectAssetUrl(projectId, reference);
  if (isDesktopShell() && isAbsoluteLocalPath(reference)) return convertFileSrc(reference);
  return reference;
}

/** Null for a missing or non-string reference, an empty result and any failure (which is logged). */
export function tryResolveNodeContent(projectId: string, reference: unknown): string | null {
  if (typeof reference !== 'string' || reference === '') return null;
  try {
    return resolveNodeContent(projectId, reference) || null;
  } catch (error) {
    console.error(MEDIA_REFERENCE_MESSAGES.resolveFailed, error);
    return null;
  }
}

/** A playable preview address for a remote video; anything but an https address comes back unchanged. */
export async function fetchVideoPreviewUrl(url: string): Promise<string> {
  if (!/^https:\/\//i.test(url)) return url;
  // straight to the service: the general client's error mapping and expiry handling do not apply
  const response = await fetch(cloudUrl('/api/ai/media/preview-tokens'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...buildCloudAuthHeaders() },
    body: JSON.stringify({ url }),
  });
  if (!response.ok) throw new Error(`${MEDIA_REFERENCE_MESSAGES.previewStatus} ${response.status}`);
  const answer: unknown = await response.json().catch(() => null);
  const previewUrl = (answer as { previewUrl?: unknown } | null)?.previewUrl;
  if (typeof previewUrl !== 'string' || previewUrl === '') throw new Error(MEDIA_REFERENCE_MESSAGES.previewMissing);
  return previewUrl;
}
