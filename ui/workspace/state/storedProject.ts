// What the canvas takes from the store's copy of a project: the normalised snapshot, automatic node
// names, and the model preferences merged with the catalogue. A generation left waiting stays as
// stored: the node's card resumes it or settles it, so the in-sync copy equals the stored one.
import type { ModelDefinition } from '../../ai/catalog';
import { mergeStoredModelPreferences, type ModelPreferences } from '../../ai/modelPreferences';
import {
  createEmptyProjectSnapshot,
  normalizeProjectSnapshot,
  type HistoryItem,
  type ProjectSnapshot,
} from '../../projects/snapshot';
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../../canvas/model';
import { normalizeNodeNames } from '../../canvas/names';
import { graphText } from './graphRules';
import { readDoodleLayers, readNoteData } from '../../canvas/records/drawing';

export interface PreparedGraph {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  /** JSON text of {nodes, edges}, compared with the canvas to know when it is in sync. */
  text: string;
}

export interface PreparedProject extends PreparedGraph {
  historyItems: HistoryItem[];
  viewport: CanvasViewport;
}

/** A node's stored note and layers through their readers: what cannot be used is dropped. */
export function readNodeDrawings(node: CanvasNode): CanvasNode {
  if (node.noteData === undefined && node.doodleLayers === undefined) return node;
  const { noteData, doodleLayers, ...rest } = node;
  const next: CanvasNode = { ...rest };
  const note = readNoteData(noteData);
  if (note) next.noteData = note;
  const layers = readDoodleLayers(doodleLayers);
  if (layers.length > 0) next.doodleLayers = layers;
  return next;
}

// A stored snapshot never changes after it enters the store, so its prepared form is kept by identity.
const preparedBySnapshot = new WeakMap<object, PreparedProject>();

/** The project as the canvas shows it; `null` (no stored copy) is an empty project. Never throws. */
export function prepareStoredProject(snapshot: ProjectSnapshot | null | undefined): PreparedProject {
  const cached = snapshot ? preparedBySnapshot.get(snapshot) : undefined;
  if (cached) return cached;
  const normalized = normalizeProjectSnapshot(snapshot ?? createEmptyProjectSnapshot());
  const nodes = normalizeNodeNames(normalized.nodes.map(readNodeDrawings));
  const prepared: PreparedProject = {
    nodes,
    edges: normalized.edges,
    text: graphText(nodes, normalized.edges),
    historyItems: normalized.historyItems,
    viewport: normalized.viewport,
  };
  if (snapshot) preparedBySnapshot.set(snapshot, prepared);
  return prepared;
}

/** The project's model preferences against the current model list. */
export function adoptModelPreferences(
  snapshot: ProjectSnapshot | null | undefined,
  models: readonly ModelDefinition[],
): ModelPreferences {
  return mergeStoredModelPreferences(snapshot?.modelPreferences, models);
}
