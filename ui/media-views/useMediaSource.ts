// Which address an image, video or audio element gets for one piece of media, and the reloads of a
// failed load with growing delays.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { clock } from '../foundation/clock';
import { getBrowserMediaObjectUrl } from '../media/browserMediaStore';
import { fetchVideoPreviewUrl, isBrowserMediaRef } from '../media/mediaReferences';
import { downloadRemoteMediaCached } from '../media/remoteMedia';
import { isDesktopShell } from '../shell';
import {
  isRetryableMediaAddress,
  isWebAddress,
  MEDIA_PREVIEW_RETRY_DELAYS_MS,
  NO_MEDIA_FAILURES,
  nextDownloadProgress,
  resolveMediaAddress,
  withRetryFragment,
  type MediaElementKind,
  type MediaFailureFlags,
} from './mediaSourceRules';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../foundation/objectUrls';

export interface MediaSourceOptions {
  currentProjectId: string;
  nodeId: string;
  content: string | null | undefined;
  runtimePreviewUrl?: string | null;
  /** In a browser, fetch a remote file once and show it from the store (the card's own media). */
  preferStableWebPreview?: boolean;
  mediaKind: MediaElementKind;
}

export interface MediaSource {
  resolvedMediaSrc: string | null;
  effectiveMediaSrc: string | null;
  mediaRetryAttempt: number;
  imageLoadFailed: boolean;
  videoLoadFailed: boolean;
  audioLoadFailed: boolean;
  shouldRetryPreview: boolean;
  markPreviewLoaded: (kind: MediaElementKind) => void;
  schedulePreviewRetry: (kind: MediaElementKind) => void;
  isPreparingStableWebPreview: boolean;
  stableWebPreviewProgress: number | null;
  stableWebPreviewError: string | null;
  retryStableWebPreview: () => void;
}

/** A fresh stable preview address is fetched this often before the load retries begin. */
const STABLE_VIDEO_REFETCHES = 2;

interface StablePreview {
  key: string;
  url: string | null;
  progress: number | null;
  error: string | null;
}

