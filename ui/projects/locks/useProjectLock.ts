// The lock and unlock dialogs' flow. A locked project that becomes current stays behind the unlock
// prompt until its password is entered; unlocked ids last as long as the workspace view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { WINDOW_EVENTS } from '../../foundation/events';
import { trimLockPassword } from './lockHash';

export type ProjectUnlockMode = 'initial' | 'switch';

export interface ProjectUnlockState {
  projectId: string;
  projectName: string;
  mode: ProjectUnlockMode;
}

export interface UseProjectLockArgs {
  currentProjectId: string;
  projectName: string;
  hasLock(projectId: string): boolean;
  setProjectLock(projectId: string, password: string): Promise<boolean>;
  removeProjectLock(projectId: string): void;
  verifyProjectLock(projectId: string, password: string): Promise<boolean>;
  switchToProjectAndResetViewport(projectId: string): Promise<unknown>;
  showToast(message: string): void;
}

export const PROJECT_LOCK_MESSAGES = {
  invalidPassword: '请输入有效密码',
  passwordSet: '项目密码已设置',
  passwordRemoved: '项目密码已移除',
  wrongPassword: '密码不正确',
} as const;

export function useProjectLock(args: UseProjectLockArgs) {
  const { currentProjectId, projectName, hasLock, setProjectLock, removeProjectLock, verifyProjectLock } = args;
  const { switchToProjectAndResetViewport, showToast } = args;
  const [lockPasswordDraft, setLockPasswordDraft] = useState('');
  const [unlockPasswordDraft, setUnlockPasswordDraft] = useState('');
  const [showProjectLockModal, setShowProjectLockModal] = useState(false);
  const [showProjectUnlockModal, setShowProjectUnlockModal] = useState(false);
  const [projectUnlockState, setProjectUnlockState] = useState<ProjectUnlockState | null>(null);
  const [unlockedProjectIds, setUnlockedProjectIds] = useState<string[]>([]);
  // the latest values for the asynchronous steps, which resume after a hash
  const latest = useRef({ lockPasswordDraft, unlockPasswordDraft, projectUnlockState, currentProjectId });
  useLayoutEffect(() => {
    latest.current = { lockPasswordDraft, unlockPasswordDraft, projectUnlockState, currentProjectId };
  });

  const currentProjectLockEnabled = hasLock(currentProjectId);
  const currentUnlocked = unlockedProjectIds.includes(currentProjectId);

  // a locked current project that was not unlocked in this view asks for its password, adjusted
  // during render so the canvas is never drawn uncovered for a frame
  const promptKey = currentProjectLockEnabled && !currentUnlocked ? `${currentProjectId}\u0000${projectName}` : null;
  const [promptedKey, setPromptedKey] = useState<string | null>(null);
  if (promptKey !== promptedKey) {
    setPromptedKey(promptKey);
    if (promptKey !== null) {
      setProjectUnlockState({ projectId: currentProjectId, projectName, mode: 'initial' });
      setShowProjectUnlockModal(true);
    }
  }

  // another account's locks: nothing unlocked under the previous one carries over
  useEffect(() => {
    const forget = () => setUnlockedProjectIds([]);
    window.addEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, forget);
    return () => window.removeEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, forget);
  }, []);

  const markUnlocked = (projectId: string) =>
    setUnlockedProjectIds((ids) => (ids.includes(projectId) ? ids : [...ids, projectId]));

  const openProjectLockModal = useCallback(() => {
    setLockPasswordDraft('');
    setShowProjectLockModal(true);
  }, []);

  const closeProjectLockModal = useCallback(() => setShowProjectLockModal(false), []);

  const saveCurrentProjectPassword = useCallback(async () => {
    const projectId = latest.current.currentProjectId;
    const draft = latest.current.lockPasswordDraft;
    // marked first: the new lock must not bring up the prompt for its own owner; a blank sets none
    if (trimLockPassword(draft)) markUnlocked(projectId);
    const stored = await setProjectLock(projectId, draft);
    if (!stored) {
      showToast(PROJECT_LOCK_MESSAGES.invalidPassword);
      return;
    }
    setShowProjectLockModal(false);
    setLockPasswordDraft('');
    showToast(PROJECT_LOCK_MESSAGES.passwordSet);
  }, [setProjectLock, showToast]);

  const removeCurrentProjectPassword = useCallback(() => {
    const projectId = latest.current.currentProjectId;
    if (!hasLock(projectId)) return;
    removeProjectLock(projectId);
    setUnlockedProjectIds((ids) => ids.filter((id) => id !== projectId));
    setShowProjectLockModal(false);
    showToast(PROJECT_LOCK_MESSAGES.passwordRemoved);
  }, [hasLock, removeProjectLock, showToast]);

  const requestSwitchLockedProject = useCallback((state: ProjectUnlockState) => {
    setProjectUnlockState(state);
    setUnlockPasswordDraft('');
    setShowProjectUnlockModal(true);
  }, []);

  const unlockProject = useCallback(async () => {
    const state = latest.current.projectUnlockState;
    if (!state) return;
    const accepted = await verifyProjectLock(state.projectId, latest.current.unlockPasswordDraft);
    if (!accepted) {
      showToast(PROJECT_LOCK_MESSAGES.wrongPassword);
      return;
    }
    markUnlocked(state.projectId);
    setUnlockPasswordDraft('');
    if (state.mode === 'switch') {
      await switchToProjectAndResetViewport(state.projectId);
    } else {
      setShowProjectUnlockModal(false);
      setProjectUnlockState(null);
    }
  }, [verifyProjectLock, switchToProjectAndResetViewport, showToast]);

  const cancelProjectUnlock = useCallback(() => {
    setShowProjectUnlockModal(false);
    setProjectUnlockState(null);
  }, []);

  return {
    lockPasswordDraft,
    setLockPasswordDraft,
    unlockPasswordDraft,
    setUnlockPasswordDraft,
    showProjectLockModal,
    showProjectUnlockModal,
    setShowProjectUnlockModal,
    projectUnlockState,
    setProjectUnlockState,
    unlockedProjectIds,
    currentProjectLockEnabled,
    /** The current project is locked and not unlocked in this view: nothing of its canvas is drawn. */
    currentProjectAwaitsUnlock: promptKey !== null,
    openProjectLockModal,
    closeProjectLockModal,
    saveCurrentProjectPassword,
    removeCurrentProjectPassword,
    requestSwitchLockedProject,
    unlockProject,
    cancelProjectUnlock,
  };
}
