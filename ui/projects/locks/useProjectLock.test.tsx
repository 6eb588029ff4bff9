import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setCloudAccountId } from '../../foundation/storage';
import { useProjectLock } from './useProjectLock';
import { useProjectLockStore } from './useProjectLockStore';

const LOCKS_KEY = 'zelk_ai_studio_project_locks';
const FAST = 1_000;

function setup(initialProject = 'p1', names: Record<string, string> = { p1: 'One', p2: 'Two' }) {
  const showToast = vi.fn();
  const switched: string[] = [];
  const hook = renderHook(
    ({ projectId }: { projectId: string }) => {
      const locks = useProjectLockStore({ iterations: FAST });
      const flow = useProjectLock({
        currentProjectId: projectId,
        projectName: names[projectId] ?? projectId,
        ...locks,
        switchToProjectAndResetViewport: async (id) => {
          switched.push(id);
          hook.rerender({ projectId: id });
          flow.setShowProjectUnlockModal(false);
          flow.setProjectUnlockState(null);
        },
        showToast,
      });
      return { locks, flow };
    },
    { initialProps: { projectId: initialProject } },
  );
  return { hook, showToast, switched, current: () => hook.result.current };
}

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('useProjectLock with the stored lock table', () => {
  it('sets a trimmed password without prompting its owner, and unlocks a reload with or without the blanks', async () => {
    const first = setup();
    act(() => first.current().flow.openProjectLockModal());
    act(() => first.current().flow.setLockPasswordDraft('   '));
    await act(() => first.current().flow.saveCurrentProjectPassword());
    expect(first.showToast).toHaveBeenLastCalledWith('请输入有效密码');
    expect(first.current().flow.showProjectLockModal).toBe(true);
    expect(first.current().flow.currentProjectLockEnabled).toBe(false);
    expect(first.current().flow.unlockedProjectIds).toEqual([]);

    act(() => first.current().flow.setLockPasswordDraft('  pw 1  '));
    await act(() => first.current().flow.saveCurrentProjectPassword());
    expect(first.showToast).toHaveBeenLastCalledWith('项目密码已设置');
    expect(first.current().flow).toMatchObject({
      showProjectLockModal: false,
      showProjectUnlockModal: false,
      currentProjectLockEnabled: true,
      lockPasswordDraft: '',
    });
    expect(localStorage.getItem(LOCKS_KEY)).not.toContain('pw 1');
    first.hook.unmount();

    for (const typed of ['pw 1', '  pw 1 ']) {
      const again = setup();
      expect(again.current().flow.projectUnlockState).toEqual({ projectId: 'p1', projectName: 'One', mode: 'initial' });
      expect(again.current().flow.showProjectUnlockModal).toBe(true);
      act(() => again.current().flow.setUnlockPasswordDraft('pw'));
      await act(() => again.current().flow.unlockProject());
      expect(again.showToast).toHaveBeenLastCalledWith('密码不正确');
      expect(again.current().flow.showProjectUnlockModal).toBe(true);
      act(() => again.current().flow.setUnlockPasswordDraft(typed));
      await act(() => again.current().flow.unlockProject());
      expect(again.current().flow).toMatchObject({
        showProjectUnlockModal: false,
        projectUnlockState: null,
        unlockPasswordDraft: '',
      });
      again.hook.unmount();
    }
  });

  it('honours and re-hashes a legacy plain entry, keeping updatedAt', async () => {
    localStorage.setItem(LOCKS_KEY, JSON.stringify({ p1: { password: 'old', updatedAt: 1234 } }));
    const { current } = setup();
    act(() => current().flow.setUnlockPasswordDraft(' old '));
    await act(() => current().flow.unlockProject());
    expect(current().flow.showProjectUnlockModal).toBe(false);
    await vi.waitFor(() => expect(localStorage.getItem(LOCKS_KEY)).toContain('passwordHash'));
    const stored = JSON.parse(localStorage.getItem(LOCKS_KEY)!);
    expect(stored.p1.updatedAt).toBe(1234);
    expect(stored.p1.password).toBeUndefined();
  });

  it('asks for a locked switch target once per view, and a cancel keeps the current project', async () => {
    const { current, switched } = setup();
    await act(async () => {
      await current().locks.setProjectLock('p2', 'two');
    });
    act(() => current().flow.requestSwitchLockedProject({ projectId: 'p2', projectName: 'Two', mode: 'switch' }));
    expect(current().flow.showProjectUnlockModal).toBe(true);
    act(() => current().flow.cancelProjectUnlock());
    expect(current().flow).toMatchObject({ showProjectUnlockModal: false, projectUnlockState: null });
    expect(switched).toEqual([]);

    act(() => current().flow.requestSwitchLockedProject({ projectId: 'p2', projectName: 'Two', mode: 'switch' }));
    act(() => current().flow.setUnlockPasswordDraft('two'));
    await act(() => current().flow.unlockProject());
    expect(switched).toEqual(['p2']);
    expect(current().flow.unlockedProjectIds).toContain('p2');
    expect(current().flow.showProjectUnlockModal).toBe(false);
  });

  it('prompts in mode "initial" when a locked project becomes current, and forgets unlocks on an account change', async () => {
    const { current, hook } = setup();
    await act(async () => {
      await current().locks.setProjectLock('p2', 'two');
    });
    hook.rerender({ projectId: 'p2' });
    expect(current().flow.projectUnlockState).toEqual({ projectId: 'p2', projectName: 'Two', mode: 'initial' });
    act(() => current().flow.setUnlockPasswordDraft('two'));
    await act(() => current().flow.unlockProject());
    expect(current().flow.showProjectUnlockModal).toBe(false);

    act(() => setCloudAccountId('acct-9'));
    // the new namespace has no locks; its table is empty and nothing unlocked carries over
    expect(current().flow.unlockedProjectIds).toEqual([]);
    expect(current().flow.currentProjectLockEnabled).toBe(false);
    expect(localStorage.getItem('zelk_ai_studio_account_acct-9_project_locks')).toBe('{}');
  });

  it('removes the current password at once and does nothing for an unlocked project', async () => {
    const { current, showToast } = setup();
    act(() => current().flow.removeCurrentProjectPassword());
    expect(showToast).not.toHaveBeenCalled();
    act(() => current().flow.setLockPasswordDraft('x'));
    await act(() => current().flow.saveCurrentProjectPassword());
    act(() => current().flow.openProjectLockModal());
    act(() => current().flow.removeCurrentProjectPassword());
    expect(showToast).toHaveBeenLastCalledWith('项目密码已移除');
    expect(current().flow).toMatchObject({
      currentProjectLockEnabled: false,
      showProjectLockModal: false,
      showProjectUnlockModal: false,
    });
    expect(JSON.parse(localStorage.getItem(LOCKS_KEY)!)).toEqual({});
  });
});
