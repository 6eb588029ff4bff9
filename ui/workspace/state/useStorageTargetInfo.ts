// Where the open project is stored (desktop), read again when the project, mode or status changes.
import { useCallback, useEffect, useState } from 'react';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import type { SaveStatus } from '../../projects/projectStoreTypes';
import { getStorageTargetInfo, type StorageMode, type StorageTargetInfo } from '../../projects/storageLocation';
import { isDesktopShell } from '../../shell';

export const STORAGE_TARGET_REFRESH_FAILED = 'Failed to refresh storage target info';

export function useStorageTargetInfo(currentProjectId: string, saveMode: StorageMode, saveStatus: SaveStatus) {
  const [storageTargetInfo, setStorageTargetInfo] = useState<StorageTargetInfo | null>(null);

  const refreshStorageTargetInfo = useCallback(async () => {
    if (!isDesktopShell()) return null;
    try {
      const info = await getStorageTargetInfo();
      setStorageTargetInfo(info);
      return info;
    } catch (error) {
      logWarn(LOG_CATEGORIES.projectSave, STORAGE_TARGET_REFRESH_FAILED, error);
      setStorageTargetInfo(null);
      return null;
    }
  }, []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    getStorageTargetInfo().then(
      (info) => live && setStorageTargetInfo(info),
      (error: unknown) => {
        logWarn(LOG_CATEGORIES.projectSave, STORAGE_TARGET_REFRESH_FAILED, error);
        if (live) setStorageTargetInfo(null);
      },
    );
    return () => {
      live = false;
    };
  }, [currentProjectId, saveMode, saveStatus]);

  return { storageTargetInfo, refreshStorageTargetInfo };
}
