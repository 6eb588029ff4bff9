// The account menu's export-folder rows: choose another export folder, open the export folder.
import { useCallback, useState } from 'react';
import { chooseMediaExportFolder, ensureMediaExportFolder } from '../projects/exportFolder';
import { getExportPath } from '../projects/storageLocation';
import { invoke, isDesktopShell } from '../shell';
import { withFailureReason } from '../foundation/failureReason';
import type { RunGuarded } from '../foundation/runGuarded';

export const EXPORT_FOLDER_FAILURE_TEXTS = {
  selectExportPath: '更新导出路径失败',
  openExportFolder: '打开导出目录失败',
} as const;

interface ExportFolderActionsArgs {
  runGuarded: RunGuarded;
  showToast(message: string): void;
}

export function useExportFolderActions({ runGuarded, showToast }: ExportFolderActionsArgs) {
  // the failure's toast carries the host's reason beneath the action's text
  const failing = useCallback(
    (text: string) => ({ suppressToast: true, onError: (error: unknown) => showToast(withFailureReason(text, error)) }),
    [showToast],
  );
  // read again after a choice: the setting lives in storage
  const [exportPath, setExportPath] = useState<string | null>(getExportPath);

  const reselectExportPath = useCallback(() => {
    if (!isDesktopShell()) return;
    void runGuarded(
      'select export path',
      async () => {
        if ((await chooseMediaExportFolder()) !== null) setExportPath(getExportPath());
      },
      failing(EXPORT_FOLDER_FAILURE_TEXTS.selectExportPath),
    );
  }, [runGuarded, failing]);

  const openExportFolder = useCallback(() => {
    if (!isDesktopShell()) return;
    void runGuarded(
      'open export folder',
      async () => {
        const folder = await ensureMediaExportFolder();
        if (folder !== null) await invoke('open_save_folder', { path: folder });
      },
      failing(EXPORT_FOLDER_FAILURE_TEXTS.openExportFolder),
    );
  }, [runGuarded, failing]);

  return { exportPath, reselectExportPath, openExportFolder };
}
