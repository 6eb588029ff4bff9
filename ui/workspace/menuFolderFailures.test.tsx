import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toast } from '../chrome/Toast';
import { EXPORT_FOLDER_FAILURE_TEXTS, useExportFolderActions } from '../chrome/useExportFolderActions';
import { TEST_IDS } from '../foundation/testIds';
import { resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { flushAsync, installFakeStorageShell, type FakeStorageShell } from '../projects/fakeStorageShell';
import { SAVE_TARGET_FAILURE_TEXTS, useSaveTargetActions } from '../projects/guards/useSaveTargetActions';
import { resetStorageLocationForTests, setExportPath } from '../projects/storageLocation';
import { runGuardedAction } from './state/toastMessages';

const READ_ONLY = 'Read-only file system (os error 30)';

let fake: FakeStorageShell;
beforeEach(() => {
  localStorage.clear();
  resetStorageLocationForTests();
  resetAppLogsKeyForTests();
  fake = installFakeStorageShell();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

function mountFolderActions() {
  const shown: string[] = [];
  const showToast = (message: string) => shown.push(message);
  const runGuarded = <T,>(label: string, action: () => Promise<T> | T, options = {}) =>
    runGuardedAction(label, action, options, showToast);
  const { result } = renderHook(() => ({
    save: useSaveTargetActions({
      currentProjectId: '1',
      saveMode: 'local',
      storageTargetInfo: { mode: 'local', rootPath: 'workspace', absoluteBasePath: '/data/com.zelk.studio/workspace' },
      refreshStorageTargetInfo: async () => undefined,
      runGuarded,
      showToast,
      t: (key) => key,
    }),
    exports: useExportFolderActions({ runGuarded, showToast }),
  }));
  return { result, shown };
}

describe("the account menu's folder actions", () => {
  it.each([
    {
      name: 'a save folder the host cannot write',
      text: SAVE_TARGET_FAILURE_TEXTS.selectSavePath,
      start: (actions: ReturnType<typeof mountFolderActions>['result']['current']) =>
        actions.save.reselectSavePathSafely(),
    },
    {
      name: 'a save folder that cannot be opened',
      text: SAVE_TARGET_FAILURE_TEXTS.openSaveFolder,
      start: (actions: ReturnType<typeof mountFolderActions>['result']['current']) =>
        actions.save.openSaveFolderSafely(),
    },
    {
      name: 'an export folder the host cannot write',
      text: EXPORT_FOLDER_FAILURE_TEXTS.selectExportPath,
      start: (actions: ReturnType<typeof mountFolderActions>['result']['current']) =>
        actions.exports.reselectExportPath(),
    },
    {
      name: 'an export folder that cannot be opened',
      text: EXPORT_FOLDER_FAILURE_TEXTS.openExportFolder,
      start: (actions: ReturnType<typeof mountFolderActions>['result']['current']) =>
        actions.exports.openExportFolder(),
    },
  ])('$name shows the action text with the host reason beneath', async ({ text, start }) => {
    setExportPath('/media/ro');
    fake.dialogAnswers.push('/media/ro');
    fake.failures.set('/media/ro', READ_ONLY);
    fake.shell.handle('open_save_folder', () => Promise.reject(READ_ONLY));
    const { result, shown } = mountFolderActions();
    await act(async () => {
      await start(result.current);
      await flushAsync();
    });
    expect(shown).toEqual([`${text}\n${READ_ONLY}`]);
  });
});

describe('the toast', () => {
  it('draws a reason on its own line beneath the text', () => {
    render(<Toast message={`便携工程文件夹保存失败\n同名便携工程已存在，请使用新名称保存`} isLight={false} />);
    expect(screen.getByTestId(TEST_IDS.toast).firstChild?.textContent).toBe('便携工程文件夹保存失败');
    expect(screen.getByTestId(TEST_IDS.toastReason).textContent).toBe('同名便携工程已存在，请使用新名称保存');
  });
});
