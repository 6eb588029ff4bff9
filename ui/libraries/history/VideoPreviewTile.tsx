// A history video: the source at once, then the playable address the service hands out for it.
import { useEffect, useState } from 'react';
import { fetchVideoPreviewUrl } from '../../media/mediaReferences';
import { HISTORY_TEXTS } from './historyTexts';

export function VideoPreviewTile({ source, label }: { source: string; label: string }) {
  const [answer, setAnswer] = useState<{ source: string; url: string | null } | null>(null);
  useEffect(() => {
    let current = true;
    fetchVideoPreviewUrl(source).then(
      (url) => current && setAnswer({ source, url }),
      () => current && setAnswer({ source, url: null }),
    );
    // an answer for a source the tile no longer shows is dropped
    return () => {
      current = false;
    };
  }, [source]);
  const own = answer?.source === source ? answer : null;
  if (own && own.url === null) {
    return (
      <p className="flex h-full items-center justify-center p-2 text-center text-xs opacity-70">
        {HISTORY_TEXTS.previewUnavailable}
      </p>
    );
  }
  return (
    <video
      src={own?.url ?? source}
      muted
      playsInline
      preload="metadata"
      aria-label={label}
      className="h-full w-full object-cover"
      style={{ pointerEvents: 'none' }}
    />
  );
}
