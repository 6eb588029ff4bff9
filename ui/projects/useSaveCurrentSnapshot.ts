// The workspace root's `persistCurrentProject`: saves the current canvas, answers true or false.
import { useCallback } from 'react';
import type { SaveCurrentSnapshot, UseSaveCurrentSnapshotArgs } from './projectStoreTypes';
import { saveCurrentSnapshot } from './saveCurrentSnapshot';

export function useSaveCurrentSnapshot(args: UseSaveCurrentSnapshotArgs): SaveCurrentSnapshot {
  const {
    currentProjectId,
    nodesRef,
    edgesRef,
    modelPreferencesRef,
    historyItemsRef,
    viewportRef,
    saveProjectSnapshot,
    setExitSaveError,
    showToast,
  } = args;
  // the holders are read at the moment of each save, not when the function is made
  return useCallback(
    (failureMessage, options) =>
      saveCurrentSnapshot(
        {
          currentProjectId,
          nodesRef,
          edgesRef,
          modelPreferencesRef,
          historyItemsRef,
          viewportRef,
          saveProjectSnapshot,
          setExitSaveError,
          showToast,
        },
        failureMessage,
        options,
      ),
    [
      currentProjectId,
      nodesRef,
      edgesRef,
      modelPreferencesRef,
      historyItemsRef,
      viewportRef,
      saveProjectSnapshot,
      setExitSaveError,
      showToast,
    ],
  );
}
