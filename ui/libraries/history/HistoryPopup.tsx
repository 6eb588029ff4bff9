// The compact history popup at the toolbar rail: the four type tabs and the items of the selected
// type, grouped by day.
import { Clock, Maximize2, X } from 'lucide-react';
import type { CSSProperties, RefObject } from 'react';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import { HISTORY_ITEM_TYPES, type HistoryDayGroup } from './historyItems';
import { HISTORY_TEXTS, HISTORY_TYPE_LABELS } from './historyTexts';
import { HistoryDayList, type HistoryCardActions, type HistoryMediaAccess } from './historyViewParts';
import type { HistoryItemType } from '../../projects/snapshot';

export const HISTORY_POPUP_TEST_ID = 'history-popup';

export interface HistoryPopupProps extends HistoryMediaAccess, HistoryCardActions {
  popupRef: RefObject<HTMLDivElement | null>;
  isLight: boolean;
  shellStyle: CSSProperties;
  contentStyle: CSSProperties;
  scrollAreaStyle: CSSProperties;
  historyBrowserType: HistoryItemType;
  setHistoryBrowserType(type: HistoryItemType): void;
  groupedHistoryItems: readonly HistoryDayGroup[];
  onOpenBrowser(): void;
  onClose(): void;
}

export function HistoryPopup({ popupRef, ...props }: HistoryPopupProps) {
  const { isLight } = props;
  useDismissOnEscape(props.onClose);
  const colors = isLight
    ? { panel: '#ffffff', text: '#171717', muted: '#737373', border: 'rgba(0,0,0,0.08)' }
    : { panel: '#18181b', text: '#f5f5f5', muted: '#a3a3a3', border: 'rgba(255,255,255,0.08)' };
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  const iconButton = 'flex h-8 w-8 items-center justify-center rounded-full hover:bg-black/10';
  return (
    <div
      ref={popupRef}
      data-testid={HISTORY_POPUP_TEST_ID}
      className="flex flex-col overflow-hidden rounded-2xl border shadow-2xl"
      style={{ ...props.shellStyle, background: colors.panel, color: colors.text, borderColor: colors.border }}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onWheel={stop}
    >
      <div className="flex min-h-0 flex-1 flex-col" style={props.contentStyle}>
        <div className="flex items-center gap-1 border-b px-3 py-2" style={{ borderColor: colors.border }}>
          <div role="group" aria-label={HISTORY_TEXTS.typeGroup} className="flex flex-1 gap-1">
            {HISTORY_ITEM_TYPES.map((type) => {
              const selected = type === props.historyBrowserType;
              const label = HISTORY_TYPE_LABELS[type];
              return (
                <button
                  key={type}
                  type="button"
                  title={label.long}
                  aria-label={label.long}
                  aria-pressed={selected}
                  className="relative flex h-8 w-8 items-center justify-center rounded-full text-sm"
                  style={{ fontWeight: selected ? 700 : 400, color: selected ? colors.text : colors.muted }}
                  onClick={() => props.setHistoryBrowserType(type)}
                >
                  {label.short}
                  {selected && (
                    <span className="absolute bottom-0.5 h-0.5 w-3 rounded-full" style={{ background: colors.text }} />
                  )}
                </button>
              );
            })}
          </div>
          <button
            type="button"
            title={HISTORY_TEXTS.browseAll}
            aria-label={HISTORY_TEXTS.openBrowser}
            className={iconButton}
            onClick={props.onOpenBrowser}
          >
            <Maximize2 size={14} aria-hidden="true" />
          </button>
          <button
            type="button"
            title={HISTORY_TEXTS.close}
            aria-label={HISTORY_TEXTS.closePopup}
            className={iconButton}
            onClick={props.onClose}
          >
            <X size={15} aria-hidden="true" />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto px-3 py-2" style={props.scrollAreaStyle}>
          {props.groupedHistoryItems.length === 0 ? (
            <div className="flex flex-col items-center gap-1.5 py-10" style={{ color: colors.muted }}>
              <Clock size={26} aria-hidden="true" />
              <p className="text-sm">{HISTORY_TEXTS.empty}</p>
            </div>
          ) : (
            <HistoryDayList
              groups={props.groupedHistoryItems}
              media={props}
              actions={props}
              isLight={isLight}
              columns={2}
              headingClassName="text-xs font-medium opacity-60"
              card={{ previewHeight: 120, textLines: 4 }}
            />
          )}
        </div>
      </div>
    </div>
  );
}
