// Copies the signed-in account's contact into the profile; the workspace root runs it once at mount.
import { useEffect, type Dispatch, type SetStateAction } from 'react';
import { fetchCurrentAccount, hasCloudToken } from '../foundation/cloud';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import { accountContact, withContact, type AppProfile } from './appProfile';

export const CONTACT_SYNC_WARNING = 'Failed to sync account contact into profile menu';

export async function syncAccountContact(setAppProfile: Dispatch<SetStateAction<AppProfile>>): Promise<void> {
  if (!hasCloudToken()) return;
  try {
    const answer = await fetchCurrentAccount();
    const contact = accountContact(answer?.user);
    if (contact) setAppProfile((profile) => withContact(profile, contact));
  } catch (error) {
    logWarn(LOG_CATEGORIES.runtime, CONTACT_SYNC_WARNING, error);
  }
}

export function useAccountContactSync(setAppProfile: Dispatch<SetStateAction<AppProfile>>): void {
  useEffect(() => {
    // once per mount: a state setter never changes
    void syncAccountContact(setAppProfile);
  }, [setAppProfile]);
}
