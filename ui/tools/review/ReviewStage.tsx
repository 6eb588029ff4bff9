// The review desk: a full-window overlay that shows a few nodes as cards, rates and discards the
// focused one from the keyboard, and hands every mark back to its owner.
import { isBlockingDialogOpen } from '../../foundation/blockingDialog';
import { ChevronLeft, ChevronRight, Film, X } from 'lucide-react';
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import type { CanvasNode } from '../../canvas/model';
import { dispatchWindowEvent, WINDOW_EVENTS } from '../../foundation/events';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { ReviewCard } from './ReviewCard';
import {
  chooseReviewLayout,
  clampReviewFocus,
  isCompactReview,
  nextReviewFocus,
  placeReviewCard,
  resolveReviewKey,
  reviewMediaAspectRatio,
} from './reviewLayout';
import { REVIEW_STAGE_TEXTS } from './reviewTexts';

export interface ReviewStageProps {
  isOpen: boolean;
  nodes: CanvasNode[];
  projectId: string;
  onClose(): void;
  onRateNode(nodeId: string, rating: number | undefined): void;
  onSetDiscarded(nodeId: string, discarded: boolean): void;
}

const DESK_GROUND = 'rgba(9,9,11,0.97)';
const DESK_GROUND_SOLID = '#09090b';

const edgeButton = (side: 'left' | 'right'): CSSProperties => ({
  position: 'absolute',
  top: '50%',
  [side]: 16,
  transform: 'translateY(-50%)',
  width: 40,
  height: 40,
  zIndex: 1000,
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  borderRadius: 999,
  border: '1px solid rgba(255,255,255,0.12)',
  background: 'rgba(255,255,255,0.06)',
  color: '#fff',
  cursor: 'pointer',
});

/** Pauses every other playing video of the desk, and the page's other players through the shared event. */
function useDeskVideos(isOpen: boolean) {
  const registry = useRef(new Map<string, HTMLVideoElement>());
  const deskId = useId();
  const playerId = `review-desk${deskId}`;

  const pauseAll = useCallback(() => {
    for (const video of registry.current.values()) video.pause();
    registry.current.clear();
  }, []);

  const onVideoPlay = useCallback(
    (nodeId: string, video: HTMLVideoElement) => {
      for (const [id, other] of registry.current) if (id !== nodeId) other.pause();
      registry.current.set(nodeId, video);
      dispatchWindowEvent(WINDOW_EVENTS.videoPlaybackStarted, { playerId });
    },
    [playerId],
  );

  useEffect(() => {
    const onStarted = (event: Event) => {
      const id = (event as CustomEvent<{ playerId?: unknown } | undefined>).detail?.playerId;
      if (typeof id === 'string' && id !== playerId) {
        for (const video of registry.current.values()) video.pause();
      }
    };
    window.addEventListener(WINDOW_EVENTS.videoPlaybackStarted, onStarted);
    return () => window.removeEventListener(WINDOW_EVENTS.videoPlaybackStarted, onStarted);
  }, [playerId]);

  useEffect(() => {
    if (!isOpen) pauseAll();
    return pauseAll;
  }, [isOpen, pauseAll]);

  return onVideoPlay;
}

