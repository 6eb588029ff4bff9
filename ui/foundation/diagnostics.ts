// Diagnostics: the runtime log as JSON text for the clipboard, or a file with the storage context.
import { now } from './clock';
import type { AppLogEntry } from './runtimeLog';
import { downloadBlob } from './objectUrls';

export type SaveMode = 'disk' | 'local';

export interface DiagnosticsReport {
  exportedAt: string;
  currentProjectId: string;
  saveMode: SaveMode;
  savePath: string | null;
  savePathPresent: boolean;
  saveError: string | null;
  storagePrefix: string;
  legacyMigrationMarker: string;
  logs: AppLogEntry[];
}

export interface DiagnosticsInput {
  currentProjectId: string;
  saveMode: SaveMode;
  savePath: string | null;
  saveError: string | null;
  storagePrefix: string;
  legacyMigrationMarker: string;
  logs: AppLogEntry[];
}

export function buildDiagnosticsReport(input: DiagnosticsInput, at = now()): DiagnosticsReport {
  return {
    exportedAt: new Date(at).toISOString(),
    currentProjectId: input.currentProjectId,
    saveMode: input.saveMode,
    savePath: input.savePath,
    savePathPresent: typeof input.savePath === 'string' && input.savePath !== '',
    saveError: input.saveError,
    storagePrefix: input.storagePrefix,
    legacyMigrationMarker: input.legacyMigrationMarker,
    logs: input.logs,
  };
}

export const diagnosticsFileName = (at: number) => `zelk-ai-studio-diagnostics-${at}.json`;

export const DIAGNOSTICS_TEXTS = {
  previewMode: '预览模式下请导出诊断文件',
  copied: '运行日志已复制',
  copyFailed: '复制运行日志失败',
  exported: '诊断文件已导出',
  exportFailed: '导出诊断文件失败',
} as const;

/** Pages served from these hosts (the desktop shell included) cannot reach the clipboard reliably. */
export const isPreviewHost = (hostname: string) => hostname === 'localhost' || hostname === '127.0.0.1';

/** Offers text as a file download. */
export function downloadTextFile(text: string, fileName: string, mimeType: string): void {
  downloadBlob(new Blob([text], { type: mimeType }), fileName);
}