interface LoadRetry {
  key: string;
  attempt: number;
  flags: MediaFailureFlags;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useMediaSource({
  currentProjectId,
  nodeId,
  content,
  runtimePreviewUrl,
  preferStableWebPreview = false,
  mediaKind,
}: MediaSourceOptions): MediaSource {
  const reference = typeof content === 'string' ? content : '';
  const runtime = runtimePreviewUrl || null;

  // Object URL of a browser-stored record; kept with the reference it belongs to.
  const [storeUrl, setStoreUrl] = useState<{ reference: string; url: string } | null>(null);
  useEffect(() => {
    if (runtime || !isBrowserMediaRef(reference)) return;
    let live = true;
    let made: string | null = null;
    getBrowserMediaObjectUrl(reference)
      .then((url) => {
        if (!url) return;
        if (!live) return revokeMediaObjectUrl(url);
        made = url;
        setStoreUrl({ reference, url });
      })
      .catch(() => {});
    return () => {
      live = false;
      if (made) revokeMediaObjectUrl(made);
    };
  }, [reference, runtime]);
  const browserStoreUrl = !runtime && storeUrl?.reference === reference ? storeUrl.url : null;

  const trimmed = reference.trim();
  // Counted per reference: a new address starts with its own refetches.
  const [stableRetries, setStableRetries] = useState({ reference: trimmed, count: 0 });
  const stableRetryCount = stableRetries.reference === trimmed ? stableRetries.count : 0;
  const countStableRetry = useCallback(
    () =>
      setStableRetries((previous) => ({
        reference: trimmed,
        count: previous.reference === trimmed ? previous.count + 1 : 1,
      })),
    [trimmed],
  );
  const wantsStablePreview = preferStableWebPreview && !runtime && isWebAddress(trimmed) && !isDesktopShell();
  const stableKey = wantsStablePreview ? `${mediaKind}\n${stableRetryCount}\n${trimmed}` : '';
  const [stableState, setStableState] = useState<StablePreview | null>(null);
  const [loadRetry, setLoadRetry] = useState<LoadRetry | null>(null);

  useEffect(() => {
    if (!stableKey) return;
    let live = true;
    let made: string | null = null;
    const settle = (next: Omit<StablePreview, 'key'>) => live && setStableState({ key: stableKey, ...next });
    if (mediaKind === 'video') {
      fetchVideoPreviewUrl(trimmed).then(
        (url) => settle({ url, progress: 100, error: null }),
        (error: unknown) => settle({ url: null, progress: null, error: errorText(error) }),
      );
    } else {
      let progress = 0;
      downloadRemoteMediaCached(trimmed, {
        onProgress: (loaded, total) => {
          progress = nextDownloadProgress(progress, loaded, total);
          settle({ url: null, progress, error: null });
        },
      }).then(
        (blob) => {
          const url = createMediaObjectUrl(blob);
          if (!live) return revokeMediaObjectUrl(url);
          made = url;
          settle({ url, progress: 100, error: null });
        },
        (error: unknown) => {
          if (!live) return;
          settle({ url: null, progress: null, error: errorText(error) });
          setLoadRetry(null);
        },
      );
    }
    return () => {
      live = false;
      if (made) revokeMediaObjectUrl(made);
    };
  }, [stableKey, mediaKind, trimmed]);

  const stable: Omit<StablePreview, 'key'> =
    stableKey && stableState?.key === stableKey
      ? stableState
      : { url: null, progress: stableKey ? 0 : null, error: null };

  const resolvedMediaSrc = runtime ?? stable.url ?? browserStoreUrl ?? resolveMediaAddress(currentProjectId, reference);

  // Attempts and failures belong to one node and address; a new one starts clean.
  const retryKey = `${nodeId}\n${resolvedMediaSrc ?? ''}`;
  const retry: Omit<LoadRetry, 'key'> =
    loadRetry?.key === retryKey ? loadRetry : { attempt: 0, flags: NO_MEDIA_FAILURES };
  const shouldRetryPreview = isRetryableMediaAddress(resolvedMediaSrc);

  const pendingRetry = useRef<unknown>(null);
  const cancelPendingRetry = useCallback(() => {
    if (pendingRetry.current === null) return;
    clock().clearTimeout(pendingRetry.current);
    pendingRetry.current = null;
  }, []);
  useEffect(() => cancelPendingRetry, [retryKey, cancelPendingRetry]);

  const setFlag = useCallback(
    (kind: MediaElementKind, failed: boolean) =>
      setLoadRetry((previous) => {
        const base = previous?.key === retryKey ? previous : { key: retryKey, attempt: 0, flags: NO_MEDIA_FAILURES };
        // the same state, not an equal copy: a picture that loads at once redraws no card
        return base.flags[kind] === failed ? previous : { ...base, flags: { ...base.flags, [kind]: failed } };
      }),
    [retryKey],
  );

  const markPreviewLoaded = useCallback(
    (kind: MediaElementKind) => {
      cancelPendingRetry();
      setFlag(kind, false);
    },
    [cancelPendingRetry, setFlag],
  );

  const hasStablePreview = stable.url !== null;
  const attempt = retry.attempt;
  const schedulePreviewRetry = useCallback(
    (kind: MediaElementKind) => {
      if (kind === 'video' && hasStablePreview && stableRetryCount < STABLE_VIDEO_REFETCHES && isWebAddress(trimmed)) {
        countStableRetry();
        return;
      }
      if (!shouldRetryPreview || attempt >= MEDIA_PREVIEW_RETRY_DELAYS_MS.length) {
        setFlag(kind, true);
        return;
      }
      if (pendingRetry.current !== null) return;
      pendingRetry.current = clock().setTimeout(() => {
        pendingRetry.current = null;
        setLoadRetry((previous) => {
          const base = previous?.key === retryKey ? previous : { key: retryKey, attempt: 0, flags: NO_MEDIA_FAILURES };
          return { ...base, attempt: base.attempt + 1 };
        });
      }, MEDIA_PREVIEW_RETRY_DELAYS_MS[attempt]);
    },
    [hasStablePreview, stableRetryCount, countStableRetry, trimmed, shouldRetryPreview, attempt, setFlag, retryKey],
  );

  const effectiveMediaSrc = withRetryFragment(resolvedMediaSrc, attempt);
  return useMemo(
    () => ({
      resolvedMediaSrc,
      effectiveMediaSrc,
      mediaRetryAttempt: attempt,
      imageLoadFailed: retry.flags.image,
      videoLoadFailed: retry.flags.video,
      audioLoadFailed: retry.flags.audio,
      shouldRetryPreview,
      markPreviewLoaded,
      schedulePreviewRetry,
      isPreparingStableWebPreview: stable.progress !== null && stable.progress < 100 && stable.url === null,
      stableWebPreviewProgress: stable.progress,
      stableWebPreviewError: stable.error,
      retryStableWebPreview: countStableRetry,
    }),
    [
      resolvedMediaSrc,
      effectiveMediaSrc,
      attempt,
      retry.flags,
      shouldRetryPreview,
      markPreviewLoaded,
      schedulePreviewRetry,
      stable.progress,
      stable.url,
      stable.error,
      countStableRetry,
    ],
  );
}
