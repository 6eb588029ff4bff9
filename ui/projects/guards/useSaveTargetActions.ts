// The account menu's save-folder actions: choose another save folder, open the save folder.
// A failure is logged, and its toast names the reason the host gave.
import { useCallback, type SyntheticEvent } from 'react';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { withFailureReason } from '../../foundation/failureReason';
import { logError } from '../../foundation/runtimeLog';
import { invoke, isDesktopShell } from '../../shell';
import { chooseSaveFolder, getSavePath, type StorageMode, type StorageTargetInfo } from '../storageLocation';
import type { RunGuarded } from '../../foundation/runGuarded';

export interface UseSaveTargetActionsArgs {
  currentProjectId: string;
  saveMode: StorageMode;
  storageTargetInfo: StorageTargetInfo | null;
  refreshStorageTargetInfo(): Promise<unknown>;
  runGuarded: RunGuarded;
  showToast(message: string): void;
  t(key: string): string;
}

export interface SaveTargetServices {
  isDesktop(): boolean;
  chooseSaveFolder(): Promise<string | null>;
  getSavePath(): string | null;
  openSaveFolder(path: string): Promise<unknown>;
}

const defaultServices: SaveTargetServices = {
  isDesktop: isDesktopShell,
  chooseSaveFolder,
  getSavePath,
  openSaveFolder: (path) => invoke('open_save_folder', { path }),
};

const withoutDefault = (event?: SyntheticEvent | Event) => {
  event?.preventDefault();
  event?.stopPropagation();
};

export const SAVE_TARGET_FAILURE_TEXTS = {
  selectSavePath: '更新保存路径失败',
  openSaveFolder: '打开保存目录失败',
} as const;

export function useSaveTargetActions(args: UseSaveTargetActionsArgs, services: SaveTargetServices = defaultServices) {
  const { currentProjectId, saveMode, storageTargetInfo, refreshStorageTargetInfo, runGuarded, showToast, t } = args;

  const reselectSavePathSafely = useCallback(async (): Promise<boolean | null> => {
    if (!services.isDesktop()) return false;
    return runGuarded(
      'select save path',
      async () => {
        const folder = await services.chooseSaveFolder();
        if (folder === null) return false;
        await refreshStorageTargetInfo();
        showToast(t('savePathUpdated'));
        return true;
      },
      {
        suppressToast: true,
        errorMessage: SAVE_TARGET_FAILURE_TEXTS.selectSavePath,
        onError: (error) => {
          logError(LOG_CATEGORIES.projectSave, 'Select save path failed', {
            action: 'select save path',
            projectId: currentProjectId,
            saveMode,
            error: error instanceof Error ? error.message : String(error),
          });
          showToast(withFailureReason(SAVE_TARGET_FAILURE_TEXTS.selectSavePath, error));
        },
      },
    );
  }, [services, runGuarded, refreshStorageTargetInfo, showToast, t, currentProjectId, saveMode]);

  const openSaveFolderSafely = useCallback(async (): Promise<boolean | null> => {
    const path = storageTargetInfo?.absoluteBasePath || services.getSavePath();
    if (!path || !services.isDesktop()) return false;
    return runGuarded(
      'open save folder',
      async () => {
        await services.openSaveFolder(path);
        return true;
      },
      {
        suppressToast: true,
        errorMessage: SAVE_TARGET_FAILURE_TEXTS.openSaveFolder,
        onError: (error) => {
          logError(LOG_CATEGORIES.projectSave, 'Open save folder failed', {
            action: 'open save folder',
            projectId: currentProjectId,
            saveMode,
            path,
            error: error instanceof Error ? error.message : String(error),
          });
          showToast(withFailureReason(SAVE_TARGET_FAILURE_TEXTS.openSaveFolder, error));
        },
      },
    );
  }, [services, storageTargetInfo, runGuarded, showToast, currentProjectId, saveMode]);

  const handleReselectSavePathClick = useCallback(
    (event?: SyntheticEvent | Event) => {
      withoutDefault(event);
      void reselectSavePathSafely();
    },
    [reselectSavePathSafely],
  );

  const handleOpenSaveFolderClick = useCallback(
    (event?: SyntheticEvent | Event) => {
      withoutDefault(event);
      void openSaveFolderSafely();
    },
    [openSaveFolderSafely],
  );

  return { reselectSavePathSafely, openSaveFolderSafely, handleReselectSavePathClick, handleOpenSaveFolderClick };
}
