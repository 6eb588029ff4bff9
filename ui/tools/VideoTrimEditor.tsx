// The trim panel at the bottom of the media workbench: a thumbnail strip with two handles, the
// playhead and still-frame markers, a read-out and five buttons. It owns no trim data: the range,
// the playhead and the processing flag come in as props and every change leaves by a callback.
import { Image, Loader2, Play, RotateCcw, Scissors, X } from 'lucide-react';
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type SyntheticEvent,
} from 'react';
import { clock } from '../foundation/clock';
import { DATA_ATTRIBUTES, TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import {
  disabledTrimControls,
  dragHandle,
  formatTrimTime,
  markerPercent,
  stripLayout,
  timeAtPointer,
  type TrimHandle,
  type TrimRange,
} from './trimTimeline';
import { browserThumbnailDeps, startThumbnailJob, THUMBNAIL_COUNT } from './videoThumbnails';

export interface VideoTrimEditorProps {
  source: string;
  duration: number;
  currentTime: number;
  startSeconds: number;
  endSeconds: number;
  isProcessing: boolean;
  stillFrameMarkers: readonly number[];
  onChange(startSeconds: number, endSeconds: number): void;
  onSeek(seconds: number): void;
  onPreview(): void;
  onReset(): void;
  onComplete(): void;
  onCreateStillFrame(): void;
  onClose(): void;
}

const TRIM_YELLOW = '#ffd400';
const stop = (event: SyntheticEvent) => event.stopPropagation();
const HANDLE_ATTRIBUTE = 'data-trim-handle';

function useThumbnails(source: string, duration: number): string[] {
  const [thumbnails, setThumbnails] = useState<string[]>([]);
  // the set on show stays until the next one is complete (or the job fails)
  useEffect(
    () => startThumbnailJob(source, duration, browserThumbnailDeps(clock()), setThumbnails),
    [source, duration],
  );
  return thumbnails;
}

function useHandleDrag(props: VideoTrimEditorProps, strip: { readonly current: HTMLDivElement | null }) {
  const latest = useRef(props);
  // each pointer move builds on the previous one even before the host's new props arrive
  const working = useRef<TrimRange>({ startSeconds: props.startSeconds, endSeconds: props.endSeconds });
  const endDrag = useRef<(() => void) | null>(null);
  useLayoutEffect(() => {
    latest.current = props;
  });
  useLayoutEffect(() => {
    working.current = { startSeconds: props.startSeconds, endSeconds: props.endSeconds };
  }, [props.startSeconds, props.endSeconds]);
  useEffect(() => () => endDrag.current?.(), []);

  return (handle: TrimHandle) => (event: ReactPointerEvent) => {
    event.stopPropagation();
    event.preventDefault();
    endDrag.current?.();
    const apply = (clientX: number) => {
      const { duration, onChange, onSeek } = latest.current;
      const box = strip.current?.getBoundingClientRect() ?? null;
      const step = dragHandle(handle, timeAtPointer(clientX, box, duration), working.current, duration);
      working.current = step.range;
      onChange(step.range.startSeconds, step.range.endSeconds);
      onSeek(step.seekSeconds);
    };
    const onMove = (move: PointerEvent) => apply(move.clientX);
    const finish = () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', finish);
      window.removeEventListener('pointercancel', finish);
      endDrag.current = null;
    };
    apply(event.clientX);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', finish);
    window.addEventListener('pointercancel', finish);
    endDrag.current = finish;
  };
}

const buttonBase =
  'flex h-8 items-center gap-1.5 rounded-lg px-3 text-xs font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-40';
const quietButton = `${buttonBase} bg-white/5 text-neutral-200 hover:bg-white/10`;

