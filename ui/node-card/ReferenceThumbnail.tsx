// One upstream reference in the prompt bar's strip: its face, its number and a remove button.
import { Image as ImageIcon, Music, Video, X } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { displayNodeType } from '../canvas/model';
import { useLanguage } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import { isDirectMediaAddress } from '../media-views/mediaSourceRules';
import { useMediaSource } from '../media-views/useMediaSource';
import type { UpstreamReference } from './promptSegments';
import type { ScreenRect } from './PromptReferenceEditor';

/** What the hover preview shows; `content` is the media address for media references. */
export interface HoverPreviewTarget {
  type: string;
  label: string;
  color: string;
  content: string;
}

export interface ReferenceThumbnailProps {
  refNode: UpstreamReference;
  currentProjectId: string;
  runtimePreviewUrl?: string;
  isLight: boolean;
  onInsertTag: () => void;
  onRemove: () => void;
  onHoverPreview: (target: HoverPreviewTarget | null, rect: ScreenRect | null) => void;
  compact?: boolean;
  selected?: boolean;
  borderRadius?: number;
}

const COMPACT_SIZE = 28;
const FULL_SIZE = 44;
const LEADING_QUOTES_AND_SPACE = /^[\s"'“”‘’「」『』《》]+/;

/** The letter a text reference shows: the first one of its content, name or label. */
export function textReferenceInitial(reference: Pick<UpstreamReference, 'content' | 'name' | 'label'>): string {
  for (const candidate of [reference.content, reference.name, reference.label]) {
    const rest = (candidate ?? '').replace(LEADING_QUOTES_AND_SPACE, '');
    if (rest) return Array.from(rest)[0];
  }
  return '文';
}

export function ReferenceThumbnail({
  refNode,
  currentProjectId,
  runtimePreviewUrl,
  isLight,
  onInsertTag,
  onRemove,
  onHoverPreview,
  compact = true,
  selected = false,
  borderRadius = 8,
}: ReferenceThumbnailProps) {
  const { t } = useLanguage();
  const [hovered, setHovered] = useState(false);
  const kind = displayNodeType(refNode.type);
  const mediaKind = kind === 'video' ? 'video' : kind === 'audio' ? 'audio' : 'image';
  const isMedia = kind !== 'text';
  const media = useMediaSource({
    currentProjectId,
    nodeId: refNode.id,
    content: refNode.content,
    runtimePreviewUrl,
    mediaKind,
  });
  const source = media.effectiveMediaSrc;
  const failed = mediaKind === 'video' ? media.videoLoadFailed : media.imageLoadFailed;
  const unavailable = !source || (failed && !isDirectMediaAddress(source));
  const size = compact ? COMPACT_SIZE : FULL_SIZE;
  const radius = Math.max(4, Math.round(borderRadius));
  const iconSize = Math.round(size * 0.5);

  const face = (() => {
    if (kind === 'text') return <span className="text-[12px] font-medium">{textReferenceInitial(refNode)}</span>;
    if (kind === 'audio') return <Music size={iconSize} color={refNode.color} />;
    if (kind === 'video') {
      return unavailable ? (
        <Video size={iconSize} color={refNode.color} />
      ) : (
        <video
          src={source!}
          muted
          playsInline
          preload="metadata"
          className="h-full w-full object-cover"
          onLoadedData={() => media.markPreviewLoaded('video')}
          onError={() => media.schedulePreviewRetry('video')}
        />
      );
    }
    return unavailable ? (
      <ImageIcon size={iconSize} color={refNode.color} />
    ) : (
      <img
        src={source!}
        alt=""
        draggable={false}
        className="h-full w-full object-cover"
        onLoad={() => media.markPreviewLoaded('image')}
        onError={() => media.schedulePreviewRetry('image')}
      />
    );
  })();

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    onInsertTag();
  };

  return (
    <div
      role="button"
      tabIndex={0}
      data-testid={TEST_IDS.refThumbnail}
      title={`${t('clickToRef')} ${refNode.label}`}
      className="relative flex shrink-0 cursor-pointer items-center justify-center overflow-hidden"
      style={{
        width: size,
        height: size,
        borderRadius: radius,
        border: `${selected ? 2 : 1}px solid ${selected ? refNode.color : isLight ? 'rgba(0,0,0,0.12)' : 'rgba(255,255,255,0.14)'}`,
        background: isLight ? '#f3f4f6' : '#2a2a2a',
        color: isLight ? '#1a1a1a' : '#eee',
      }}
      onClick={onInsertTag}
      onKeyDown={onKeyDown}
      onMouseEnter={(event) => {
        setHovered(true);
        const box = event.currentTarget.getBoundingClientRect();
        onHoverPreview(
          {
            type: kind,
            label: refNode.label,
            color: refNode.color,
            content: isMedia ? (source ?? '') : refNode.content,
          },
          { x: box.left, y: box.top, width: box.width, height: box.height },
        );
      }}
      onMouseLeave={() => {
        setHovered(false);
        onHoverPreview(null, null);
      }}
    >
      {face}
      {hovered ? (
        <button
          type="button"
          data-testid={TEST_IDS.refThumbnailRemove}
          title={t('removeRef')}
          aria-label={t('removeRef')}
          className="absolute top-0 right-0 flex items-center justify-center rounded-full bg-black/70 text-white"
          style={{ width: 12, height: 12 }}
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}
        >
          <X size={9} />
        </button>
      ) : (
        <span
          className="absolute top-0 right-0 rounded-bl px-[3px] text-[9px] leading-[12px] text-white"
          style={{ background: refNode.color }}
        >
          {refNode.index}
        </span>
      )}
    </div>
  );
}
