// The full history browser inside the library frame: the type list with counts on the left, the
// selected type's items by day on the right.
import { Clock, X } from 'lucide-react';
import { HISTORY_ITEM_TYPES, type HistoryDayGroup } from './historyItems';
import { HISTORY_TEXTS, HISTORY_TYPE_LABELS } from './historyTexts';
import { HistoryDayList, type HistoryCardActions, type HistoryMediaAccess } from './historyViewParts';
import type { HistoryItemType } from '../../projects/snapshot';

export const HISTORY_BROWSER_TEST_ID = 'history-browser';

export interface HistoryBrowserProps extends HistoryMediaAccess, HistoryCardActions {
  isLight: boolean;
  historyBrowserType: HistoryItemType;
  setHistoryBrowserType(type: HistoryItemType): void;
  textCount: number;
  imageCount: number;
  videoCount: number;
  audioCount: number;
  groupedHistoryItems: readonly HistoryDayGroup[];
  onClose(): void;
}

export function HistoryBrowser(props: HistoryBrowserProps) {
  const { isLight } = props;
  const counts: Record<HistoryItemType, number> = {
    text: props.textCount,
    image: props.imageCount,
    video: props.videoCount,
    audio: props.audioCount,
  };
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  const soft = isLight ? 'bg-black/[0.04]' : 'bg-white/[0.05]';
  return (
    <div data-testid={HISTORY_BROWSER_TEST_ID} className="flex min-h-0 flex-1">
      <aside className={`flex shrink-0 flex-col gap-3 p-5 ${soft}`} style={{ width: 220 }}>
        <h2 className="text-xl font-semibold">{HISTORY_TEXTS.browserTitle}</h2>
        <div role="group" aria-label={HISTORY_TEXTS.typeGroup} className="flex flex-col gap-1.5">
          {HISTORY_ITEM_TYPES.map((type) => {
            const selected = type === props.historyBrowserType;
            const label = HISTORY_TYPE_LABELS[type];
            return (
              <button
                key={type}
                type="button"
                aria-pressed={selected}
                className={`relative flex items-center gap-2.5 rounded-xl px-3 py-2 text-left ${
                  selected ? (isLight ? 'bg-black/[0.07]' : 'bg-white/10') : ''
                }`}
                onClick={() => props.setHistoryBrowserType(type)}
              >
                {selected && (
                  <span
                    className="absolute top-2 bottom-2 left-0 w-1 rounded-full"
                    style={{ background: isLight ? '#171717' : '#fafafa' }}
                  />
                )}
                <span className="flex h-7 w-7 items-center justify-center rounded-lg bg-black/20 text-sm">
                  {label.short}
                </span>
                <span className="flex-1 text-sm">{label.long}</span>
                <span className={`text-xs ${muted}`}>{counts[type]}</span>
              </button>
            );
          })}
        </div>
      </aside>
      <section className="flex min-w-0 flex-1 flex-col gap-3 p-6">
        <div className="flex items-center">
          <h2 className="flex-1 text-lg font-semibold">{HISTORY_TYPE_LABELS[props.historyBrowserType].long}</h2>
          <button
            type="button"
            title={HISTORY_TEXTS.close}
            aria-label={HISTORY_TEXTS.closeBrowser}
            className={`flex h-9 w-9 items-center justify-center rounded-full ${soft}`}
            onClick={props.onClose}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto" onWheel={(event) => event.stopPropagation()}>
          {props.groupedHistoryItems.length === 0 ? (
            <div className={`flex flex-col items-center gap-1.5 py-16 ${muted}`}>
              <Clock size={30} aria-hidden="true" />
              <p className="text-sm">{HISTORY_TEXTS.browserEmpty}</p>
              <p className="text-xs">{HISTORY_TEXTS.browserEmptyHint}</p>
            </div>
          ) : (
            <HistoryDayList
              groups={props.groupedHistoryItems}
              media={props}
              actions={props}
              isLight={isLight}
              columns={4}
              headingClassName={`text-sm font-medium ${muted}`}
              card={{ previewHeight: 170, textLines: 6, longActionLabels: true, playableAudio: true }}
            />
          )}
        </div>
      </section>
    </div>
  );
}