export function VideoTrimEditor(props: VideoTrimEditorProps) {
  const { source, duration, currentTime, startSeconds, endSeconds, isProcessing, stillFrameMarkers } = props;
  const strip = useRef<HTMLDivElement>(null);
  const thumbnails = useThumbnails(source, duration);
  const startHandleDrag = useHandleDrag(props, strip);
  const layout = stripLayout({ startSeconds, endSeconds }, currentTime, duration);
  const disabled = disabledTrimControls({ isProcessing, duration, selectedSeconds: layout.selectedSeconds });

  const onStripPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.target instanceof Element && event.target.closest(`[${HANDLE_ATTRIBUTE}]`)) return;
    event.stopPropagation();
    props.onSeek(timeAtPointer(event.clientX, event.currentTarget.getBoundingClientRect(), duration));
  };

  return (
    <div
      data-testid={TEST_IDS.videoTrimEditor}
      {...{ [DATA_ATTRIBUTES.mediaControl]: '' }}
      onPointerDown={stop}
      onMouseDown={stop}
      onWheel={stop}
      className="fixed bottom-5 left-1/2 flex -translate-x-1/2 flex-col gap-3 rounded-2xl border border-white/10 bg-[#17171a]/96 p-4 text-neutral-100 shadow-2xl backdrop-blur-xl"
      style={{ zIndex: Z_INDEX.videoTrimEditor, width: 'min(980px, calc(100vw - 40px))' }}
    >
      <div className="flex items-center gap-2">
        <Scissors size={16} aria-hidden />
        <span className="text-sm font-semibold">裁剪片段</span>
        <span className="rounded-md bg-white/5 px-2 py-0.5 text-xs text-neutral-300 tabular-nums">
          {formatTrimTime(startSeconds)} – {formatTrimTime(endSeconds)} · {formatTrimTime(layout.selectedSeconds)}
        </span>
        <button
          type="button"
          title="关闭裁剪"
          aria-label="关闭裁剪"
          disabled={disabled.close}
          onClick={props.onClose}
          className="ml-auto flex h-7 w-7 items-center justify-center rounded-lg text-neutral-300 hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-40"
        >
          <X size={16} aria-hidden />
        </button>
      </div>

      <div
        ref={strip}
        onPointerDown={onStripPointerDown}
        className="relative h-[76px] cursor-pointer overflow-hidden rounded-lg bg-[#252529] select-none"
      >
        <div className="absolute inset-0 grid grid-cols-10">
          {Array.from({ length: THUMBNAIL_COUNT }, (_, index) =>
            thumbnails[index] ? (
              <img
                key={index}
                src={thumbnails[index]}
                alt=""
                draggable={false}
                className="pointer-events-none h-full w-full object-cover"
              />
            ) : (
              <div
                key={index}
                className={`h-full border-r border-white/5 ${index % 2 === 0 ? 'bg-white/[0.055]' : 'bg-white/[0.025]'}`}
              />
            ),
          )}
        </div>
        <div
          className="pointer-events-none absolute inset-y-0 left-0 bg-black/65"
          style={{ width: `${layout.startPercent}%` }}
        />
        <div
          className="pointer-events-none absolute inset-y-0 right-0 bg-black/65"
          style={{ left: `${layout.endPercent}%` }}
        />
        <div
          className="pointer-events-none absolute inset-y-0 border-y-[3px]"
          style={{
            left: `${layout.startPercent}%`,
            width: `${Math.max(0, layout.endPercent - layout.startPercent)}%`,
            borderColor: TRIM_YELLOW,
          }}
        />
        <div
          className="pointer-events-none absolute inset-y-0 w-px bg-white shadow-[0_0_4px_rgba(0,0,0,0.9)]"
          style={{ left: `${layout.playheadPercent}%` }}
        />
        <button
          type="button"
          aria-label="裁剪开始点"
          {...{ [HANDLE_ATTRIBUTE]: 'start' }}
          onPointerDown={startHandleDrag('start')}
          className="absolute inset-y-0 flex w-4 cursor-ew-resize touch-none items-center justify-center rounded-l-md"
          style={{ left: `${layout.startPercent}%`, background: TRIM_YELLOW }}
        >
          <span className="h-6 w-0.5 rounded bg-black/60" />
        </button>
        <button
          type="button"
          aria-label="裁剪结束点"
          {...{ [HANDLE_ATTRIBUTE]: 'end' }}
          onPointerDown={startHandleDrag('end')}
          className="absolute inset-y-0 flex w-4 -translate-x-full cursor-ew-resize touch-none items-center justify-center rounded-r-md"
          style={{ left: `${layout.endPercent}%`, background: TRIM_YELLOW }}
        >
          <span className="h-6 w-0.5 rounded bg-black/60" />
        </button>
        {stillFrameMarkers.map((time, index) => (
          <span
            key={`${time}-${index}`}
            title={`已导出静帧 ${formatTrimTime(time)}`}
            className="pointer-events-none absolute top-1 h-2.5 w-2.5 -translate-x-1/2 rotate-45 bg-[#66d9ff] ring-2 ring-black/70"
            style={{ left: `${markerPercent(time, duration)}%` }}
          />
        ))}
      </div>

      <div className="flex items-center gap-2">
        <button type="button" disabled={disabled.preview} onClick={props.onPreview} className={quietButton}>
          <Play size={14} fill="currentColor" aria-hidden />
          预览片段
        </button>
        <div className="ml-auto flex items-center gap-2">
          <button
            type="button"
            title="把当前预览位置导出为图片节点"
            disabled={disabled.stillFrame}
            onClick={props.onCreateStillFrame}
            className={quietButton}
          >
            <Image size={14} aria-hidden />
            静帧
          </button>
          <button type="button" disabled={disabled.reset} onClick={props.onReset} className={quietButton}>
            <RotateCcw size={14} aria-hidden />
            还原
          </button>
          <button
            type="button"
            disabled={disabled.complete}
            onClick={props.onComplete}
            className={`${buttonBase} min-w-24 justify-center text-black hover:brightness-105`}
            style={{ background: TRIM_YELLOW }}
          >
            {isProcessing ? (
              <Loader2 size={14} className="animate-spin" aria-hidden />
            ) : (
              <Scissors size={14} aria-hidden />
            )}
            {isProcessing ? '处理中' : '生成片段'}
          </button>
        </div>
      </div>
    </div>
  );
}
