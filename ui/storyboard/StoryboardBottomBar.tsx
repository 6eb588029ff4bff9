// The editor's bottom bar: playback, the board strip or the proportional timeline, review, onion
// skin, durations and frame rate, and adding, duplicating and deleting boards.
import {
  ChevronLeft,
  ChevronRight,
  Clock,
  CopyPlus,
  Focus,
  Layers,
  LayoutGrid,
  Play,
  Plus,
  Square,
  Trash2,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type Ref } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import type { BoardListState, CardModifiers } from './boardOperations';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import {
  boardFrames,
  FRAME_RATES,
  formatBoardTimecode,
  secondsText,
  startBoundaryDrag,
  totalDuration,
  type BoundaryDrag,
  type FrameRate,
} from './boardTiming';
import { pictureSlotCount } from './slots';
import type { StoryboardBoard } from '../canvas/records/storyboard';

export type StripMode = 'boards' | 'timeline';
export type BottomPopover = 'duration' | 'onion';

export interface OnionSettings {
  on: boolean;
  layers: number;
  opacity: number;
}

export interface StoryboardBottomBarProps {
  isLight: boolean;
  isVisible: boolean;
  barRef?: Ref<HTMLDivElement>;
  list: BoardListState;
  fps: FrameRate;
  mode: StripMode;
  isPlaying: boolean;
  onion: OnionSettings;
  popover: BottomPopover | null;
  resolve: ResolvePictureUrl;
  /** A slot at a card's top right, for the board's layer button. */
  renderCardCorner?: (board: StoryboardBoard) => ReactNode;
  /** Further buttons after the board actions. */
  trailing?: ReactNode;
  onTogglePopover(popover: BottomPopover): void;
  onTogglePlayback(): void;
  onToggleMode(): void;
  /** Absent while there is no review to open. */
  onOpenReview?: () => void;
  onOnion(next: OnionSettings): void;
  onCardClick(id: string, modifiers: CardModifiers): void;
  onMoveBoard(from: number, to: number): void;
  onSeconds(text: string): void;
  onFps(fps: FrameRate): void;
  onBoundaryDrag(drag: BoundaryDrag, pointerX: number): void;
  onAdd(): void;
  onDuplicate(): void;
  onDelete(): void;
}

export const CARD_WIDTH = 126;
export const CARD_HEIGHT = 82;
const MIN_SECTION = 34;

/** The picture a card shows: the active slot's, else the first slot with one, else the drawing. */
export function cardPicture(board: StoryboardBoard): string {
  const active = board.imageSlots.find((slot) => slot.id === board.activeImageSlotId && slot.dataUrl);
  return active?.dataUrl ?? board.imageSlots.find((slot) => slot.dataUrl)?.dataUrl ?? board.bitmapDataUrl;
}

/** Icons come from the bundled set: symbol glyphs depend on the fonts a machine happens to have. */
export function BarIcon({ icon: Icon }: { icon: LucideIcon }) {
  return <Icon size={16} aria-hidden className="block" />;
}

export function BarButton(props: {
  title: string;
  onClick(): void;
  children: ReactNode;
  active?: boolean;
  testId?: string;
}) {
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      data-testid={props.testId}
      onClick={props.onClick}
      className={`relative flex shrink-0 items-center gap-1 rounded-lg px-2 py-1.5 text-xs whitespace-nowrap ${props.active ? 'bg-blue-500 text-white' : 'hover:bg-black/10'}`}
    >
      {props.children}
    </button>
  );
}

