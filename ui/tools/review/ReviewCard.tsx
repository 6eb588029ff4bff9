// One card of the review desk: name, preview by node type and a bar of five stars.
import { Star } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { CanvasNode } from '../../canvas/model';
import { useMediaSource } from '../../media-views/useMediaSource';
import type { MediaElementKind } from '../../media-views/mediaSourceRules';
import { starPressRating, type ReviewCardPlacement } from './reviewLayout';
import { REVIEW_CARD_TEXTS } from './reviewTexts';

export interface ReviewCardProps {
  node: CanvasNode;
  projectId: string;
  focused: boolean;
  placement: ReviewCardPlacement;
  mediaAspectRatio: string;
  compact: boolean;
  onFocus(): void;
  onRate(rating: number | undefined): void;
  onVideoPlay(nodeId: string, video: HTMLVideoElement): void;
}

export const REVIEW_TRANSITION_CURVE = 'cubic-bezier(0.22, 0.72, 0.18, 1)';
const MOTION = `620ms ${REVIEW_TRANSITION_CURVE}`;
const STARS = [1, 2, 3, 4, 5] as const;

const mediaKindOf = (type: CanvasNode['type']): MediaElementKind =>
  type === 'video' ? 'video' : type === 'audio' ? 'audio' : 'image';

function Preview({
  node,
  src,
  focused,
  onVideoPlay,
}: { node: CanvasNode; src: string | null; focused: boolean } & Pick<ReviewCardProps, 'onVideoPlay'>) {
  const fill: CSSProperties = { maxWidth: '100%', maxHeight: '100%', objectFit: 'contain' };
  if ((node.type === 'image' || node.type === 'doodle') && src) {
    return <img src={src} alt={node.name || REVIEW_CARD_TEXTS.imageAlt} draggable={false} style={fill} />;
  }
  if (node.type === 'video' && src) {
    return (
      <video
        src={src}
        preload="metadata"
        playsInline
        controls={focused}
        muted={!focused}
        style={fill}
        onPlay={(event) => onVideoPlay(node.id, event.currentTarget)}
      />
    );
  }
  if (node.type === 'audio' && src) {
    return <audio src={src} preload="metadata" controls={focused} style={{ width: '86%' }} />;
  }
  if (node.type === 'text') {
    const text = node.content ?? '';
    return (
      <div
        style={{
          width: '100%',
          height: '100%',
          overflow: 'hidden',
          whiteSpace: 'pre-wrap',
          padding: 12,
          fontSize: 13,
          lineHeight: 1.5,
        }}
      >
        {text || REVIEW_CARD_TEXTS.emptyText}
      </div>
    );
  }
  return <span style={{ color: 'rgba(255,255,255,0.4)', fontSize: 12 }}>{REVIEW_CARD_TEXTS.noPreview}</span>;
}

export function ReviewCard({
  node,
  projectId,
  focused,
  placement,
  mediaAspectRatio,
  compact,
  onFocus,
  onRate,
  onVideoPlay,
}: ReviewCardProps) {
  const { effectiveMediaSrc } = useMediaSource({
    currentProjectId: projectId,
    nodeId: node.id,
    content: node.content,
    mediaKind: mediaKindOf(node.type),
  });
  const rating = typeof node.rating === 'number' ? node.rating : 0;
  const discarded = node.isDiscarded === true;
  const scale = placement.scale.toFixed(4);
  const filters = [`blur(${placement.blurPx}px)`, ...(discarded ? ['grayscale(1)'] : [])].join(' ');
  return (
    <div
      style={{
        position: 'absolute',
        left: placement.left,
        top: placement.top,
        transform: placement.transform,
        zIndex: placement.zIndex,
        width: placement.width,
        transition: `left ${MOTION}, top ${MOTION}, transform ${MOTION}`,
        willChange: 'left, top, transform',
      }}
    >
      <div
        data-review-card-id={node.id}
        data-review-card-focused={focused ? 'true' : 'false'}
        data-review-card-scale={scale}
        onPointerDown={onFocus}
        style={{
          borderRadius: 10,
          background: '#18181b',
          overflow: 'hidden',
          boxShadow: focused ? '0 26px 90px rgba(0,0,0,0.68)' : '0 20px 70px rgba(0,0,0,0.48)',
          transform: `scale(${scale})`,
          transformOrigin: 'center',
          filter: filters,
          opacity: discarded ? 0.45 : 1,
          transition: `transform ${MOTION}, opacity ${MOTION}, filter ${MOTION}, box-shadow ${MOTION}`,
          willChange: 'transform, opacity, filter, box-shadow',
        }}
      >
        <div
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            padding: compact ? '4px 6px' : '8px 12px',
            fontSize: compact ? 10 : 12,
          }}
        >
          <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
            {node.name || REVIEW_CARD_TEXTS.unnamed}
          </span>
          {discarded && (
            <span
              style={{
                flexShrink: 0,
                padding: '1px 6px',
                borderRadius: 4,
                background: 'rgba(239,68,68,0.2)',
                color: '#fca5a5',
                fontSize: compact ? 9 : 11,
              }}
            >
              {REVIEW_CARD_TEXTS.discarded}
            </span>
          )}
        </div>
        <div
          style={{
            aspectRatio: mediaAspectRatio,
            background: 'rgba(0,0,0,0.55)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            overflow: 'hidden',
          }}
        >
          <Preview node={node} src={effectiveMediaSrc} focused={focused} onVideoPlay={onVideoPlay} />
        </div>
        <div
          style={{ display: 'flex', justifyContent: 'center', gap: compact ? 0 : 4, padding: compact ? '3px 4px' : 8 }}
        >
          {STARS.map((k) => {
            const lit = rating >= k;
            return (
              <button
                key={k}
                type="button"
                title={REVIEW_CARD_TEXTS.star(k)}
                aria-label={REVIEW_CARD_TEXTS.star(k)}
                aria-pressed={lit}
                // the card pressed is the one a rating key then rates, as the user sees it
                onClick={() => {
                  onFocus();
                  onRate(starPressRating(node.rating, k));
                }}
                style={{ background: 'none', border: 'none', padding: 2, cursor: 'pointer', lineHeight: 0 }}
              >
                <Star
                  size={compact ? 10 : 13}
                  color={lit ? '#f59e0b' : 'rgba(255,255,255,0.25)'}
                  fill={lit ? '#f59e0b' : 'none'}
                />
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
