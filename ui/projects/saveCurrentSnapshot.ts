// Saves the canvas's current state under a failure message; the plain half of useSaveCurrentSnapshot.
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logError } from '../foundation/runtimeLog';
import type { SaveCurrentSnapshotOptions, UseSaveCurrentSnapshotArgs } from './projectStoreTypes';
import { normalizeProjectSnapshot } from './snapshot';

export async function saveCurrentSnapshot(
  args: UseSaveCurrentSnapshotArgs,
  failureMessage: string,
  options: SaveCurrentSnapshotOptions = {},
): Promise<boolean> {
  try {
    const snapshot = normalizeProjectSnapshot({
      nodes: args.nodesRef.current,
      edges: args.edgesRef.current,
      modelPreferences: args.modelPreferencesRef.current ?? undefined,
      historyItems: args.historyItemsRef.current,
      viewport: args.viewportRef.current ?? undefined,
    });
    await args.saveProjectSnapshot(args.currentProjectId, snapshot);
    args.setExitSaveError(null);
    return true;
  } catch (error) {
    const text = error instanceof Error ? error.message : failureMessage;
    logError(LOG_CATEGORIES.projectSave, failureMessage, error);
    options.onError?.(text);
    if (!options.suppressToast) args.showToast(failureMessage);
    return false;
  }
}