export function ReviewStage({ isOpen, nodes, projectId, onClose, onRateNode, onSetDiscarded }: ReviewStageProps) {
  const [focus, setFocus] = useState(0);
  const count = nodes.length;
  const onVideoPlay = useDeskVideos(isOpen);

  // opening starts at the first card; a change of count keeps the focus on a card
  const [seen, setSeen] = useState({ isOpen, count });
  if (seen.isOpen !== isOpen || seen.count !== count) {
    setSeen({ isOpen, count });
    setFocus(isOpen && !seen.isOpen ? 0 : clampReviewFocus(focus, count));
  }

  const focusedIndex = clampReviewFocus(focus, count);
  const moveFocus = useCallback(
    (target: number) => {
      const next = nextReviewFocus(target, count, focusedIndex);
      if (next !== null) setFocus(next);
    },
    [count, focusedIndex],
  );

  const latest = useRef({ nodes, focusedIndex, moveFocus, onClose, onRateNode, onSetDiscarded });
  useLayoutEffect(() => {
    latest.current = { nodes, focusedIndex, moveFocus, onClose, onRateNode, onSetDiscarded };
  });

  useEffect(() => {
    if (!isOpen) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (isBlockingDialogOpen()) return;
      const current = latest.current;
      const focused = current.nodes[current.focusedIndex];
      const action = resolveReviewKey(event, focused !== undefined);
      if (action.type === 'none') return;
      event.preventDefault();
      switch (action.type) {
        case 'close':
          event.stopPropagation();
          current.onClose();
          return;
        case 'previous':
          current.moveFocus(current.focusedIndex - 1);
          return;
        case 'next':
          current.moveFocus(current.focusedIndex + 1);
          return;
        case 'discard':
          if (focused) current.onSetDiscarded(focused.id, action.discarded);
          return;
        case 'rate':
          if (focused) current.onRateNode(focused.id, action.rating);
          return;
      }
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [isOpen]);

  const layout = useMemo(() => chooseReviewLayout(nodes), [nodes]);
  const placements = useMemo(
    () => nodes.map((node, index) => placeReviewCard(index, count, focusedIndex, layout, node)),
    [nodes, count, focusedIndex, layout],
  );
  const compact = isCompactReview(count);

  if (!isOpen) return null;
  return createPortal(
    <div
      {...{ [DATA_ATTRIBUTES.reviewStageRoot]: 'true' }}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: Z_INDEX.reviewStage,
        overflow: 'hidden',
        background: DESK_GROUND,
        backdropFilter: 'blur(40px)',
        WebkitBackdropFilter: 'blur(40px)',
        color: '#fff',
      }}
    >
      <div
        style={{
          position: 'absolute',
          top: 0,
          left: 0,
          right: 0,
          zIndex: 1000,
          display: 'flex',
          alignItems: 'center',
          gap: 10,
          padding: '16px 20px',
          // the ground alone lets the canvas title behind bleed through the count where the blur is not drawn
          background: DESK_GROUND_SOLID,
        }}
      >
        <Film size={18} />
        <span style={{ fontSize: 15, fontWeight: 600 }}>{REVIEW_STAGE_TEXTS.title}</span>
        <span style={{ color: 'rgba(255,255,255,0.4)', fontSize: 13 }}>{count}</span>
        <button
          type="button"
          title={REVIEW_STAGE_TEXTS.close}
          aria-label={REVIEW_STAGE_TEXTS.close}
          onClick={onClose}
          style={{
            marginLeft: 'auto',
            width: 36,
            height: 36,
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            borderRadius: 8,
            border: 'none',
            background: 'rgba(255,255,255,0.06)',
            color: '#fff',
            cursor: 'pointer',
          }}
        >
          <X size={18} />
        </button>
      </div>
      <div
        role="region"
        aria-label={REVIEW_STAGE_TEXTS.cardArea}
        data-review-layout={layout}
        style={{ position: 'absolute', inset: 0 }}
      >
        {nodes.map((node, index) => (
          <ReviewCard
            key={node.id}
            node={node}
            projectId={projectId}
            focused={index === focusedIndex}
            placement={placements[index]}
            mediaAspectRatio={reviewMediaAspectRatio(layout, node)}
            compact={compact}
            onFocus={() => moveFocus(index)}
            onRate={(rating) => onRateNode(node.id, rating)}
            onVideoPlay={onVideoPlay}
          />
        ))}
      </div>
      <button
        type="button"
        title={REVIEW_STAGE_TEXTS.previous}
        aria-label={REVIEW_STAGE_TEXTS.previous}
        onClick={() => moveFocus(focusedIndex - 1)}
        style={edgeButton('left')}
      >
        <ChevronLeft size={20} />
      </button>
      <button
        type="button"
        title={REVIEW_STAGE_TEXTS.next}
        aria-label={REVIEW_STAGE_TEXTS.next}
        onClick={() => moveFocus(focusedIndex + 1)}
        style={edgeButton('right')}
      >
        <ChevronRight size={20} />
      </button>
    </div>,
    document.body,
  );
}
