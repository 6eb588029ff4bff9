// The reference panel's layers: uploads into chosen positions with placeholders, removal, moves,
// the one previewed layer and the prompt references. Plain list transforms.
import { createEmptyReferenceLayerId, createReferenceLayerId } from './storyboardDocument';
import type { PickedPicture } from './slots';
import type { StoryboardReferenceLayer } from '../canvas/records/storyboard';

export const MIN_REFERENCE_CARDS = 5;
export const REFERENCE_OPACITY = 0.35;
const UNNAMED_REFERENCE = '角色参考';

export const roleSlotName = (position: number) => `角色${position + 1}`;
export const referenceCardCount = (layers: readonly unknown[]) => Math.max(MIN_REFERENCE_CARDS, layers.length);

function placeholder(position: number): StoryboardReferenceLayer {
  return {
    id: createEmptyReferenceLayerId(position),
    name: roleSlotName(position),
    dataUrl: '',
    opacity: REFERENCE_OPACITY,
    visible: false,
  };
}

/** A picture taking over a layer's place keeps that layer's id and opacity. */
const takeOver = (picture: StoryboardReferenceLayer, old: StoryboardReferenceLayer): StoryboardReferenceLayer => ({
  ...picture,
  id: old.id,
  opacity: old.opacity,
  visible: true,
});

/**
 * Pictures into the panel at position p: placeholders fill the list up to p; one picture replaces
 * the layer at p, several take the free positions from p on or are appended.
 */
export function uploadReferences(
  layers: readonly StoryboardReferenceLayer[],
  pictures: readonly PickedPicture[],
  target: number,
): StoryboardReferenceLayer[] {
  if (pictures.length === 0) return [...layers];
  const position = Math.max(0, Math.floor(target));
  const next = [...layers];
  while (next.length < position) next.push(placeholder(next.length));
  const fresh = pictures.map((picture): StoryboardReferenceLayer => ({
    id: createReferenceLayerId(),
    name: picture.name || UNNAMED_REFERENCE,
    dataUrl: picture.dataUrl,
    opacity: REFERENCE_OPACITY,
    visible: true,
  }));
  if (fresh.length === 1) {
    next[position] = next[position] ? takeOver(fresh[0], next[position]) : fresh[0];
    return next;
  }
  for (const layer of fresh) {
    const free = next.findIndex((entry, index) => index >= position && !entry.dataUrl);
    if (free >= 0) next[free] = takeOver(layer, next[free]);
    else next.push(layer);
  }
  return next;
}

/** Removes the layer at the position and any layer with that id, and the id from the prompt references. */
export function removeReferenceLayer(
  layers: readonly StoryboardReferenceLayer[],
  promptReferenceIds: readonly string[],
  position: number,
  id: string,
): { layers: StoryboardReferenceLayer[]; promptReferenceIds: string[] } {
  return {
    layers: layers.filter((layer, index) => index !== position && layer.id !== id),
    promptReferenceIds: promptReferenceIds.filter((entry) => entry !== id),
  };
}

/** Moves within the cards shown; a target past the last layer appends. */
export function moveReferenceLayer(
  layers: readonly StoryboardReferenceLayer[],
  from: number,
  to: number,
): StoryboardReferenceLayer[] {
  const inList = Number.isInteger(from) && from >= 0 && from < layers.length;
  if (!inList || !Number.isInteger(to) || to < 0 || to >= referenceCardCount(layers)) return [...layers];
  const next = [...layers];
  const [moved] = next.splice(from, 1);
  next.splice(Math.min(to, next.length), 0, moved);
  return next;
}

export const togglePreviewReference = (previewed: string | null, id: string): string | null =>
  previewed === id ? null : id;

export const attachPromptReference = (ids: readonly string[], id: string): string[] =>
  ids.includes(id) ? [...ids] : [...ids, id];

export const dropPromptReference = (ids: readonly string[], id: string): string[] =>
  ids.filter((entry) => entry !== id);

/** The prompt references in order, ids without a layer skipped. */
export function promptReferenceLayers(
  layers: readonly StoryboardReferenceLayer[],
  ids: readonly string[],
): StoryboardReferenceLayer[] {
  return ids.flatMap((id) => layers.filter((layer) => layer.id === id).slice(0, 1));
}
