// The save status as the header and the account menu show it, and the untitled project names.
import type { SaveStatus } from './projectStoreTypes';
import type { StorageMode } from './storageLocation';

export interface SaveStatusLabels {
  saveStatusSaving: string;
  saveStatusFailed: string;
  saveStatusSavedDisk: string;
  saveStatusSavedLocal: string;
  saveModeLocal: string;
  saveModeDisk: string;
}

export const SAVE_STATUS_LABEL_KEYS = [
  'saveStatusSaving',
  'saveStatusFailed',
  'saveStatusSavedDisk',
  'saveStatusSavedLocal',
  'saveModeLocal',
  'saveModeDisk',
] as const satisfies readonly (keyof SaveStatusLabels)[];

/** The texts of the last status that was not "saving". */
export interface SettledSaveTexts {
  label: string;
  secondary: string;
}

export interface SaveStatusDescription extends SettledSaveTexts {
  zelkMenuLabel: string;
  zelkMenuSecondary: string;
  ringClass: string;
}

export const SAVE_RING_CLASSES = {
  failed: 'ring-red-400/90',
  saving: 'ring-amber-400/90',
  disk: 'ring-emerald-400/95',
  local: 'ring-amber-400/90',
} as const;

/** What the menu shows before any status settled. */
export const initialSettledSaveTexts = (labels: SaveStatusLabels): SettledSaveTexts => ({
  label: labels.saveStatusSavedDisk,
  secondary: labels.saveModeDisk,
});

export function describeSaveStatus(
  saveStatus: SaveStatus,
  saveMode: StorageMode,
  saveError: string | null,
  previous: SettledSaveTexts,
  labels: SaveStatusLabels,
): SaveStatusDescription {
  const failed = saveStatus === 'failed';
  const saving = saveStatus === 'saving';
  const disk = saveMode === 'disk';
  const label = saving
    ? labels.saveStatusSaving
    : failed
      ? labels.saveStatusFailed
      : disk
        ? labels.saveStatusSavedDisk
        : labels.saveStatusSavedLocal;
  const secondary = failed
    ? saveError || (saveMode === 'local' ? labels.saveModeLocal : labels.saveStatusFailed)
    : disk
      ? labels.saveModeDisk
      : labels.saveModeLocal;
  const ringClass = failed
    ? SAVE_RING_CLASSES.failed
    : saving
      ? SAVE_RING_CLASSES.saving
      : disk
        ? SAVE_RING_CLASSES.disk
        : SAVE_RING_CLASSES.local;
  return {
    label,
    secondary,
    zelkMenuLabel: saving ? previous.label : label,
    zelkMenuSecondary: saving ? previous.secondary : secondary,
    ringClass,
  };
}

const UNTITLED_PROJECT_NAMES: ReadonlySet<string> = new Set(['untitled', '未命名项目', 'Untitled Project']);

/** Names the chrome shows as the dictionary's untitled text. */
export const isUntitledProjectName = (name: string): boolean => UNTITLED_PROJECT_NAMES.has(name);
