import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from './clock';
import { buildDiagnosticsReport, diagnosticsFileName, downloadTextFile } from './diagnostics';
import { logError, logInfo, resetAppLogsKeyForTests } from './runtimeLog';
import { resetLegacyMigrationForTests } from './storage';
import { useDiagnostics } from './useDiagnostics';

beforeEach(() => {
  localStorage.clear();
  resetLegacyMigrationForTests();
  resetAppLogsKeyForTests();
});
afterEach(() => {
  cleanup();
  setClock(null);
  vi.restoreAllMocks();
});

describe('buildDiagnosticsReport', () => {
  it.each([
    [null, false],
    ['', false],
    ['/media/disk/Zelk', true],
  ])('savePath %j gives savePathPresent %s', (savePath, present) => {
    const report = buildDiagnosticsReport(
      {
        currentProjectId: 'p1',
        saveMode: 'disk',
        savePath,
        saveError: null,
        storagePrefix: 'zelk_ai_studio',
        legacyMigrationMarker: 'zelk_ai_studio_legacy_migrated_v1',
        logs: [],
      },
      Date.UTC(2025, 0, 2, 3, 4, 5),
    );
    expect(report.savePathPresent).toBe(present);
    expect(report.exportedAt).toBe('2025-01-02T03:04:05.000Z');
    expect(diagnosticsFileName(1735787045000)).toBe('zelk-ai-studio-diagnostics-1735787045000.json');
  });
});

describe('downloadTextFile', () => {
  it('releases the object URL only after 60 s', () => {
    const clock = createManualClock(0);
    setClock(clock);
    const create = vi.fn(() => 'blob:x');
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    downloadTextFile('{}', 'a.json', 'application/json');
    expect(click).toHaveBeenCalledTimes(1);
    clock.advance(59_999);
    expect(revoke).not.toHaveBeenCalled();
    clock.advance(1);
    expect(revoke).toHaveBeenCalledWith('blob:x');
    expect(document.querySelector('a[download]')).toBeNull();
  });
});

describe('useDiagnostics', () => {
  const options = (showToast: (text: string) => void) => ({
    currentProjectId: 'p1',
    saveError: 'disk gone',
    saveMode: 'local' as const,
    showToast,
    getSavePath: () => null,
  });

  it('follows the log live and picks the newest error', () => {
    logInfo('general', 'before');
    const { result } = renderHook(() => useDiagnostics(options(() => {})));
    expect(result.current.appLogs.map((entry) => entry.message)).toEqual(['before']);
    expect(result.current.latestAppError).toBeNull();
    act(() => void logError('runtime', 'later failure'));
    expect(result.current.latestAppError?.message).toBe('later failure');
  });

  it('asks for the export instead of copying on a localhost page', async () => {
    const toast = vi.fn();
    const writeText = vi.fn();
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const { result } = renderHook(() => useDiagnostics(options(toast)));
    await act(() => result.current.copyRecentLogs());
    expect(window.location.hostname).toBe('localhost');
    expect(writeText).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledWith('预览模式下请导出诊断文件');
  });

  it('exports the report with the storage context and the redacted log', () => {
    const toast = vi.fn();
    let written = '';
    const blobText = vi.fn();
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => {
        blobText(blob);
        return 'blob:d';
      },
      revokeObjectURL: () => {},
    });
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      written = this.download;
    });
    logError('runtime', 'call failed', { headers: { Authorization: 'Bearer secret-token' } });
    const { result } = renderHook(() => useDiagnostics(options(toast)));
    act(() => result.current.exportDiagnostics());
    expect(written).toMatch(/^zelk-ai-studio-diagnostics-\d+\.json$/);
    expect(toast).toHaveBeenCalledWith('诊断文件已导出');
    const blob = blobText.mock.calls[0][0] as Blob;
    expect(blob.type).toBe('application/json');
    return blob.text().then((text) => {
      const report = JSON.parse(text);
      expect(report).toMatchObject({
        currentProjectId: 'p1',
        saveMode: 'local',
        savePath: null,
        savePathPresent: false,
        saveError: 'disk gone',
        storagePrefix: 'zelk_ai_studio',
        legacyMigrationMarker: 'zelk_ai_studio_legacy_migrated_v1',
      });
      expect(text).not.toContain('secret-token');
    });
  });

  it('reports a failed export by toast and console', () => {
    const toast = vi.fn();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    Object.assign(URL, {
      createObjectURL: () => {
        throw new Error('no blobs');
      },
    });
    const { result } = renderHook(() => useDiagnostics(options(toast)));
    act(() => result.current.exportDiagnostics());
    expect(toast).toHaveBeenCalledWith('导出诊断文件失败');
    expect(consoleError).toHaveBeenCalledWith('Export diagnostics failed:', expect.any(Error));
  });
});
