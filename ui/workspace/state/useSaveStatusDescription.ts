// The save status texts, remembering the last settled ones for the menu while a save runs.
import { useMemo, useState } from 'react';
import type { SaveStatus } from '../../projects/projectStoreTypes';
import type { StorageMode } from '../../projects/storageLocation';
import {
  SAVE_STATUS_LABEL_KEYS,
  describeSaveStatus,
  initialSettledSaveTexts,
  type SaveStatusLabels,
  type SettledSaveTexts,
} from '../../projects/saveStatus';

export function useSaveStatusDescription(
  saveStatus: SaveStatus,
  saveMode: StorageMode,
  saveError: string | null,
  t: (key: string) => string,
) {
  const labels = useMemo(
    () => Object.fromEntries(SAVE_STATUS_LABEL_KEYS.map((key) => [key, t(key)])) as unknown as SaveStatusLabels,
    [t],
  );
  const [settled, setSettled] = useState<SettledSaveTexts | null>(null);
  const description = describeSaveStatus(
    saveStatus,
    saveMode,
    saveError,
    settled ?? initialSettledSaveTexts(labels),
    labels,
  );
  // adjusted during render, so the menu never shows a stale settled text for a frame
  if (
    saveStatus !== 'saving' &&
    (settled?.label !== description.label || settled?.secondary !== description.secondary)
  ) {
    setSettled({ label: description.label, secondary: description.secondary });
  }
  return description;
}
