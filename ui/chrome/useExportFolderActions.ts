// The account menu's export-folder rows: choose another export folder, open the export folder.
import { useCallback, useState } from 'react';
import { chooseMediaExportFolder, ensureMediaExportFolder } from '../projects/exportFolder';
import { getExportPath } from '../projects/storageLocation';
import { invoke, isDesktopShell } from '../shell';
import type { RunGuarded } from '../foundation/runGuarded';

export function useExportFolderActions({ runGuarded }: { runGuarded: RunGuarded }) {
  // read again after a choice: the setting lives in storage
  const [exportPath, setExportPath] = useState<string | null>(getExportPath);

  const reselectExportPath = useCallback(() => {
    if (!isDesktopShell()) return;
    void runGuarded(
      'select export path',
      async () => {
        if ((await chooseMediaExportFolder()) !== null) setExportPath(getExportPath());
      },
      { errorMessage: '更新导出路径失败' },
    );
  }, [runGuarded]);

  const openExportFolder = useCallback(() => {
    if (!isDesktopShell()) return;
    void runGuarded(
      'open export folder',
      async () => {
        const folder = await ensureMediaExportFolder();
        if (folder !== null) await invoke('open_save_folder', { path: folder });
      },
      { errorMessage: '打开导出目录失败' },
    );
  }, [runGuarded]);

  return { exportPath, reselectExportPath, openExportFolder };
}
