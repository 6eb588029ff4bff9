// A video inside a node card (compact) or the media workbench: own controls over the picture, a
// poster before it plays, one video playing at a time, an optional playback range and frame capture.
import { Camera, LoaderCircle, Pause, Play, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode, type Ref } from 'react';
import { clock, DELAYS } from '../foundation/clock';
import { dispatchWindowEvent, WINDOW_EVENTS } from '../foundation/events';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { clampTime, percentOf, STOP_CANVAS_EVENTS, STOP_CANVAS_EVENTS_BUT_PRESS } from './mediaControls';
import { useSeekBarPointer } from './useSeekBarPointer';
import {
  CAPTURE_CHOICES,
  cachePoster,
  captureTime,
  createPlayerId,
  drawPoster,
  FIRST_FRAME_SECONDS,
  formatVideoTime,
  MUTED_UNMUTE_VOLUME,
  playRestartTime,
  readCachedPoster,
  type CaptureChoice,
  type PlaybackRange,
} from './videoPlayback';

export const VIDEO_PLAYER_TEXTS = {
  loading: '正在载入视频',
  retry: '重试视频预览',
  play: '播放视频',
  pause: '暂停视频',
  playTitle: '播放',
  pauseTitle: '暂停',
  progress: '视频播放进度',
  mute: '静音',
  unmute: '打开声音',
  volume: '视频音量',
  capture: '截取静帧',
  captureFailed: '静帧图片节点创建失败',
} as const;

export interface VideoPlayerProps {
  src: string;
  videoRef?: Ref<HTMLVideoElement>;
  compact?: boolean;
  autoPlay?: boolean;
  initiallyMuted?: boolean;
  className?: string;
  videoClassName?: string;
  videoStyle?: CSSProperties;
  crossOrigin?: 'anonymous' | 'use-credentials';
  testId?: string;
  onLoadedData?: () => void;
  onLoadedMetadata?: (video: HTMLVideoElement) => void;
  onCurrentTimeChange?: (seconds: number) => void;
  onDurationChange?: (seconds: number) => void;
  playbackRange?: PlaybackRange | null;
  onCaptureFrame?: (seconds: number, video: HTMLVideoElement) => Promise<void>;
  onError?: () => void;
  /** Drawn over the picture and under the controls. */
  overlay?: ReactNode;
}

type Popup = 'none' | 'volume' | 'capture';

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

