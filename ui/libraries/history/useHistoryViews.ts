// The history views' state in the workspace root: the selected type ("image" at first), its items
// by day and the count of every type.
import { useMemo, useState } from 'react';
import { countItemsOfType, groupHistoryByDate, historyOfType } from './historyItems';
import type { HistoryItem, HistoryItemType } from '../../projects/snapshot';

export function useHistoryViews(historyItems: readonly HistoryItem[]) {
  const [historyBrowserType, setHistoryBrowserType] = useState<HistoryItemType>('image');
  const groupedHistoryItems = useMemo(
    () => groupHistoryByDate(historyOfType(historyItems, historyBrowserType)),
    [historyItems, historyBrowserType],
  );
  const counts = useMemo(
    () => ({
      textCount: countItemsOfType(historyItems, 'text'),
      imageCount: countItemsOfType(historyItems, 'image'),
      videoCount: countItemsOfType(historyItems, 'video'),
      audioCount: countItemsOfType(historyItems, 'audio'),
    }),
    [historyItems],
  );
  return { historyBrowserType, setHistoryBrowserType, groupedHistoryItems, counts };
}

export type HistoryViews = ReturnType<typeof useHistoryViews>;
