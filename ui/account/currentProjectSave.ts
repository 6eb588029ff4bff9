// Sign-out and account switches write the current project before the credentials go: the storage
// namespace changes with them. The workspace registers its save while it is mounted.
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';

type ProjectSaver = () => Promise<unknown>;

let saver: ProjectSaver | null = null;

/** Returns the unregister function. */
export function registerCurrentProjectSaver(save: ProjectSaver): () => void {
  saver = save;
  return () => {
    if (saver === save) saver = null;
  };
}

/** Never rejects: a failed save is logged and the account change goes on, as the user asked. */
export async function saveCurrentProjectBeforeAccountChange(): Promise<void> {
  if (!saver) return;
  try {
    await saver();
  } catch (error) {
    logWarn(LOG_CATEGORIES.projectSave, 'Failed to save the current project before the account changed', {
      reason: error instanceof Error ? error.message : String(error),
    });
  }
}
