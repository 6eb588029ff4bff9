// The project store as the workspace root's state hook: one engine per root, its state re-renders it.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { createProjectStore } from './projectStore';
import type { ProjectStore } from './projectStoreTypes';

export function useProjectStore(): ProjectStore {
  const [engine] = useState(createProjectStore);
  useEffect(() => engine.start(), [engine]);
  const state = useSyncExternalStore(engine.subscribe, engine.getState, engine.getState);
  return useMemo(
    () => ({
      ...state,
      switchProject: engine.switchProject,
      renameProject: engine.renameProject,
      deleteProject: engine.deleteProject,
      createProject: engine.createProject,
      saveProjectSnapshot: engine.saveProjectSnapshot,
      mirrorProjectToLocalStorage: engine.mirrorProjectToLocalStorage,
    }),
    [engine, state],
  );
}
