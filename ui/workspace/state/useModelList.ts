// The model list (catalogue, stored order and relay settings, this session's relay keys), written
// back with the relay settings on every change, and the cloud's model directory.
import { useEffect, useState } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { loadStartupModelList } from '../../ai/modelList';
import { saveRelaySettings } from '../../ai/relays';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import { MODEL_DIRECTORY_UNAVAILABLE, toModelDirectory, type ModelDirectoryLoader } from './modelDirectory';
import { useLatest } from '../../foundation/stateRefs';

const EMPTY_DIRECTORY: ReadonlySet<string> = new Set();

export interface UseModelListArgs {
  /** Settles once the start-up session step is over; the directory is read after it. */
  sessionReady: Promise<unknown>;
  loadModelDirectory?: ModelDirectoryLoader;
}

export function useModelList({ sessionReady, loadModelDirectory }: UseModelListArgs) {
  const [models, setModels] = useState<ModelDefinition[]>(() => [...loadStartupModelList()]);
  const modelsRef = useLatest(models);
  const [modelDirectory, setModelDirectory] = useState<ReadonlySet<string>>(EMPTY_DIRECTORY);

  useEffect(() => saveRelaySettings(models), [models]);

  useEffect(() => {
    if (!loadModelDirectory) return;
    let live = true;
    sessionReady
      .then(() => loadModelDirectory())
      .then(
        (listing) => live && setModelDirectory(toModelDirectory(listing)),
        (error: unknown) => {
          logWarn(LOG_CATEGORIES.runtime, MODEL_DIRECTORY_UNAVAILABLE, error);
          if (live) setModelDirectory(EMPTY_DIRECTORY);
        },
      );
    return () => {
      live = false;
    };
  }, [loadModelDirectory, sessionReady]);

  return { models, setModels, modelsRef, modelDirectory };
}
