// The models the cloud service offers (the model directory) and, from it, the list of models the
// storyboard editor and the assistant may offer. Until a directory is loaded that list is empty.
import type { ModelDefinition } from '../../ai/catalog';
import { isModelVisible, type ModelPreferences } from '../../ai/modelPreferences';

/**
 * Where the root gets the directory from: the listing of the cloud's models (an empty endpoint and
 * key). Answers model records or ids; the root takes their ids.
 */
export type ModelDirectoryLoader = () => Promise<readonly unknown[]>;

export const MODEL_DIRECTORY_UNAVAILABLE = 'Cloud model directory is unavailable; canvas models are hidden';

/** Trimmed, non-empty ids of the listing (records by their `id`, or plain id texts). */
export function toModelDirectory(listing: readonly unknown[]): ReadonlySet<string> {
  const ids = new Set<string>();
  for (const entry of Array.isArray(listing) ? listing : []) {
    const raw =
      typeof entry === 'string'
        ? entry
        : typeof entry === 'object' && entry !== null
          ? (entry as { id?: unknown }).id
          : null;
    if (typeof raw !== 'string') continue;
    const id = raw.trim();
    if (id) ids.add(id);
  }
  return ids;
}

/** Shown by the project's preferences and offered by the cloud (by id or by request model id). */
export function visibleModelList(
  models: readonly ModelDefinition[],
  preferences: ModelPreferences,
  directory: ReadonlySet<string>,
): ModelDefinition[] {
  if (directory.size === 0) return [];
  return models.filter(
    (model) =>
      isModelVisible(model, preferences.visibleModelIds[model.category] ?? []) &&
      (directory.has(model.id) || (!!model.modelId && directory.has(model.modelId))),
  );
}