export function StoryboardBottomBar({ barRef, ...props }: StoryboardBottomBarProps) {
  const { list, fps, mode, onion } = props;
  const active = list.boards.find((board) => board.id === list.activeBoardId) ?? null;
  const selectedCount = list.reviewIds.length;
  const stripRef = useRef<HTMLDivElement | null>(null);
  const [stripWidth, setStripWidth] = useState(0);
  const dragging = useRef<string | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const boundary = useRef<BoundaryDrag | null>(null);

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const observer = new ResizeObserver(() => setStripWidth(strip.clientWidth));
    observer.observe(strip);
    setStripWidth(strip.clientWidth);
    return () => observer.disconnect();
  }, []);
  // the wheel scrolls the strip sideways; a passive listener could not keep the page from scrolling
  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      event.stopPropagation();
      strip.scrollLeft += event.deltaX !== 0 ? event.deltaX : event.deltaY;
    };
    strip.addEventListener('wheel', onWheel, { passive: false });
    return () => strip.removeEventListener('wheel', onWheel);
  }, []);

  const scrollStrip = (direction: 1 | -1) =>
    stripRef.current?.scrollBy({ left: direction * Math.max(180, 0.55 * stripWidth), behavior: 'smooth' });
  const timelineWidth = Math.max(520, stripWidth - 72);
  const total = Math.max(1, totalDuration(list.boards));

  const endCardDrag = () => {
    dragging.current = null;
    setDraggedId(null);
  };
  const overCard = (id: string) => {
    const from = list.boards.findIndex((board) => board.id === dragging.current);
    const to = list.boards.findIndex((board) => board.id === id);
    if (dragging.current && from !== to) props.onMoveBoard(from, to);
  };

  const pressHandle = (event: ReactPointerEvent<HTMLElement>, index: number) => {
    event.preventDefault();
    event.stopPropagation();
    boundary.current = startBoundaryDrag(list.boards, index, event.clientX, timelineWidth);
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const moveHandle = (event: ReactPointerEvent<HTMLElement>) => {
    if (boundary.current) props.onBoundaryDrag(boundary.current, event.clientX);
  };
  const releaseHandle = () => {
    boundary.current = null;
  };

  const ends = list.boards.reduce<number[]>((sums, board) => [...sums, (sums.at(-1) ?? 0) + board.durationMs], []);
  return (
    <div
      ref={barRef}
      data-testid={TEST_IDS.storyboardBottomBar}
      className={`absolute bottom-3 left-1/2 flex w-[min(96vw,1400px)] -translate-x-1/2 items-center gap-1 rounded-2xl px-2 py-2 shadow-xl transition-transform duration-300 ${props.isLight ? 'bg-white/95' : 'bg-neutral-900/95'} ${props.isVisible ? '' : 'pointer-events-none translate-y-[150%]'}`}
      onPointerDown={(event) => event.stopPropagation()}
      onPointerUp={endCardDrag}
      onPointerLeave={endCardDrag}
    >
      <BarButton
        title={props.isPlaying ? '停止播放预览' : '播放分镜预览'}
        onClick={props.onTogglePlayback}
        active={props.isPlaying}
      >
        <BarIcon icon={props.isPlaying ? Square : Play} />
      </BarButton>
      <BarButton title={mode === 'boards' ? '时间线预览模式' : '切换到画板轴'} onClick={props.onToggleMode}>
        <BarIcon icon={mode === 'boards' ? Clock : LayoutGrid} />
      </BarButton>
      {props.onOpenReview && (
        <BarButton title={`审阅模式 · 已选择 ${Math.max(1, selectedCount)} 张`} onClick={props.onOpenReview}>
          <BarIcon icon={Focus} />
          {selectedCount > 1 && <span className="absolute top-0.5 right-0.5 h-1.5 w-1.5 rounded-full bg-blue-500" />}
        </BarButton>
      )}
      <div className="relative">
        <BarButton
          title={`洋葱皮 · ${onion.on ? `${onion.layers} 层` : '关闭'}`}
          onClick={() => props.onTogglePopover('onion')}
          active={onion.on}
        >
          <BarIcon icon={Layers} />
        </BarButton>
        {props.popover === 'onion' && (
          <div className="absolute bottom-full left-0 mb-2 w-56 space-y-2 rounded-xl bg-white p-3 text-xs text-neutral-800 shadow-xl">
            <label className="flex items-center justify-between">
              洋葱皮
              <button type="button" onClick={() => props.onOnion({ ...onion, on: !onion.on })}>
                {onion.on ? '开' : '关'}
              </button>
            </label>
            <label className="flex items-center justify-between gap-2">
              层数
              <input
                type="range"
                min={1}
                max={3}
                value={onion.layers}
                onChange={(event) => props.onOnion({ ...onion, layers: Number(event.target.value) })}
              />
            </label>
            <label className="flex items-center justify-between gap-2">
              透明
              <input
                type="range"
                min={10}
                max={80}
                value={Math.round(onion.opacity * 100)}
                onChange={(event) => props.onOnion({ ...onion, opacity: Number(event.target.value) / 100 })}
              />
            </label>
          </div>
        )}
      </div>
      <BarButton title="向左滚动画板轴" onClick={() => scrollStrip(-1)}>
        <BarIcon icon={ChevronLeft} />
      </BarButton>
      <div ref={stripRef} className="flex min-w-0 flex-1 gap-2 overflow-x-auto [scrollbar-width:none]">
        {mode === 'boards' &&
          list.boards.map((board, index) => (
            <div
              key={board.id}
              data-board-card={board.id}
              title={`${board.name} · ${(board.durationMs / 1000).toFixed(1)}s · Shift/Cmd/Ctrl 点击加入审阅`}
              className={`relative shrink-0 cursor-pointer overflow-hidden rounded-lg bg-white transition-transform ${board.id === list.activeBoardId ? 'ring-2 ring-blue-500' : list.reviewIds.includes(board.id) ? 'ring-2 ring-amber-400' : 'ring-1 ring-black/10'} ${draggedId === board.id ? 'scale-95 opacity-50' : ''}`}
              style={{ width: CARD_WIDTH, height: CARD_HEIGHT }}
              onPointerDown={(event) => {
                if (event.button !== 0) return;
                dragging.current = board.id;
                setDraggedId(board.id);
              }}
              onPointerEnter={() => overCard(board.id)}
              onClick={(event) =>
                props.onCardClick(board.id, {
                  shiftKey: event.shiftKey,
                  ctrlKey: event.ctrlKey,
                  metaKey: event.metaKey,
                })
              }
            >
              <BoardPicture
                reference={cardPicture(board)}
                resolve={props.resolve}
                className="pointer-events-none absolute inset-0 h-full w-full object-contain"
              />
              <span className="absolute top-1 left-1 rounded bg-black/60 px-1 text-[11px] text-white">
                {index + 1}A
              </span>
              <span className="absolute bottom-1 left-1 rounded bg-black/60 px-1 text-[11px] text-white">
                {pictureSlotCount(board)}层 · {formatBoardTimecode(board.durationMs, fps)}
              </span>
              {props.renderCardCorner && <div className="absolute top-1 right-1">{props.renderCardCorner(board)}</div>}
            </div>
          ))}
        {mode === 'timeline' && (
          <div
            data-testid={TEST_IDS.storyboardTimeline}
            className="relative flex h-16 shrink-0"
            style={{ width: timelineWidth }}
          >
            {list.boards.map((board, index) => {
              const end = ends[index];
              const timecode = formatBoardTimecode(board.durationMs, fps);
              return (
                <div key={board.id} className="contents">
                  <button
                    type="button"
                    data-timeline-board={board.id}
                    title={`画板 ${index + 1} · ${timecode} @${fps}fps`}
                    onClick={() => props.onCardClick(board.id, { shiftKey: false, ctrlKey: false, metaKey: false })}
                    className={`flex h-full shrink-0 flex-col justify-between overflow-hidden border-r border-black/20 px-1 py-1 text-left text-[11px] ${board.id === list.activeBoardId ? 'bg-blue-500/30' : 'bg-black/5'}`}
                    style={{ width: Math.max(MIN_SECTION, (board.durationMs / total) * timelineWidth) }}
                  >
                    <span>#{index + 1}</span>
                    <span className="h-1 rounded bg-blue-400" />
                    <span>{timecode}</span>
                  </button>
                  {index < list.boards.length - 1 && (
                    <div
                      role="slider"
                      tabIndex={0}
                      data-boundary={index}
                      aria-label={`调整画板 ${index + 1} 和 ${index + 2} 的时长`}
                      aria-valuemin={0}
                      aria-valuemax={100}
                      aria-valuenow={Math.round((end / total) * 100)}
                      title="拖动调整相邻画板时长，总时长保持不变"
                      className="absolute top-0 z-10 h-full w-8 -translate-x-1/2 cursor-col-resize"
                      style={{ left: `${(end / total) * 100}%` }}
                      onPointerDown={(event) => pressHandle(event, index)}
                      onPointerMove={moveHandle}
                      onPointerUp={releaseHandle}
                      onPointerCancel={releaseHandle}
                      onLostPointerCapture={releaseHandle}
                    />
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
      <BarButton title="向右滚动画板轴" onClick={() => scrollStrip(1)}>
        <BarIcon icon={ChevronRight} />
      </BarButton>
      <div className="relative">
        <BarButton title="时长和帧率" onClick={() => props.onTogglePopover('duration')}>
          时长 {active ? formatBoardTimecode(active.durationMs, fps) : ''}
        </BarButton>
        {props.popover === 'duration' && (
          <div className="absolute right-0 bottom-full mb-2 w-60 space-y-2 rounded-xl bg-white p-3 text-xs text-neutral-800 shadow-xl">
            <input
              key={active?.id}
              aria-label="时长（秒）"
              type="number"
              min={0.25}
              step={0.25}
              defaultValue={active ? secondsText(active.durationMs) : '2'}
              onChange={(event) => props.onSeconds(event.target.value)}
              className="w-full rounded border px-2 py-1"
            />
            <div className="flex flex-wrap gap-1">
              {FRAME_RATES.map((rate) => (
                <button
                  key={rate}
                  type="button"
                  onClick={() => props.onFps(rate)}
                  className={`rounded px-1.5 py-0.5 ${rate === fps ? 'bg-blue-500 text-white' : 'bg-black/5'}`}
                >
                  {rate} fps
                </button>
              ))}
            </div>
            <div>
              {active
                ? `${formatBoardTimecode(active.durationMs, fps)} · ${boardFrames(active.durationMs, fps)} 帧 @ ${fps} fps`
                : '无当前画板'}
            </div>
          </div>
        )}
      </div>
      <BarButton title="新增画板" onClick={props.onAdd}>
        <BarIcon icon={Plus} />
      </BarButton>
      <BarButton title="复制当前画板" onClick={props.onDuplicate}>
        <BarIcon icon={CopyPlus} />
      </BarButton>
      <BarButton title="删除当前画板" onClick={props.onDelete}>
        <BarIcon icon={Trash2} />
      </BarButton>
      {props.trailing}
    </div>
  );
}
