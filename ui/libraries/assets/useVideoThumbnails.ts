// The thumbnail map of the shown video assets: asset id → JPEG data URL, or null when no frame
// could be taken. It lives as long as the workspace.
import { useEffect, useState } from 'react';
import type { AssetRecord } from './assetRecords';
import { captureVideoFrame, createThumbnailScheduler } from './videoThumbnails';

export type VideoThumbnails = Readonly<Record<string, string | null>>;

/** Where a video asset loads from; null while it cannot be resolved. */
export type ResolveVideoSrc = (asset: AssetRecord) => { src: string; shouldRetry: boolean } | null;

export function useVideoThumbnails(
  assets: readonly AssetRecord[],
  retryDelays: readonly number[],
  resolveVideoSrc: ResolveVideoSrc,
): VideoThumbnails {
  const [thumbnails, setThumbnails] = useState<VideoThumbnails>({});
  const [scheduler] = useState(() =>
    createThumbnailScheduler({
      capture: captureVideoFrame,
      retryDelays,
      onResult: (assetId, picture) => setThumbnails((map) => ({ ...map, [assetId]: picture })),
    }),
  );
  useEffect(() => () => scheduler.dispose(), [scheduler]);

  useEffect(() => {
    const requests = [];
    for (const asset of assets) {
      if (asset.type !== 'video' || Object.hasOwn(thumbnails, asset.id)) continue;
      const source = resolveVideoSrc(asset);
      if (source?.src) requests.push({ assetId: asset.id, ...source });
    }
    scheduler.update(requests);
  }, [assets, thumbnails, resolveVideoSrc, scheduler]);

  return thumbnails;
}
