import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  buildDiagnosticsReport,
  diagnosticsFileName,
  DIAGNOSTICS_TEXTS,
  downloadTextFile,
  isPreviewHost,
  type SaveMode,
} from './diagnostics';
import { now } from './clock';
import { listAppLogs, subscribeAppLogs, type AppLogEntry } from './runtimeLog';
import { getLegacyMigrationMarkerKey, getStorageNamespace } from './storage';

export interface UseDiagnosticsOptions {
  currentProjectId: string;
  saveError: string | null;
  saveMode: SaveMode;
  showToast: (message: string) => void;
  /** The configured save folder; project storage hands its reader in (none until it exists). */
  getSavePath?: () => string | null;
}

export interface DiagnosticsApi {
  appLogs: AppLogEntry[];
  latestAppError: AppLogEntry | null;
  copyRecentLogs: () => Promise<void>;
  exportDiagnostics: () => void;
}

const noSavePath = () => null;

export function useDiagnostics({
  currentProjectId,
  saveError,
  saveMode,
  showToast,
  getSavePath = noSavePath,
}: UseDiagnosticsOptions): DiagnosticsApi {
  const [appLogs, setAppLogs] = useState<AppLogEntry[]>(() => listAppLogs());

  useEffect(() => subscribeAppLogs(() => setAppLogs(listAppLogs())), []);

  const latestAppError = useMemo(() => appLogs.find((entry) => entry.level === 'error') ?? null, [appLogs]);

  const copyRecentLogs = useCallback(async () => {
    try {
      const text = JSON.stringify(appLogs, null, 2);
      if (isPreviewHost(window.location.hostname)) {
        showToast(DIAGNOSTICS_TEXTS.previewMode);
        return;
      }
      await navigator.clipboard.writeText(text);
      showToast(DIAGNOSTICS_TEXTS.copied);
    } catch (error) {
      console.error('Copy logs failed:', error);
      showToast(DIAGNOSTICS_TEXTS.copyFailed);
    }
  }, [appLogs, showToast]);

  const exportDiagnostics = useCallback(() => {
    try {
      const at = now();
      const report = buildDiagnosticsReport(
        {
          currentProjectId,
          saveMode,
          savePath: getSavePath(),
          saveError,
          storagePrefix: getStorageNamespace(),
          legacyMigrationMarker: getLegacyMigrationMarkerKey(),
          logs: appLogs,
        },
        at,
      );
      downloadTextFile(JSON.stringify(report, null, 2), diagnosticsFileName(at), 'application/json');
      showToast(DIAGNOSTICS_TEXTS.exported);
    } catch (error) {
      console.error('Export diagnostics failed:', error);
      showToast(DIAGNOSTICS_TEXTS.exportFailed);
    }
  }, [appLogs, currentProjectId, getSavePath, saveError, saveMode, showToast]);

  return { appLogs, latestAppError, copyRecentLogs, exportDiagnostics };
}
