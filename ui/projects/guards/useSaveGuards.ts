// Saves of the current project that guard switching, deleting, creating and closing. Each resolves
// to true when the project was saved; the guarded action runs only then.
import { useCallback } from 'react';
import { dispatchWindowEvent, WINDOW_EVENTS } from '../../foundation/events';
import type { SaveCurrentSnapshot } from '../projectStoreTypes';

export interface UseSaveGuardsArgs {
  persistCurrentProject: SaveCurrentSnapshot;
  t(key: string): string;
  setExitSaveError(message: string | null): void;
  setShowExitConfirm(show: boolean): void;
}

export interface SaveGuards {
  saveBeforeSwitchProject(): Promise<boolean>;
  saveBeforeDeleteProject(): Promise<boolean>;
  saveBeforeCreateProject(): Promise<boolean>;
  requestAppClose(request: { reason: string }): Promise<void>;
  saveBeforeConfirmedClose(): Promise<boolean>;
}

export function useSaveGuards({
  persistCurrentProject,
  t,
  setExitSaveError,
  setShowExitConfirm,
}: UseSaveGuardsArgs): SaveGuards {
  const saveBeforeSwitchProject = useCallback(
    () => persistCurrentProject(t('saveBeforeSwitchFailed')),
    [persistCurrentProject, t],
  );
  const saveBeforeDeleteProject = useCallback(
    () => persistCurrentProject(t('saveBeforeDeleteFailed')),
    [persistCurrentProject, t],
  );
  const saveBeforeCreateProject = useCallback(
    () => persistCurrentProject(t('saveBeforeCreateFailed')),
    [persistCurrentProject, t],
  );

  // closing never toasts: the failure's own text is shown inside the exit confirmation; the
  // recovery copy that waits for a quiet moment is written before the window can go
  const saveBeforeConfirmedClose = useCallback(async () => {
    const saved = await persistCurrentProject(t('saveBeforeCloseFailed'), {
      suppressToast: true,
      onError: (message) => setExitSaveError(message),
    });
    dispatchWindowEvent(WINDOW_EVENTS.writeRecoveryCopyNow);
    return saved;
  }, [persistCurrentProject, t, setExitSaveError]);

  const requestAppClose = useCallback(
    async ({ reason }: { reason: string }) => {
      console.info('Requesting app close:', reason);
      await saveBeforeConfirmedClose();
      setShowExitConfirm(true);
    },
    [saveBeforeConfirmedClose, setShowExitConfirm],
  );

  return {
    saveBeforeSwitchProject,
    saveBeforeDeleteProject,
    saveBeforeCreateProject,
    requestAppClose,
    saveBeforeConfirmedClose,
  };
}
