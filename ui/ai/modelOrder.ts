// The user's order of the models inside each category; one order per device.
import { MODEL_CATEGORIES, type ModelCategory, type ModelDefinition } from './catalog';
import { localStore, readStored, writeStored } from './storage';

/** Local storage key, outside the per-account namespace. */
export const MODEL_ORDER_STORAGE_KEY = 'zelk-model-order-v1';

export type StoredModelOrder = Partial<Record<string, unknown>>;

export function loadModelOrder(): StoredModelOrder {
  const text = readStored(localStore(), MODEL_ORDER_STORAGE_KEY);
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as StoredModelOrder) : {};
  } catch {
    return {};
  }
}

export function saveModelOrder(models: readonly ModelDefinition[]): void {
  const order: Record<ModelCategory, string[]> = { llm: [], image: [], video: [], music: [] };
  for (const model of models) order[model.category]?.push(model.id);
  writeStored(localStore(), MODEL_ORDER_STORAGE_KEY, JSON.stringify(order));
}

function storedPositions(order: StoredModelOrder, category: ModelCategory): Map<string, number> {
  const positions = new Map<string, number>();
  const list = order[category];
  if (!Array.isArray(list)) return positions;
  list.forEach((id, index) => {
    if (typeof id === 'string' && !positions.has(id)) positions.set(id, index);
  });
  return positions;
}

/**
 * Each category's slots stay where they are (so the category blocks are kept); inside a category the
 * models with a stored position come first in that order, the rest follow in their incoming order.
 */
export function sortModelsByStoredOrder(models: readonly ModelDefinition[]): ModelDefinition[] {
  const order = loadModelOrder();
  const sorted = [...models];
  for (const category of MODEL_CATEGORIES) {
    const slots: number[] = [];
    models.forEach((m, index) => m.category === category && slots.push(index));
    const positions = storedPositions(order, category);
    const members = slots.map((index, incoming) => ({ model: models[index], incoming }));
    members.sort((a, b) => {
      const pa = positions.get(a.model.id) ?? Infinity;
      const pb = positions.get(b.model.id) ?? Infinity;
      return pa === pb ? a.incoming - b.incoming : pa - pb;
    });
    slots.forEach((slot, k) => (sorted[slot] = members[k].model));
  }
  return sorted;
}

/**
 * Swaps a model with its neighbour `step` places away among the models of its category (only those in
 * `restrictTo` when given) and saves the order; without a neighbour the same list comes back, unsaved.
 */
export function moveModelInOrder(
  models: readonly ModelDefinition[],
  id: string,
  step: number,
  restrictTo?: ReadonlySet<string>,
): readonly ModelDefinition[] {
  const index = models.findIndex((m) => m.id === id);
  if (index < 0) return models;
  const category = models[index].category;
  const positions: number[] = [];
  models.forEach((m, i) => {
    if (m.category === category && (!restrictTo || restrictTo.has(m.id))) positions.push(i);
  });
  const at = positions.indexOf(index);
  const neighbour = at < 0 ? undefined : positions[at + step];
  if (neighbour === undefined) return models;
  const next = [...models];
  [next[index], next[neighbour]] = [next[neighbour], next[index]];
  saveModelOrder(next);
  return next;
}
