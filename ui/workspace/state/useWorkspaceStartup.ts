// What the root does once when it mounts: the save folder's grant, the development session, the
// titles, the account-change save and the account bar's page variables.
import { useEffect, useState } from 'react';
import { registerCurrentProjectSaver } from '../../account/currentProjectSave';
import { createDevSession } from '../../foundation/cloud/account';
import { getCloudToken } from '../../foundation/cloudToken';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import { authorizeSavePath } from '../../projects/storageLocation';
import { invoke, isDesktopShell, serviceCommand } from '../../shell';
import { accountBarVariables, type AccountBarCover } from './accountBarVariables';
import { getDisplayTitle } from './displayTitle';

export const STARTUP_LOG = {
  devSessionFailed: 'Failed to create local development session',
} as const;

/** Settles when the session step is over (a development session only in builds that allow it). */
function startSessionStep(): Promise<unknown> {
  if (getCloudToken()) return Promise.resolve();
  return createDevSession().catch((error: unknown) =>
    logWarn(LOG_CATEGORIES.runtime, STARTUP_LOG.devSessionFailed, error),
  );
}

/** The start-up session step, run once per mount; later start-up reads wait for it. */
export function useStartupSession(): Promise<unknown> {
  const [sessionReady] = useState(startSessionStep);
  return sessionReady;
}

export interface UseWorkspaceStartupArgs {
  /** The account-change save: sign-out and account switches wait for it. */
  saveBeforeAccountChange(): Promise<unknown>;
  accountBarCover: AccountBarCover;
}

export function useWorkspaceStartup({ saveBeforeAccountChange, accountBarCover }: UseWorkspaceStartupArgs) {
  useEffect(() => {
    if (!isDesktopShell()) return;
    authorizeSavePath().catch((error: unknown) => console.error('Failed to restore save path authorization:', error));
  }, []);

  useEffect(() => {
    const title = getDisplayTitle();
    document.title = title;
    // the capability does not grant this: the refusal is expected and the host's title stays
    if (isDesktopShell()) invoke(serviceCommand('window', 'set_title'), { value: title }).catch(() => undefined);
  }, []);

  useEffect(() => registerCurrentProjectSaver(saveBeforeAccountChange), [saveBeforeAccountChange]);

  const { isReviewDeskOpen, isAssistantOpen, isImmersive, rightSidebarWidth } = accountBarCover;
  useEffect(() => {
    const style = document.documentElement.style;
    const variables = accountBarVariables({ isReviewDeskOpen, isAssistantOpen, isImmersive, rightSidebarWidth });
    for (const [name, value] of Object.entries(variables)) style.setProperty(name, value);
  }, [isReviewDeskOpen, isAssistantOpen, isImmersive, rightSidebarWidth]);
  useEffect(
    () => () => {
      const style = document.documentElement.style;
      for (const name of Object.keys(accountBarVariables({ ...accountBarCover, isReviewDeskOpen: false }))) {
        style.removeProperty(name);
      }
    },
    // removed once, when the root goes away
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
}
