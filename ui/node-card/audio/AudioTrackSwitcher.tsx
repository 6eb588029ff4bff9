// One small button per playable track of an audio node; the pressed one is what the card plays.
import { TEST_IDS } from '../../foundation/testIds';
import type { AudioTrackButton } from './useAudioCard';

export function AudioTrackSwitcher({
  tracks,
  isLight,
  onChoose,
}: {
  tracks: readonly AudioTrackButton[];
  isLight: boolean;
  onChoose(track: AudioTrackButton): void;
}) {
  if (tracks.length < 2) return null;
  return (
    <div data-testid={TEST_IDS.canvasAudioTrackSwitcher} className="flex flex-wrap gap-1">
      {tracks.map((track) => (
        <button
          key={track.audioIndex}
          type="button"
          title={track.title}
          aria-pressed={track.active}
          className="rounded px-1.5 py-0.5 text-[11px]"
          style={{
            background: track.active ? '#3b82f6' : isLight ? 'rgba(0,0,0,0.06)' : 'rgba(255,255,255,0.1)',
            color: track.active ? '#fff' : 'inherit',
          }}
          onMouseDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            if (!track.active) onChoose(track);
          }}
        >
          {track.label}
        </button>
      ))}
    </div>
  );
}