export function VideoPlayer({
  src,
  videoRef,
  compact = false,
  autoPlay = false,
  initiallyMuted = false,
  className,
  videoClassName,
  videoStyle,
  crossOrigin,
  testId,
  onLoadedData,
  onLoadedMetadata,
  onCurrentTimeChange,
  onDurationChange,
  playbackRange = null,
  onCaptureFrame,
  onError,
  overlay,
}: VideoPlayerProps) {
  const [playerId] = useState(createPlayerId);
  const [shownSrc, setShownSrc] = useState(src);
  const [playing, setPlaying] = useState(false);
  const [currentTime, setCurrentTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [volume, setVolume] = useState(initiallyMuted ? 0 : 1);
  const [muted, setMuted] = useState(initiallyMuted);
  const [controlsVisible, setControlsVisible] = useState(true);
  const [popup, setPopup] = useState<Popup>('none');
  const [captureError, setCaptureError] = useState('');
  const [poster, setPoster] = useState(() => readCachedPoster(src) ?? '');
  const [ready, setReady] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  if (shownSrc !== src) {
    // a new address is a new video: nothing of the old one carries over
    setShownSrc(src);
    setPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setPopup('none');
    setCaptureError('');
    setPoster(readCachedPoster(src) ?? '');
    setReady(false);
    setLoadFailed(false);
    setControlsVisible(true);
  }

  const video = useRef<HTMLVideoElement | null>(null);
  const popupRef = useRef<Popup>('none');
  const popupAreas = useRef<HTMLElement[]>([]);
  const timers = useRef<Record<'hide' | 'popup' | 'error', unknown>>({ hide: null, popup: null, error: null });
  const rangeRef = useRef(playbackRange);
  useEffect(() => {
    rangeRef.current = playbackRange;
  }, [playbackRange]);

  const clearTimer = useCallback((name: 'hide' | 'popup' | 'error') => {
    if (timers.current[name] !== null) clock().clearTimeout(timers.current[name]);
    timers.current[name] = null;
  }, []);
  const startTimer = useCallback(
    (name: 'hide' | 'popup' | 'error', ms: number, callback: () => void) => {
      clearTimer(name);
      timers.current[name] = clock().setTimeout(() => {
        timers.current[name] = null;
        callback();
      }, ms);
    },
    [clearTimer],
  );
  useEffect(
    () => () => {
      for (const name of ['hide', 'popup', 'error'] as const) clearTimer(name);
    },
    [clearTimer],
  );

  const scheduleHide = useCallback(
    (ms: number = DELAYS.videoControlsHide) => {
      if (popupRef.current !== 'none') return clearTimer('hide');
      startTimer('hide', ms, () => setControlsVisible(false));
    },
    [clearTimer, startTimer],
  );
  const showControls = useCallback(() => {
    setControlsVisible(true);
    scheduleHide();
  }, [scheduleHide]);

  const openPopup = useCallback(
    (next: Popup) => {
      popupRef.current = next;
      setPopup(next);
      clearTimer('popup');
      if (next === 'none') return scheduleHide();
      setControlsVisible(true);
      clearTimer('hide');
    },
    [clearTimer, scheduleHide],
  );
  useDismissOnEscape(() => openPopup('none'), popup !== 'none');
  const leavePopup = () => startTimer('popup', DELAYS.videoPopupClose, () => openPopup('none'));
  const enterPopup = () => clearTimer('popup');

  useEffect(() => {
    scheduleHide(DELAYS.videoControlsHideAfterSource);
  }, [src, scheduleHide]);

  // one video at a time
  useEffect(() => {
    const onStarted = (event: Event) => {
      const id = (event as CustomEvent<{ playerId?: unknown } | undefined>).detail?.playerId;
      if (typeof id === 'string' && id !== playerId) video.current?.pause();
    };
    window.addEventListener(WINDOW_EVENTS.videoPlaybackStarted, onStarted);
    return () => window.removeEventListener(WINDOW_EVENTS.videoPlaybackStarted, onStarted);
  }, [playerId]);

  // a press outside both popups closes them at once
  useEffect(() => {
    if (popup === 'none') return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node | null;
      if (target && popupAreas.current.some((area) => area?.contains(target))) return;
      openPopup('none');
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [popup, openPopup]);

  useEffect(() => {
    if (!video.current) return;
    video.current.volume = volume;
    video.current.muted = muted;
  }, [volume, muted]);

  const report = (seconds: number) => {
    setCurrentTime(seconds);
    onCurrentTimeChange?.(seconds);
  };
  const seek = (seconds: number) => {
    const element = video.current;
    if (!element) return;
    const time = clampTime(seconds, duration);
    element.currentTime = time;
    report(time);
  };

  const togglePlay = () => {
    const element = video.current;
    if (!element) return;
    if (element.paused) {
      const restart = playRestartTime(playbackRange, duration, element.currentTime, element.ended);
      if (restart !== null) {
        element.currentTime = restart;
        report(restart);
      }
      void Promise.resolve(element.play()).catch(() => {});
    } else {
      element.pause();
    }
    showControls();
  };

  const setVolumeFromSlider = (value: number) => {
    setVolume(value);
    setMuted(value === 0);
  };
  const toggleMute = () => {
    if (muted) {
      setMuted(false);
      if (volume === 0) setVolume(MUTED_UNMUTE_VOLUME);
    } else {
      setMuted(true);
    }
  };

  const takePoster = useCallback(
    (element: HTMLVideoElement) => {
      const cached = readCachedPoster(src);
      if (cached) return setPoster(cached);
      const drawn = drawPoster(element);
      if (!drawn) return;
      cachePoster(src, drawn);
      setPoster(drawn);
    },
    [src],
  );
  // WebKitGTK can report a current frame before it knows the frame's size, so the poster drawn on
  // loadeddata and seeked comes out empty; the size arrives with "resize" and the poster is drawn then.
  useEffect(() => {
    const element = video.current;
    if (!element) return;
    const onResize = () => {
      if (element.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA) takePoster(element);
    };
    element.addEventListener('resize', onResize);
    return () => element.removeEventListener('resize', onResize);
  }, [takePoster]);

  const capture = async (choice: CaptureChoice) => {
    const element = video.current;
    openPopup('none');
    setCaptureError('');
    if (!element || !onCaptureFrame) return;
    try {
      await onCaptureFrame(captureTime(choice, duration, element.currentTime), element);
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : VIDEO_PLAYER_TEXTS.captureFailed;
      setCaptureError(message);
      setControlsVisible(true);
      clearTimer('hide');
      startTimer('error', DELAYS.videoCaptureError, () => {
        setCaptureError('');
        scheduleHide();
      });
    }
  };

  const barPointer = useSeekBarPointer(seek, duration, scheduleHide);

  const button = compact ? 20 : 28;
  const icon = compact ? 11 : 15;
  const text = compact ? 'text-[11px]' : 'text-[12px]';
  const volumePercent = Math.round((muted ? 0 : volume) * 100);
  const showCapture = !!onCaptureFrame;

  return (
    <div
      className={`relative overflow-hidden ${className ?? ''}`}
      data-testid={testId}
      onMouseEnter={showControls}
      onMouseMove={showControls}
      onMouseLeave={() => {
        if (popupRef.current === 'none') startTimer('hide', DELAYS.mediaControlsLeave, () => setControlsVisible(false));
      }}
    >
      <video
        ref={(element) => {
          video.current = element;
          assignRef(videoRef, element);
        }}
        src={src}
        poster={poster || undefined}
        crossOrigin={crossOrigin}
        autoPlay={autoPlay}
        muted={muted}
        playsInline
        preload="metadata"
        className={videoClassName ?? 'h-full w-full object-cover'}
        style={videoStyle}
        onLoadedMetadata={(event) => {
          const element = event.currentTarget;
          const length = Number.isFinite(element.duration) ? element.duration : 0;
          setDuration(length);
          onDurationChange?.(length);
          report(element.currentTime);
          element.volume = volume;
          element.muted = muted;
          if (!autoPlay && element.currentTime === 0 && length > 0) {
            element.currentTime = Math.min(FIRST_FRAME_SECONDS, length / 100);
          }
          onLoadedMetadata?.(element);
        }}
        onDurationChange={(event) => {
          const length = Number.isFinite(event.currentTarget.duration) ? event.currentTarget.duration : 0;
          setDuration(length);
          onDurationChange?.(length);
        }}
        onTimeUpdate={(event) => {
          const element = event.currentTarget;
          const range = rangeRef.current;
          if (range && Number.isFinite(range.endSeconds) && element.currentTime >= range.endSeconds) {
            element.pause();
            element.currentTime = range.startSeconds;
            report(range.startSeconds);
            return;
          }
          report(element.currentTime);
        }}
        onPlay={() => {
          setPlaying(true);
          dispatchWindowEvent(WINDOW_EVENTS.videoPlaybackStarted, { playerId });
          scheduleHide();
        }}
        onPause={() => {
          setPlaying(false);
          scheduleHide();
        }}
        onEnded={() => {
          setPlaying(false);
          report(duration);
          scheduleHide();
        }}
        onLoadedData={(event) => {
          setReady(true);
          setLoadFailed(false);
          takePoster(event.currentTarget);
          onLoadedData?.();
        }}
        onCanPlay={() => setReady(true)}
        onSeeked={(event) => takePoster(event.currentTarget)}
        onError={() => {
          setLoadFailed(true);
          setPlaying(false);
          onError?.();
        }}
      />
      {overlay}
      {(!ready || loadFailed) && (
        <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 text-white">
          {/* a video that fails after it was shown leaves its element empty: the last poster stands in */}
          {loadFailed && poster && (
            <img src={poster} alt="" draggable={false} className="absolute inset-0 h-full w-full object-cover" />
          )}
          <div className="absolute inset-0 bg-black/72" />
          {loadFailed ? (
            <button
              type="button"
              {...STOP_CANVAS_EVENTS}
              onClick={(event) => {
                event.stopPropagation();
                setLoadFailed(false);
                setReady(false);
                video.current?.load();
              }}
              className={`relative rounded border border-white/60 px-2 py-0.5 ${text}`}
            >
              {VIDEO_PLAYER_TEXTS.retry}
            </button>
          ) : (
            <>
              <LoaderCircle size={compact ? 16 : 22} className="relative animate-spin" />
              <span className={`relative ${text}`}>{VIDEO_PLAYER_TEXTS.loading}</span>
            </>
          )}
        </div>
      )}
      {ready && !loadFailed && !playing && controlsVisible && (
        <button
          type="button"
          aria-label={VIDEO_PLAYER_TEXTS.play}
          {...STOP_CANVAS_EVENTS_BUT_PRESS}
          onClick={(event) => {
            event.stopPropagation();
            togglePlay();
          }}
          className="absolute top-1/2 left-1/2 flex -translate-x-1/2 -translate-y-1/2 items-center justify-center rounded-full bg-black/55 text-white"
          style={{ width: button * 2, height: button * 2 }}
        >
          <Play size={icon * 2} />
        </button>
      )}
      <div
        {...{ [DATA_ATTRIBUTES.mediaControl]: '' }}
        {...STOP_CANVAS_EVENTS}
        className={`absolute inset-x-0 bottom-0 flex items-center gap-1.5 bg-gradient-to-t from-black/70 to-transparent px-2 pt-4 pb-1.5 text-white transition-opacity ${text}`}
        style={{ opacity: controlsVisible ? 1 : 0, pointerEvents: controlsVisible ? 'auto' : 'none' }}
      >
        <button
          type="button"
          aria-label={playing ? VIDEO_PLAYER_TEXTS.pause : VIDEO_PLAYER_TEXTS.play}
          title={playing ? VIDEO_PLAYER_TEXTS.pauseTitle : VIDEO_PLAYER_TEXTS.playTitle}
          onClick={(event) => {
            event.stopPropagation();
            togglePlay();
          }}
          className="flex shrink-0 items-center justify-center"
          style={{ width: button, height: button }}
        >
          {playing ? <Pause size={icon} /> : <Play size={icon} />}
        </button>
        <span className="shrink-0 tabular-nums">{formatVideoTime(currentTime)}</span>
        <input
          type="range"
          className="media-playback-range min-w-0 flex-1"
          min={0}
          max={duration || 0}
          step={0.05}
          value={Math.min(currentTime, duration || 0)}
          aria-label={VIDEO_PLAYER_TEXTS.progress}
          aria-valuetext={`${formatVideoTime(currentTime)} / ${formatVideoTime(duration)}`}
          style={{ '--media-range-progress': percentOf(currentTime, duration) } as CSSProperties}
          onInput={(event) => seek(Number(event.currentTarget.value))}
          onChange={(event) => seek(Number(event.currentTarget.value))}
          onPointerDown={(event) => barPointer(event, 'down')}
          onPointerMove={(event) => barPointer(event, 'move')}
          onPointerUp={(event) => barPointer(event, 'up')}
        />
        <span className="shrink-0 tabular-nums">{formatVideoTime(duration)}</span>
        <div
          className="relative shrink-0"
          ref={(element) => void (popupAreas.current[0] = element!)}
          onMouseEnter={() => (popup === 'volume' ? enterPopup() : openPopup('volume'))}
          onMouseLeave={leavePopup}
          onFocus={() => popup !== 'volume' && openPopup('volume')}
        >
          <button
            type="button"
            aria-label={muted ? VIDEO_PLAYER_TEXTS.unmute : VIDEO_PLAYER_TEXTS.mute}
            title={muted ? VIDEO_PLAYER_TEXTS.unmute : VIDEO_PLAYER_TEXTS.mute}
            onClick={(event) => {
              event.stopPropagation();
              toggleMute();
            }}
            className="flex items-center justify-center"
            style={{ width: button, height: button }}
          >
            {muted || volume === 0 ? <VolumeX size={icon} /> : <Volume2 size={icon} />}
          </button>
          {popup === 'volume' && (
            <div className="absolute bottom-full left-1/2 flex -translate-x-1/2 flex-col items-center gap-1 rounded bg-black/80 px-1.5 py-2">
              <span className="tabular-nums">{volumePercent}%</span>
              <input
                type="range"
                className="media-volume-range"
                min={0}
                max={1}
                step={0.01}
                value={muted ? 0 : volume}
                aria-label={VIDEO_PLAYER_TEXTS.volume}
                aria-orientation="vertical"
                aria-valuetext={`${volumePercent}%`}
                style={
                  {
                    '--media-range-progress': `${volumePercent}%`,
                    writingMode: 'vertical-lr',
                    direction: 'rtl',
                    height: compact ? 56 : 80,
                  } as CSSProperties
                }
                onChange={(event) => setVolumeFromSlider(Number(event.currentTarget.value))}
              />
            </div>
          )}
        </div>
        {showCapture && (
          <div
            className="relative shrink-0"
            ref={(element) => void (popupAreas.current[1] = element!)}
            onMouseEnter={enterPopup}
            onMouseLeave={() => popup === 'capture' && leavePopup()}
          >
            {captureError && (
              <div
                role="alert"
                className="absolute right-0 bottom-full mb-1 rounded bg-red-600/90 px-1.5 py-0.5 whitespace-nowrap"
              >
                {captureError}
              </div>
            )}
            <button
              type="button"
              aria-label={VIDEO_PLAYER_TEXTS.capture}
              title={VIDEO_PLAYER_TEXTS.capture}
              aria-expanded={popup === 'capture'}
              onClick={(event) => {
                event.stopPropagation();
                openPopup(popup === 'capture' ? 'none' : 'capture');
              }}
              className="flex items-center justify-center"
              style={{ width: button, height: button }}
            >
              <Camera size={icon} />
            </button>
            {popup === 'capture' && (
              // beside the button, towards the middle of the card: above it, the card's edge and its
              // connection handle would cover the menu's right part
              <div role="menu" className="absolute right-full bottom-0 mr-1 flex flex-col rounded bg-black/85 py-1">
                {CAPTURE_CHOICES.map(({ choice, label }) => (
                  <button
                    key={choice}
                    type="button"
                    role="menuitem"
                    className="flex min-h-6 items-center px-2 py-1 text-left whitespace-nowrap hover:bg-white/15"
                    onClick={(event) => {
                      event.stopPropagation();
                      void capture(choice);
                    }}
                  >
                    {label}
                  </button>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
