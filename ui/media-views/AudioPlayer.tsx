// The compact player at the bottom of an audio node: play, times, a 64-bar waveform that is also
// the time bar, and a volume button with a pop-up slider. It takes no part in the one-video rule.
import { Pause, Play, Volume1, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { clock, DELAYS } from '../foundation/clock';
import { DATA_ATTRIBUTES, TEST_IDS } from '../foundation/testIds';
import { clampTime, percentOf, STOP_CANVAS_EVENTS } from './mediaControls';
import { useSeekBarPointer } from './useSeekBarPointer';
import { decodeWaveform, placeholderWaveform, WAVEFORM_BAR_COUNT } from './waveform';

export const AUDIO_PLAYER_TEXTS = {
  play: '播放音频',
  pause: '暂停音频',
  waveformDecoded: '音频波形',
  waveformFallback: '音频进度',
  progress: '音频时间进度条',
  volume: '音量',
  mute: '静音',
  unmute: '取消静音',
} as const;

export const AUDIO_INITIAL_VOLUME = 0.8;
/** Unmuting never comes back quieter than this. */
export const AUDIO_MIN_UNMUTE_VOLUME = 0.2;
const LOW_VOLUME = 0.55;
const BAR_HEIGHT_PX = 12;

const THEME = {
  light: { filled: 'rgba(48,48,52,0.9)', empty: 'rgba(48,48,52,0.2)', thumb: '#343438' },
  dark: { filled: 'rgba(255,255,255,0.94)', empty: 'rgba(255,255,255,0.27)', thumb: '#fff' },
} as const;

export interface AudioPlayerProps {
  src: string;
  isLight: boolean;
  /** Used to read project media for the waveform. */
  projectId?: string;
  onLoadedData?: () => void;
  onError?: () => void;
}

/** "m:ss"; "0:00" for values that are not times. */
export function formatAudioTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '0:00';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The mute button: a sounding volume is remembered and silenced; silence comes back at least 0.2. */
export function toggledVolume(volume: number, lastAudible: number): number {
  return volume > 0 ? 0 : Math.max(AUDIO_MIN_UNMUTE_VOLUME, lastAudible);
}

export function AudioPlayer({ src, isLight, projectId = '', onLoadedData, onError }: AudioPlayerProps) {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [shownSrc, setShownSrc] = useState(src);
  const [playing, setPlaying] = useState(false);
  const [duration, setDuration] = useState(0);
  const [currentTime, setCurrentTime] = useState(0);
  const [volume, setVolume] = useState(AUDIO_INITIAL_VOLUME);
  const [lastAudible, setLastAudible] = useState(AUDIO_INITIAL_VOLUME);
  const [popupOpen, setPopupOpen] = useState(false);
  const [decoded, setDecoded] = useState<{ src: string; bars: number[] } | null>(null);
  if (shownSrc !== src) {
    setShownSrc(src);
    setPlaying(false);
    setDuration(0);
    setCurrentTime(0);
    setPopupOpen(false);
  }
  const bars = decoded?.src === src ? decoded.bars : placeholderWaveform(src);
  const isDecoded = decoded?.src === src;

  useEffect(() => {
    if (!src) return;
    const controller = new AbortController();
    decodeWaveform(src, controller.signal, projectId).then(
      (result) => !controller.signal.aborted && setDecoded({ src, bars: result }),
      () => {}, // the placeholder stays
    );
    return () => controller.abort();
  }, [src, projectId]);

  const closeTimer = useRef<unknown>(null);
  const cancelClose = useCallback(() => {
    if (closeTimer.current !== null) clock().clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);
  useEffect(() => cancelClose, [cancelClose]);
  const openPopup = () => {
    cancelClose();
    setPopupOpen(true);
  };
  const closePopupLater = () => {
    cancelClose();
    closeTimer.current = clock().setTimeout(() => {
      closeTimer.current = null;
      setPopupOpen(false);
    }, DELAYS.mediaControlsLeave);
  };

  const applyVolume = (next: number) => {
    setVolume(next);
    if (next > 0) setLastAudible(next);
    if (audio.current) audio.current.volume = next;
  };

  const seek = (seconds: number) => {
    const time = clampTime(seconds, duration);
    if (audio.current) audio.current.currentTime = time;
    setCurrentTime(time);
  };
  const barPointer = useSeekBarPointer(seek, duration);

  const colors = THEME[isLight ? 'light' : 'dark'];
  const rangeColors = {
    '--media-range-progress': percentOf(currentTime, duration),
    '--media-range-filled': colors.filled,
    '--media-range-empty': colors.empty,
    '--media-range-thumb': colors.thumb,
  } as CSSProperties;
  const played = duration > 0 ? currentTime / duration : 0;
  const percent = Math.round(volume * 100);
  const VolumeIcon = volume === 0 ? VolumeX : volume < LOW_VOLUME ? Volume1 : Volume2;

  return (
    <div
      data-testid={TEST_IDS.canvasAudioPlayer}
      {...{ [DATA_ATTRIBUTES.mediaControl]: '' }}
      {...STOP_CANVAS_EVENTS}
      className="flex w-full items-center gap-2 text-[11px] tabular-nums"
      style={{ color: colors.thumb }}
    >
      <audio
        ref={audio}
        src={src}
        preload="metadata"
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          setDuration(Number.isFinite(element.duration) ? element.duration : 0);
          element.volume = volume;
          onLoadedData?.();
        }}
        onDurationChange={(event) =>
          setDuration(Number.isFinite(event.currentTarget.duration) ? event.currentTarget.duration : 0)
        }
        onTimeUpdate={(event) => setCurrentTime(event.currentTarget.currentTime)}
        onPlay={() => setPlaying(true)}
        onPause={() => setPlaying(false)}
        onEnded={() => {
          setPlaying(false);
          setCurrentTime(duration);
        }}
        onError={() => onError?.()}
      />
      <button
        type="button"
        aria-label={playing ? AUDIO_PLAYER_TEXTS.pause : AUDIO_PLAYER_TEXTS.play}
        className="flex h-6 w-6 shrink-0 items-center justify-center"
        onClick={() => {
          const element = audio.current;
          if (!element) return;
          if (element.paused) void Promise.resolve(element.play()).catch(() => {});
          else element.pause();
        }}
      >
        {playing ? <Pause size={14} /> : <Play size={14} />}
      </button>
      <span className="shrink-0">{formatAudioTime(currentTime)}</span>
      <div
        className="relative flex h-6 min-w-0 flex-1 items-center"
        aria-label={isDecoded ? AUDIO_PLAYER_TEXTS.waveformDecoded : AUDIO_PLAYER_TEXTS.waveformFallback}
        {...{ [DATA_ATTRIBUTES.waveformSource]: isDecoded ? 'decoded' : 'fallback' }}
      >
        <div className="pointer-events-none flex h-full w-full items-center justify-between gap-px">
          {bars.map((height, index) => (
            <span
              key={index}
              data-waveform-bar=""
              className="flex-1 rounded-full"
              style={{
                height: Math.max(2, height * BAR_HEIGHT_PX),
                background: index / WAVEFORM_BAR_COUNT <= played && played > 0 ? colors.filled : colors.empty,
              }}
            />
          ))}
        </div>
        <input
          type="range"
          className="media-playback-range absolute inset-0 w-full opacity-0"
          min={0}
          max={duration || 0}
          step={0.01}
          value={Math.min(currentTime, duration || 0)}
          aria-label={AUDIO_PLAYER_TEXTS.progress}
          aria-valuetext={`${formatAudioTime(currentTime)} / ${formatAudioTime(duration)}`}
          style={rangeColors}
          onInput={(event) => seek(Number(event.currentTarget.value))}
          onChange={(event) => seek(Number(event.currentTarget.value))}
          onPointerDown={(event) => barPointer(event, 'down')}
          onPointerMove={(event) => barPointer(event, 'move')}
          onPointerUp={(event) => barPointer(event, 'up')}
        />
      </div>
      <span className="shrink-0">{formatAudioTime(duration)}</span>
      <div
        className="relative shrink-0"
        onMouseEnter={openPopup}
        onMouseLeave={closePopupLater}
        onFocus={openPopup}
        onBlur={closePopupLater}
      >
        <button
          type="button"
          aria-label={volume === 0 ? AUDIO_PLAYER_TEXTS.unmute : AUDIO_PLAYER_TEXTS.mute}
          className="flex h-6 w-6 items-center justify-center"
          onClick={() => {
            if (volume > 0) setLastAudible(volume);
            applyVolume(toggledVolume(volume, lastAudible));
          }}
        >
          <VolumeIcon size={14} />
        </button>
        {popupOpen && (
          <div className="absolute right-0 bottom-full flex flex-col items-center gap-1 rounded bg-black/75 px-1.5 py-2 text-white">
            <span>{percent}%</span>
            <input
              type="range"
              className="media-volume-range"
              min={0}
              max={1}
              step={0.01}
              value={volume}
              aria-label={AUDIO_PLAYER_TEXTS.volume}
              aria-orientation="vertical"
              aria-valuetext={`${percent}%`}
              style={
                {
                  ...rangeColors,
                  '--media-range-progress': `${percent}%`,
                  writingMode: 'vertical-lr',
                  direction: 'rtl',
                  height: 64,
                } as CSSProperties
              }
              onChange={(event) => applyVolume(Number(event.currentTarget.value))}
            />
          </div>
        )}
      </div>
    </div>
  );
}
