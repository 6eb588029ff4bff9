// The pieces both history views draw: the type tabs' labels, a card's preview, footer and actions.
import { Crosshair, FileText, Music, Plus } from 'lucide-react';
import type { CSSProperties } from 'react';
import { mediaAddressOf, type GetRuntimeMediaPreviewUrl, type ResolveNodeContent } from '../assets/assetViewParts';
import type { HistoryDayGroup } from './historyItems';
import { HISTORY_TEXTS } from './historyTexts';
import { VideoPreviewTile } from './VideoPreviewTile';
import type { HistoryItem } from '../../projects/snapshot';

export const HISTORY_CARD_TEST_ID = 'history-card';
export const HISTORY_DAY_TEST_ID = 'history-day';

export interface HistoryMediaAccess {
  currentProjectId: string;
  getRuntimeMediaPreviewUrl: GetRuntimeMediaPreviewUrl;
  resolveNodeContent: ResolveNodeContent;
}

export interface HistoryCardActions {
  applyHistoryItemToCanvas(item: HistoryItem): unknown;
  revealHistoryItem(item: HistoryItem): unknown;
}

const modelOf = (item: HistoryItem) => item.modelName || item.modelId || '';
export const historyItemName = (item: HistoryItem) => item.nodeName || HISTORY_TEXTS.unnamed;

const clamp = (lines: number): CSSProperties => ({
  display: '-webkit-box',
  WebkitLineClamp: lines,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
});

export function HistoryPreview(props: {
  item: HistoryItem;
  media: HistoryMediaAccess;
  textLines: number;
  /** The browser lets an audio item play. */
  playableAudio?: boolean;
}) {
  const { item, media } = props;
  const address = () =>
    mediaAddressOf(item.content, media.currentProjectId, media.getRuntimeMediaPreviewUrl, media.resolveNodeContent);
  if (item.type === 'image') {
    const url = address();
    return url ? <img src={url} alt={historyItemName(item)} className="h-full w-full object-cover" /> : null;
  }
  if (item.type === 'video') {
    const url = address();
    return url ? <VideoPreviewTile source={url} label={historyItemName(item)} /> : null;
  }
  if (item.type === 'audio') {
    const url = props.playableAudio ? address() : null;
    return (
      <div className="flex h-full w-full flex-col items-center justify-center gap-2 p-3 text-white/80">
        <Music size={22} aria-hidden="true" />
        <span className="w-full truncate text-center text-xs">{modelOf(item) || HISTORY_TEXTS.audioRecord}</span>
        {url && (
          <audio
            src={url}
            controls
            preload="metadata"
            className="w-full min-w-0"
            onClick={(event) => event.stopPropagation()}
            onMouseDown={(event) => event.stopPropagation()}
          />
        )}
      </div>
    );
  }
  return (
    <div className="flex h-full w-full flex-col gap-1.5 p-3 text-white/85">
      <FileText size={16} aria-hidden="true" className="shrink-0" />
      <span className="text-xs leading-snug break-words" style={clamp(props.textLines)}>
        {item.content || HISTORY_TEXTS.emptyText}
      </span>
    </div>
  );
}

export function HistoryCard(props: {
  item: HistoryItem;
  media: HistoryMediaAccess;
  actions: HistoryCardActions;
  previewHeight: number;
  textLines: number;
  longActionLabels?: boolean;
  playableAudio?: boolean;
  isLight: boolean;
}) {
  const { item, actions } = props;
  const name = historyItemName(item);
  const actionButton =
    'flex items-center gap-1 rounded-full bg-black/70 px-2 py-1 text-[11px] text-white backdrop-blur hover:bg-black/85';
  return (
    <div
      data-testid={HISTORY_CARD_TEST_ID}
      data-history-id={item.id}
      className={`group relative flex flex-col overflow-hidden rounded-xl ${
        props.isLight ? 'bg-black/[0.04]' : 'bg-white/[0.05]'
      }`}
    >
      <div className="relative overflow-hidden" style={{ height: props.previewHeight, background: '#222' }}>
        <HistoryPreview
          item={item}
          media={props.media}
          textLines={props.textLines}
          playableAudio={props.playableAudio}
        />
        <div className="absolute inset-x-1.5 bottom-1.5 flex translate-y-2 justify-end gap-1 opacity-0 transition group-focus-within:translate-y-0 group-focus-within:opacity-100 group-hover:translate-y-0 group-hover:opacity-100">
          <button
            type="button"
            title={HISTORY_TEXTS.toCanvasTitle}
            aria-label={HISTORY_TEXTS.toCanvasLabel(name)}
            className={actionButton}
            onClick={() => void actions.applyHistoryItemToCanvas(item)}
          >
            <Plus size={11} aria-hidden="true" />
            {props.longActionLabels ? HISTORY_TEXTS.toCanvasLong : HISTORY_TEXTS.toCanvas}
          </button>
          <button
            type="button"
            title={HISTORY_TEXTS.revealTitle}
            aria-label={HISTORY_TEXTS.revealLabel(name)}
            className={actionButton}
            onClick={() => void actions.revealHistoryItem(item)}
          >
            <Crosshair size={11} aria-hidden="true" />
            {props.longActionLabels ? HISTORY_TEXTS.revealLong : HISTORY_TEXTS.reveal}
          </button>
        </div>
      </div>
      <div className="flex flex-col px-2 py-1.5">
        <span className="truncate text-xs font-medium" title={item.nodeName}>
          {item.nodeName}
        </span>
        <span className="truncate text-[11px] opacity-60" title={modelOf(item) || HISTORY_TEXTS.noModel}>
          {modelOf(item) || HISTORY_TEXTS.noModel}
        </span>
      </div>
    </div>
  );
}

/** The days of a view, each with its heading and a grid of cards. */
export function HistoryDayList(props: {
  groups: readonly HistoryDayGroup[];
  media: HistoryMediaAccess;
  actions: HistoryCardActions;
  isLight: boolean;
  columns: number;
  headingClassName: string;
  card: Pick<Parameters<typeof HistoryCard>[0], 'previewHeight' | 'textLines' | 'longActionLabels' | 'playableAudio'>;
}) {
  return props.groups.map((group) => (
    <section key={group.day} data-testid={HISTORY_DAY_TEST_ID} className="flex flex-col gap-2 pb-4">
      <h3 className={`shrink-0 whitespace-nowrap ${props.headingClassName}`}>{group.day}</h3>
      <div className="grid gap-2.5" style={{ gridTemplateColumns: `repeat(${props.columns}, minmax(0, 1fr))` }}>
        {group.items.map((item) => (
          <HistoryCard
            key={item.id}
            item={item}
            media={props.media}
            actions={props.actions}
            isLight={props.isLight}
            {...props.card}
          />
        ))}
      </div>
    </section>
  ));
}
