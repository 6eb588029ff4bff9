// Which models a project's nodes offer, per category (kept in the project snapshot).
import { defaultModelCatalog, MODEL_CATEGORIES, type ModelCategory, type ModelDefinition } from './catalog';
import { isSameVideoProductModel } from './capabilities/video';

export const MODEL_PREFERENCES_REVISION = 'project-model-selection-v6';

export interface ModelPreferences {
  customized: boolean;
  revision: string;
  visibleModelIds: Record<ModelCategory, string[]>;
}

export type Notify = (message: string) => void;

export const MODEL_PREFERENCE_MESSAGES = {
  lastVisibleModel: '每种节点至少需要保留一个可用模型',
  categoryHidden: '已关闭当前分类模型显示，并保留第一个模型作为节点默认模型',
} as const;

// Shown by default whatever the list holds (`nano-banana` stays hidden).
const DEFAULT_IMAGE_IDS = [
  'gpt-image-2',
  'grok-image-1.5',
  'nano-banana-pro',
  'nano-banana-2',
  'gemini-3.1-flash-lite-image',
  'mj-v7',
  'mj-v8.1',
  'mj-niji7',
  'seedream-v5-pro',
];
// Shown by default where the list has them (the HappyHorse models stay hidden).
const DEFAULT_VIDEO_IDS = [
  'seedance-2.0',
  'seedance-2.0-wide',
  'seedance-2.0-fast',
  'seedance-2.0-fast-wide',
  'seedance-2.0-mini',
  'seedance-2.0-mini-wide',
  'gemini-omni-flash',
  'grok-1.5-video',
  'hailuo-h3',
];
// The speech models stay hidden by default.
const DEFAULT_MUSIC_IDS = ['doubao-seed-audio-1.0', 'suno-5.5'];

export function createDefaultModelPreferences(
  models: readonly ModelDefinition[] = defaultModelCatalog,
): ModelPreferences {
  const ids = new Set(models.map((m) => m.id));
  return {
    customized: false,
    revision: MODEL_PREFERENCES_REVISION,
    visibleModelIds: {
      llm: models.filter((m) => m.category === 'llm').map((m) => m.id),
      image: [...DEFAULT_IMAGE_IDS],
      video: DEFAULT_VIDEO_IDS.filter((id) => ids.has(id)),
      music: DEFAULT_MUSIC_IDS.filter((id) => ids.has(id)),
    },
  };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The preferences a loaded project uses: its own record when it is current and customised, else the defaults. */
export function mergeStoredModelPreferences(stored: unknown, models: readonly ModelDefinition[]): ModelPreferences {
  const defaults = createDefaultModelPreferences(models);
  if (!isObject(stored) || stored.revision !== MODEL_PREFERENCES_REVISION || stored.customized !== true) {
    return defaults;
  }
  const storedIds = isObject(stored.visibleModelIds) ? stored.visibleModelIds : {};
  const visibleModelIds = { ...defaults.visibleModelIds };
  for (const category of MODEL_CATEGORIES) {
    const list = storedIds[category];
    // A category that is missing or not a list keeps its defaults.
    if (Array.isArray(list)) visibleModelIds[category] = list.filter((id): id is string => typeof id === 'string');
  }
  return { customized: true, revision: MODEL_PREFERENCES_REVISION, visibleModelIds };
}

export function isModelVisible(model: ModelDefinition, visibleIds: readonly string[]): boolean {
  if (visibleIds.includes(model.id)) return true;
  return model.category === 'video' && visibleIds.some((id) => isSameVideoProductModel(model.id, id));
}

function withCategory(preferences: ModelPreferences, category: ModelCategory, ids: string[]): ModelPreferences {
  return {
    customized: true,
    revision: MODEL_PREFERENCES_REVISION,
    visibleModelIds: { ...preferences.visibleModelIds, [category]: ids },
  };
}

/** Shows or hides one model; hiding the last visible model of its category is refused (same record back). */
export function toggleModelVisibility(
  preferences: ModelPreferences,
  models: readonly ModelDefinition[],
  model: ModelDefinition,
  notify: Notify,
): ModelPreferences {
  const current = preferences.visibleModelIds[model.category] ?? [];
  const next = isModelVisible(model, current)
    ? current.filter((id) => id !== model.id && !(model.category === 'video' && isSameVideoProductModel(model.id, id)))
    : [...current, model.id];
  const anyVisible = models.some((m) => m.category === model.category && isModelVisible(m, next));
  if (!anyVisible) {
    notify(MODEL_PREFERENCE_MESSAGES.lastVisibleModel);
    return preferences;
  }
  return withCategory(preferences, model.category, next);
}

/**
 * Shows or hides a whole category. `shownModels` is the category in display order (visible first);
 * hiding keeps the first of them so nodes still have a default model.
 */
export function setCategoryVisibility(
  preferences: ModelPreferences,
  category: ModelCategory,
  shownModels: readonly ModelDefinition[],
  visible: boolean,
  notify: Notify,
): ModelPreferences {
  if (shownModels.length === 0) return preferences;
  if (visible)
    return withCategory(
      preferences,
      category,
      shownModels.map((m) => m.id),
    );
  notify(MODEL_PREFERENCE_MESSAGES.categoryHidden);
  return withCategory(preferences, category, [shownModels[0].id]);
}
