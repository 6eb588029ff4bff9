// Which models the settings list shows for a category, and which neighbours a model may swap with.
import type { ModelCategory, ModelDefinition } from '../catalog';
import { isModelVisible, type ModelPreferences } from '../modelPreferences';

export interface ShownModel {
  model: ModelDefinition;
  visible: boolean;
}

/** Visible models first, then the hidden ones, each group in model-list order. */
export function shownModels(
  models: readonly ModelDefinition[],
  category: ModelCategory,
  preferences: ModelPreferences,
): ShownModel[] {
  const visibleIds = preferences.visibleModelIds[category] ?? [];
  const rows = models
    .filter((model) => model.category === category)
    .map((model) => ({ model, visible: isModelVisible(model, visibleIds) }));
  return [...rows.filter((row) => row.visible), ...rows.filter((row) => !row.visible)];
}

/** Up or down is possible only towards a neighbour of the same visibility. */
export function canMove(rows: readonly ShownModel[], index: number, step: -1 | 1): boolean {
  const neighbour = rows[index + step];
  return !!neighbour && neighbour.visible === rows[index].visible;
}

/** The models a move is restricted to: the shown ones with the same visibility as the moved one. */
export function sameVisibilityIds(rows: readonly ShownModel[], visible: boolean): Set<string> {
  return new Set(rows.filter((row) => row.visible === visible).map((row) => row.model.id));
}
