// The card's media addresses and labels until the media views bring their own `useMediaSource` and
// `useMediaInfoLabels`: same shapes, simpler rules. No load retries, no stable web preview, and no
// address for "browser-media://" records (their object URLs belong to the media store).
import { useCallback, useMemo, useState } from 'react';
import type { CanvasNode, MediaNodeKind } from '../canvas/model';
import type { Translate } from '../foundation/translate';
import { resolveProjectAssetUrl } from '../projects/projectFiles';
import { convertFileSrc } from '../shell';

const DIRECT_ADDRESS = /^(https?:\/\/|data:|blob:)/i;
const PROJECT_ASSET_PREFIX = 'assets/';

/** The address an element can load for a stored media reference, or null. */
export function resolveMediaReference(projectId: string, content: string | null | undefined): string | null {
  const value = content ?? '';
  if (!value) return null;
  if (DIRECT_ADDRESS.test(value)) return value;
  if (value.startsWith(PROJECT_ASSET_PREFIX)) {
    // Left unchanged means it could not be resolved (a browser page, a refused path).
    const resolved = resolveProjectAssetUrl(projectId, value);
    return resolved !== value ? resolved : null;
  }
  if (value.startsWith('/')) return convertFileSrc(value);
  return null;
}

/** A "data:", "blob:" or web address: nothing to resolve or wait for. */
export const isDirectMediaAddress = (address: string | null | undefined): boolean =>
  !!address && DIRECT_ADDRESS.test(address);

export interface MediaSourceOptions {
  currentProjectId: string;
  nodeId: string;
  content: string | null | undefined;
  runtimePreviewUrl?: string | null;
  preferStableWebPreview?: boolean;
  mediaKind: MediaNodeKind;
}

export interface MediaSource {
  resolvedMediaSrc: string | null;
  effectiveMediaSrc: string | null;
  mediaRetryAttempt: number;
  imageLoadFailed: boolean;
  videoLoadFailed: boolean;
  audioLoadFailed: boolean;
  shouldRetryPreview: boolean;
  markPreviewLoaded: (kind: MediaNodeKind) => void;
  schedulePreviewRetry: (kind: MediaNodeKind) => void;
  isPreparingStableWebPreview: boolean;
  stableWebPreviewProgress: number | null;
  stableWebPreviewError: string | null;
  retryStableWebPreview: () => void;
}

type FailureFlags = Record<MediaNodeKind, boolean>;
const NO_FAILURES: FailureFlags = { image: false, video: false, audio: false };

export function useMediaSource({
  currentProjectId,
  nodeId,
  content,
  runtimePreviewUrl,
}: MediaSourceOptions): MediaSource {
  const resolved = runtimePreviewUrl || resolveMediaReference(currentProjectId, content);
  // Failures belong to one node and address; a new one starts clean.
  const key = `${nodeId}\n${resolved ?? ''}`;
  const [failures, setFailures] = useState<{ key: string; flags: FailureFlags }>({ key, flags: NO_FAILURES });
  const flags = failures.key === key ? failures.flags : NO_FAILURES;
  const setFlag = useCallback(
    (kind: MediaNodeKind, failed: boolean) =>
      setFailures((previous) => {
        const base = previous.key === key ? previous.flags : NO_FAILURES;
        return base[kind] === failed ? previous : { key, flags: { ...base, [kind]: failed } };
      }),
    [key],
  );
  const markPreviewLoaded = useCallback((kind: MediaNodeKind) => setFlag(kind, false), [setFlag]);
  const schedulePreviewRetry = useCallback((kind: MediaNodeKind) => setFlag(kind, true), [setFlag]);
  return useMemo(
    () => ({
      resolvedMediaSrc: resolved,
      effectiveMediaSrc: resolved,
      mediaRetryAttempt: 0,
      imageLoadFailed: flags.image,
      videoLoadFailed: flags.video,
      audioLoadFailed: flags.audio,
      shouldRetryPreview: false,
      markPreviewLoaded,
      schedulePreviewRetry,
      isPreparingStableWebPreview: false,
      stableWebPreviewProgress: null,
      stableWebPreviewError: null,
      retryStableWebPreview: () => {},
    }),
    [resolved, flags, markPreviewLoaded, schedulePreviewRetry],
  );
}

/** The last path segment of a media reference, decoded; none for data addresses. */
export function mediaFileNameOf(content: string | null | undefined): string | undefined {
  if (!content || content.startsWith('data:')) return undefined;
  const path = content.split(/[?#]/)[0];
  const segment = path.slice(path.lastIndexOf('/') + 1);
  if (!segment) return undefined;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export interface MediaInfoLabelsInput {
  node: CanvasNode;
  imageNaturalSize?: { width: number; height: number } | null;
  imageLoadFailed: boolean;
  videoLoadFailed: boolean;
  audioLoadFailed: boolean;
  isGenerating: boolean;
  t: Translate;
}

export function mediaStatusLabel({
  node,
  imageLoadFailed,
  videoLoadFailed,
  audioLoadFailed,
  isGenerating,
  t,
}: MediaInfoLabelsInput): string {
  if (node.generationStatus === 'failed') {
    return `${t('genFailed')}: ${node.generationError ?? ''}`.replace(/:\s*$/, '');
  }
  if (node.generationStatus === 'success' && node.type === 'video' && videoLoadFailed && node.content) {
    return '生成完成';
  }
  if (imageLoadFailed || videoLoadFailed || audioLoadFailed) return t('mediaImportPreviewUnavailable');
  if (node.previewStatus === 'degraded') return t('mediaImportMetadataFallback');
  if (isGenerating || node.generationStatus === 'pending') return t('genPending');
  return '';
}

export function useMediaInfoLabels(input: MediaInfoLabelsInput): { imageFileName: string; nodeStatusLabel: string } {
  const { node, t } = input;
  const named = node.name?.trim() ? node.name : undefined;
  const imageFileName =
    named ??
    (!node.content || node.content.startsWith('data:') ? t('imageNode') : (mediaFileNameOf(node.content) ?? ''));
  return { imageFileName, nodeStatusLabel: mediaStatusLabel(input) };
}
