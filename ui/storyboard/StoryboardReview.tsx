// Review of the chosen boards over the whole window: one card at the surface's place, a desk of
// up to four, or a carousel around the surface's place.
import { ChevronLeft, ChevronRight, X } from 'lucide-react';
import { TEST_IDS } from '../foundation/testIds';
import type { BoardListState } from './boardOperations';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import { carouselCard, NO_ANCHOR_WIDTH, reviewedIds, reviewLayoutKind } from './reviewMode';
import type { CanvasSize } from '../canvas/records/storyboard';

export interface ReviewAnchor {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface StoryboardReviewProps {
  list: BoardListState;
  anchor: ReviewAnchor | null;
  size: CanvasSize;
  canRestore: boolean;
  resolve: ResolvePictureUrl;
  onFocus(id: string): void;
  onStep(step: 1 | -1): void;
  onRemove(): void;
  onRestore(): void;
  onMakeCurrent(): void;
  onClose(): void;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

export function StoryboardReview(props: StoryboardReviewProps) {
  const { list, anchor, size } = props;
  const selected = reviewedIds(list);
  const n = selected.length;
  const focus = Math.max(0, list.focusId === null ? 0 : selected.indexOf(list.focusId));
  const kind = reviewLayoutKind(n);
  const anchorWidth = anchor?.width ?? NO_ANCHOR_WIDTH;
  const centre = anchor ? { x: anchor.x, y: anchor.y } : { x: window.innerWidth / 2, y: window.innerHeight / 2 };
  const position = (id: string) => list.boards.findIndex((board) => board.id === id) + 1;

  const card = (id: string, width: number) => {
    const board = list.boards.find((entry) => entry.id === id);
    if (!board) return null;
    return (
      <div style={{ width }} className="flex flex-col items-center gap-1">
        <div
          className="relative w-full overflow-hidden rounded-lg bg-white"
          style={{ aspectRatio: `${size.w} / ${size.h}` }}
        >
          <BoardPicture
            reference={board.bitmapDataUrl}
            resolve={props.resolve}
            className="absolute inset-0 h-full w-full object-contain"
          />
        </div>
        <span className="text-xs text-white/80">{position(id)}</span>
      </div>
    );
  };

  return (
    <div
      data-testid={TEST_IDS.storyboardReview}
      data-review-layout={kind}
      className="fixed inset-0 overflow-hidden"
      style={{ background: '#303030' }}
      onWheel={stop}
      onPointerDown={stop}
      onPointerMove={stop}
      onPointerUp={stop}
    >
      {kind === 'single' && selected[0] && (
        <div
          data-review-board={selected[0]}
          className="absolute -translate-x-1/2 -translate-y-1/2"
          style={{ left: centre.x, top: centre.y }}
        >
          {card(selected[0], anchor ? anchor.width : Math.min(0.72 * window.innerWidth, 1060))}
        </div>
      )}
      {kind === 'desk' && (
        <div className="absolute inset-0 flex items-center justify-center">
          <div className="grid max-w-[1480px] grid-cols-2 gap-6">
            {selected.map((id, index) => (
              <button
                key={id}
                type="button"
                data-review-board={id}
                onClick={() => props.onFocus(id)}
                className={`rounded-xl border-2 p-2 ${index === focus ? 'border-white' : 'border-white/20'}`}
                style={{ maxHeight: (window.innerHeight - 260) / 2 }}
              >
                {card(
                  id,
                  Math.min(0.38 * window.innerWidth, 680, (((window.innerHeight - 260) / 2 - 40) * size.w) / size.h),
                )}
              </button>
            ))}
          </div>
        </div>
      )}
      {kind === 'carousel' && (
        <div className="absolute inset-0" style={{ perspective: 1200 }}>
          {selected.map((id, index) => {
            const placed = carouselCard(index, focus, n, anchorWidth);
            return (
              <button
                key={id}
                type="button"
                data-review-board={id}
                onClick={() => props.onFocus(id)}
                className="absolute transition-all duration-300 ease-in-out"
                style={{
                  left: centre.x,
                  top: centre.y,
                  transform: `translate(-50%, -50%) translate(${placed.x}px, ${placed.y}px) rotateY(${placed.rotateYDeg}deg) scale(${placed.scale})`,
                  opacity: placed.opacity,
                  filter: `brightness(${placed.brightness})`,
                  zIndex: placed.zIndex,
                  pointerEvents: placed.ignoresPointer ? 'none' : 'auto',
                }}
              >
                {card(id, anchorWidth)}
              </button>
            );
          })}
        </div>
      )}
      <button
        type="button"
        title="退出审阅模式"
        aria-label="退出审阅模式"
        onClick={props.onClose}
        className="absolute top-4 right-4 z-50 rounded-full bg-white/10 px-3 py-1 text-white"
      >
        <X size={16} aria-hidden />
      </button>
      {n > 1 && (
        <>
          <button
            type="button"
            aria-label="上一张"
            title="上一张"
            onClick={() => props.onStep(-1)}
            className="absolute top-1/2 left-4 z-50 text-3xl text-white"
          >
            <ChevronLeft size={32} aria-hidden />
          </button>
          <button
            type="button"
            aria-label="下一张"
            title="下一张"
            onClick={() => props.onStep(1)}
            className="absolute top-1/2 right-4 z-50 text-3xl text-white"
          >
            <ChevronRight size={32} aria-hidden />
          </button>
        </>
      )}
      <div className="absolute bottom-6 left-1/2 z-50 flex -translate-x-1/2 items-center gap-2 text-xs text-white">
        <button
          type="button"
          disabled={n <= 1}
          onClick={() => props.onStep(-1)}
          className="rounded bg-white/10 px-2 py-1 disabled:opacity-40"
        >
          上一张
        </button>
        <button
          type="button"
          title="从本次审阅中移出，不删除画板"
          onClick={props.onRemove}
          className="rounded bg-white/10 px-2 py-1"
        >
          移除
        </button>
        <button
          type="button"
          title="恢复最近移出的画板"
          disabled={!props.canRestore}
          onClick={props.onRestore}
          className="rounded bg-white/10 px-2 py-1 disabled:opacity-40"
        >
          恢复
        </button>
        <button
          type="button"
          disabled={n <= 1}
          onClick={() => props.onStep(1)}
          className="rounded bg-white/10 px-2 py-1 disabled:opacity-40"
        >
          下一张
        </button>
        <button type="button" onClick={props.onMakeCurrent} className="rounded bg-blue-500 px-2 py-1">
          设为当前并退出
        </button>
        <span data-testid={TEST_IDS.storyboardReviewStatus}>
          画板 {focus + 1} / {n} · 上/下移入移出 · 左/右切换 · Esc 退出
        </span>
      </div>
    </div>
  );
}
