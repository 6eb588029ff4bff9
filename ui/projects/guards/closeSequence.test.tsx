import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import { scopedStorageKey } from '../../foundation/storage';
import { createTranslator } from '../../foundation/translate';
import { createFakeShell, setShellBridge } from '../../shell';
import { APP_LOCAL_DATA, flushAsync, installFakeStorageShell } from '../fakeStorageShell';
import { createProjectStore } from '../projectStore';
import type { SaveCurrentSnapshot } from '../projectStoreTypes';
import { saveCurrentSnapshot } from '../saveCurrentSnapshot';
import { createEmptyProjectSnapshot } from '../snapshot';
import { resetStorageLocationForTests } from '../storageLocation';
import { CLOSE_REQUESTED_EVENT, useCloseSequence, useExitState } from './useCloseSequence';
import { useSaveGuards } from './useSaveGuards';

afterEach(() => setShellBridge(null));

/** A save that fails while `failing` holds, the way useSaveCurrentSnapshot reports failures. */
function flakySave() {
  const state = {
    failing: true,
    calls: [] as Array<[string, { suppressToast?: boolean } | undefined]>,
    toasts: [] as string[],
  };
  const save: SaveCurrentSnapshot = async (label, options) => {
    state.calls.push([label, options]);
    if (!state.failing) return true;
    options?.onError?.('磁盘已满');
    if (!options?.suppressToast) state.toasts.push(label);
    return false;
  };
  return { state, save };
}

function mount(save: SaveCurrentSnapshot, closeWindow = vi.fn(async () => null)) {
  const t = createTranslator('zh') as (key: string) => string;
  const hook = renderHook(() => {
    const exit = useExitState();
    const guards = useSaveGuards({
      persistCurrentProject: save,
      t,
      setExitSaveError: exit.setExitSaveError,
      setShowExitConfirm: exit.setShowExitConfirm,
    });
    const close = useCloseSequence({ ...exit, ...guards, closeWindow });
    return { exit, guards, close };
  });
  return { hook, closeWindow, current: () => hook.result.current };
}

describe('save guards', () => {
  it.each([
    ['saveBeforeSwitchProject', '当前项目保存失败，未切换项目'],
    ['saveBeforeDeleteProject', '当前项目保存失败，未删除项目'],
    ['saveBeforeCreateProject', '当前项目保存失败，未新建项目'],
  ] as const)('%s answers false with a toast of "%s" when the save fails', async (guard, text) => {
    const { state, save } = flakySave();
    const { current } = mount(save);
    expect(await current().guards[guard]()).toBe(false);
    expect(state.toasts).toEqual([text]);
    state.failing = false;
    expect(await current().guards[guard]()).toBe(true);
  });
});

describe('the close sequence', () => {
  it('holds a close request, shows the save failure, retries, and closes after "save and close"', async () => {
    const shell = createFakeShell();
    setShellBridge(shell);
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const { state, save } = flakySave();
    const { current, closeWindow } = mount(save);
    await vi.waitFor(() => expect(shell.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(1));

    await act(async () => shell.emit(CLOSE_REQUESTED_EVENT, {}));
    await vi.waitFor(() => expect(current().exit.showExitConfirm).toBe(true));
    expect(info).toHaveBeenCalledWith('Requesting app close:', 'window-close');
    expect(current().exit.exitSaveError).toBe('磁盘已满');
    expect(state.calls[0]).toEqual(['关闭前保存失败，请先处理错误', expect.objectContaining({ suppressToast: true })]);
    expect(state.toasts).toEqual([]);

    // a second request while the confirmation is open does nothing
    await act(async () => shell.emit(CLOSE_REQUESTED_EVENT, {}));
    expect(state.calls).toHaveLength(1);

    await act(() => current().close.saveAndClose());
    expect(closeWindow).not.toHaveBeenCalled();
    expect(current().exit.showExitConfirm).toBe(true);

    state.failing = false;
    await act(() => current().close.saveAndClose());
    expect(closeWindow).toHaveBeenCalledTimes(1);
    expect(current().exit.showExitConfirm).toBe(false);
    // once closing, the next request passes straight through
    await act(async () => shell.emit(CLOSE_REQUESTED_EVENT, {}));
    expect(closeWindow).toHaveBeenCalledTimes(2);
    info.mockRestore();
  });

  it('shows the confirmation again with the text when closing fails, and cancel keeps the app open', async () => {
    setShellBridge(createFakeShell());
    const { save, state } = flakySave();
    state.failing = false;
    const closeWindow = vi.fn(async () => Promise.reject('window gone'));
    const { current } = mount(save, closeWindow);
    await act(() => current().close.saveAndClose());
    expect(current().exit).toMatchObject({ showExitConfirm: true, exitSaveError: 'window gone' });
    act(() => current().close.cancelExit());
    expect(current().exit).toMatchObject({ showExitConfirm: false, exitSaveError: null });
  });

  it('keeps the project file and the recovery copy of an edit made just before the window closes', async () => {
    localStorage.clear();
    resetStorageLocationForTests();
    setClock(createManualClock(1_700_000_000_000));
    const fake = installFakeStorageShell(1_700_000_000_000);
    const store = createProjectStore();
    const stop = store.start();
    for (let round = 0; round < 50 && !store.getState().isHydrated; round += 1) await flushAsync();
    await store.whenIdle();
    const nodesRef = { current: [{ id: 'first', type: 'text' as const, x: 0, y: 0 }] };
    const persist: SaveCurrentSnapshot = (label, options) =>
      saveCurrentSnapshot(
        {
          currentProjectId: '1',
          nodesRef,
          edgesRef: { current: [] },
          modelPreferencesRef: { current: createEmptyProjectSnapshot().modelPreferences },
          historyItemsRef: { current: [] },
          viewportRef: { current: null },
          saveProjectSnapshot: store.saveProjectSnapshot,
          setExitSaveError: () => undefined,
          showToast: () => undefined,
        },
        label,
        options,
      );
    // what the disk and local storage hold at the moment the window goes
    const atClose: Array<{ file: string | undefined; copy: string | null }> = [];
    const closeWindow = vi.fn(async () => {
      atClose.push({
        file: fake.text(`${APP_LOCAL_DATA}/workspace/1/project.json`),
        copy: localStorage.getItem(scopedStorageKey('project_data')),
      });
      return null;
    });
    const { current } = mount(persist, closeWindow);
    await vi.waitFor(() => expect(fake.shell.listenerCount(CLOSE_REQUESTED_EVENT)).toBe(1));

    // an autosave after the first edit, then one more edit and the close at once
    await persist('autosave');
    nodesRef.current = [{ id: 'last-edit', type: 'text', x: 0, y: 0 }];
    await act(async () => fake.shell.emit(CLOSE_REQUESTED_EVENT, {}));
    await vi.waitFor(() => expect(current().exit.showExitConfirm).toBe(true));
    await act(() => current().close.saveAndClose());

    expect(atClose).toHaveLength(1);
    expect(JSON.parse(atClose[0].file!).nodes[0].id).toBe('last-edit');
    expect(JSON.parse(atClose[0].copy!)['1'].nodes[0].id).toBe('last-edit');
    stop();
    fake.uninstall();
    setClock(null);
  });

  it('installs nothing outside the desktop shell', async () => {
    const { save } = flakySave();
    const { hook } = mount(save);
    expect(hook.result.current.exit.showExitConfirm).toBe(false);
  });
});
