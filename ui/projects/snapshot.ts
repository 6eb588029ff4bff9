// The project snapshot, the project list record and the one normaliser every snapshot passes
// through before it is stored, written, packed or shown. Pure: no storage, never throws.
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../canvas/model';

export type HistoryItemType = 'text' | 'image' | 'video' | 'audio';

/** One result in a project's history, newest first in the list. */
export interface HistoryItem {
  /** unique within the project's history */
  id: string;
  type: HistoryItemType;
  /** the text itself for text items, else a media reference */
  content: string;
  nodeName: string;
  promptText?: string;
  modelId?: string;
  requestModelId?: string;
  actualModelId?: string;
  modelName?: string;
  /** milliseconds since the epoch */
  timestamp: number;
}

/**
 * Model visibility as a snapshot stores it. It may lack categories (an empty snapshot has no
 * `llm` list) and keeps every member it was given; the canvas merges it with the catalogue.
 */
export interface StoredModelPreferences {
  customized?: unknown;
  revision: string;
  visibleModelIds?: Record<string, unknown>;
  [member: string]: unknown;
}

/** As JSON: exactly these members in this order (`modelPreferences` left out when absent). */
export interface ProjectSnapshot {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  modelPreferences?: StoredModelPreferences;
  historyItems: HistoryItem[];
  viewport: CanvasViewport;
}

/** One entry of the project list; the id is also the project's folder name. */
export interface ProjectRecord {
  id: string;
  name: string;
}

/** The content of `_zelk_studio_meta.json`. */
export interface WorkspaceMeta {
  projects: ProjectRecord[];
  currentProjectId: string;
  version: string;
}

/** Map of project id to snapshot (the store's `projectData`, local storage's `project_data`). */
export type ProjectDataMap = Record<string, ProjectSnapshot>;

export const PROJECTS_KEY = 'projects';
export const PROJECT_DATA_KEY = 'project_data';
export const CURRENT_PROJECT_KEY = 'current_project';
export const DEFAULT_PROJECT_ID = '1';
export const DEFAULT_PROJECT_NAME = 'untitled';
export const DEFAULT_PROJECT_RECORD: Readonly<ProjectRecord> = Object.freeze({
  id: DEFAULT_PROJECT_ID,
  name: DEFAULT_PROJECT_NAME,
});
export const WORKSPACE_META_VERSION = '2.8.1';
export const HISTORY_ITEM_LIMIT = 100;
/** The stored zoom range; the canvas's interactive range is narrower. */
export const STORED_ZOOM_MIN = 0.02;
export const STORED_ZOOM_MAX = 5;
export const PROJECT_MODEL_SELECTION_REVISION = 'project-model-selection-v6';
/** Retired video id and the ids that take its place in a stored list. */
export const RETIRED_SEEDANCE_VIDEO_MODEL_ID = 'seedance-2.0-vip';
export const SEEDANCE_VIDEO_MODEL_IDS = [
  'seedance-2.0',
  'seedance-2.0-wide',
  'seedance-2.0-fast',
  'seedance-2.0-fast-wide',
  'seedance-2.0-mini',
  'seedance-2.0-mini-wide',
] as const;
/** Old entries dropped along with the retired id when it is replaced. */
const SEEDANCE_REPLACEMENT_DROPS = new Set([RETIRED_SEEDANCE_VIDEO_MODEL_ID, 'seedance-2.0-fast', 'seedance-2.0-mini']);
/** Prefixes of models no longer offered by default; uncustomised lists lose them. */
const RETIRED_MUSIC_PREFIX = 'minimax-speech-2.6';
const RETIRED_VIDEO_PREFIX = 'happyhorse-';

const deepFreeze = <T>(value: T): T => {
  if (typeof value === 'object' && value !== null) {
    for (const member of Object.values(value)) deepFreeze(member);
    Object.freeze(value);
  }
  return value;
};

/** What a new empty snapshot stores; never changed in place. */
export const DEFAULT_PROJECT_MODEL_PREFERENCES: Readonly<StoredModelPreferences> = deepFreeze({
  customized: false,
  revision: PROJECT_MODEL_SELECTION_REVISION,
  visibleModelIds: {
    image: [
      'gpt-image-2',
      'nano-banana',
      'nano-banana-pro',
      'nano-banana-2',
      'gemini-3.1-flash-lite-image',
      'seedream-v5-pro',
      'mj-v7',
      'mj-v8.1',
      'mj-niji7',
    ],
    video: [...SEEDANCE_VIDEO_MODEL_IDS, 'gemini-omni-flash'],
    music: ['doubao-seed-audio-1.0', 'suno-5.5'],
  },
});

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const cloneJson = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

export function createEmptyProjectSnapshot(): ProjectSnapshot {
  return {
    nodes: [],
    edges: [],
    modelPreferences: cloneJson(DEFAULT_PROJECT_MODEL_PREFERENCES) as StoredModelPreferences,
    historyItems: [],
    viewport: { zoom: 1, centerX: 0, centerY: 0 },
  };
}

const DECIMAL_TEXT = /^\s*[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?\s*$/i;

/** Number conversion of stored viewport members: numeric text counts, blank/null/false are 0, true is 1. */
function viewportNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string') {
    if (value.trim() === '') return 0;
    return DECIMAL_TEXT.test(value) ? Number(value) : Number.NaN;
  }
  if (value === null || value === false) return 0;
  if (value === true) return 1;
  return Number.NaN;
}

export function normalizeViewport(value?: unknown): CanvasViewport {
  const source = isRecord(value) ? value : {};
  const zoom = viewportNumber(source.zoom);
  const centerX = viewportNumber(source.centerX);
  const centerY = viewportNumber(source.centerY);
  return {
    zoom: Number.isFinite(zoom) ? Math.min(STORED_ZOOM_MAX, Math.max(STORED_ZOOM_MIN, zoom)) : 1,
    centerX: Number.isFinite(centerX) ? centerX : 0,
    centerY: Number.isFinite(centerY) ? centerY : 0,
  };
}

const withoutPrefix = (list: unknown, prefix: string): unknown[] =>
  Array.isArray(list) ? list.filter((id) => !(typeof id === 'string' && id.startsWith(prefix))) : [];

/** Brings stored preferences to the current revision; absent (or not a record) stays absent. */
export function migrateModelPreferences(value?: unknown): StoredModelPreferences | undefined {
  if (!isRecord(value)) return undefined;
  let result: StoredModelPreferences;
  if (value.customized) {
    result = { ...value, revision: PROJECT_MODEL_SELECTION_REVISION };
  } else {
    const stored = isRecord(value.visibleModelIds) ? value.visibleModelIds : {};
    result = {
      ...value,
      revision: PROJECT_MODEL_SELECTION_REVISION,
      visibleModelIds: {
        ...stored,
        music: withoutPrefix(stored.music, RETIRED_MUSIC_PREFIX),
        video: withoutPrefix(stored.video, RETIRED_VIDEO_PREFIX),
      },
    };
  }
  const visible = result.visibleModelIds;
  if (isRecord(visible) && Array.isArray(visible.video) && visible.video.includes(RETIRED_SEEDANCE_VIDEO_MODEL_ID)) {
    // The same id may then appear twice; visible lists are only tested for membership.
    result.visibleModelIds = {
      ...visible,
      video: [
        ...SEEDANCE_VIDEO_MODEL_IDS,
        ...visible.video.filter((id) => !SEEDANCE_REPLACEMENT_DROPS.has(id as string)),
      ],
    };
  }
  return result;
}

/** The snapshots `normalizeProjectSnapshot` made. */
const normalizedSnapshots = new WeakSet<object>();

/**
 * The one place of a snapshot's consistency rules. Any input is accepted; entries that cannot
 * stand (a null node, an edge to an unknown node) are dropped and the rest is kept.
 */
export function normalizeProjectSnapshot(value: unknown): ProjectSnapshot {
  // a snapshot made here is already normal and never changed afterwards: the same object keeps the
  // texts kept for it, where a fresh copy would be serialised again record by record
  if (typeof value === 'object' && value !== null && normalizedSnapshots.has(value)) return value as ProjectSnapshot;
  const source = isRecord(value) ? value : {};
  const rawNodes: unknown[] = Array.isArray(source.nodes) ? source.nodes : [];
  // Nodes are kept as they are; only entries that are not records (nothing to keep) are dropped.
  const nodes = (rawNodes.every(isRecord) ? rawNodes : rawNodes.filter(isRecord)) as unknown as CanvasNode[];
  const knownIds = new Set<unknown>();
  for (const node of nodes) {
    const id: unknown = node.id;
    if (id !== undefined && id !== null && id !== '') knownIds.add(id);
  }

  const edges: CanvasEdge[] = [];
  // the pair itself, ids as they are: no text form can make two different pairs meet
  const targetsBySource = new Map<unknown, Set<unknown>>();
  const rawEdges: unknown[] = Array.isArray(source.edges) ? source.edges : [];
  for (const entry of rawEdges) {
    if (!isRecord(entry)) continue;
    const { source: from, target: to } = entry;
    if (!knownIds.has(from) || !knownIds.has(to) || from === to) continue;
    let targets = targetsBySource.get(from);
    if (!targets) targetsBySource.set(from, (targets = new Set()));
    if (targets.has(to)) continue;
    targets.add(to);
    // an edge that already has the fixed handles is kept as it is, like a node
    const fixed = entry.sourceHandle === 'right' && entry.targetHandle === 'left';
    edges.push((fixed ? entry : { ...entry, sourceHandle: 'right', targetHandle: 'left' }) as unknown as CanvasEdge);
  }

  const snapshot: ProjectSnapshot = { nodes, edges } as ProjectSnapshot;
  const modelPreferences = migrateModelPreferences(source.modelPreferences);
  if (modelPreferences) snapshot.modelPreferences = modelPreferences;
  snapshot.historyItems = Array.isArray(source.historyItems)
    ? (source.historyItems.slice(0, HISTORY_ITEM_LIMIT) as HistoryItem[])
    : [];
  snapshot.viewport = normalizeViewport(source.viewport);
  normalizedSnapshots.add(snapshot);
  return snapshot;
}

/**
 * Every entry normalised, ids and their order kept; an entry that is not a record is left out. The
 * map has no prototype, so an id such as "__proto__" or "toString" is an entry like any other.
 */
export function normalizeProjectDataMap(value?: unknown): ProjectDataMap {
  const map = Object.create(null) as ProjectDataMap;
  if (!isRecord(value)) return map;
  for (const [id, entry] of Object.entries(value)) {
    if (isRecord(entry)) map[id] = normalizeProjectSnapshot(entry);
  }
  return map;
}

/** The map's own snapshot of a project; never a member every object inherits. */
export function projectSnapshotOf(map: ProjectDataMap, projectId: string): ProjectSnapshot | undefined {
  return Object.hasOwn(map, projectId) ? map[projectId] : undefined;
}

/** The record's name, else the first record's name, else "untitled". */
export function resolveProjectName(projects: unknown, projectId: string): string {
  const list = Array.isArray(projects) ? projects : [];
  const match = list.find((record) => isRecord(record) && record.id === projectId) as
    Record<string, unknown> | undefined;
  if (match && typeof match.name === 'string' && match.name !== '') return match.name;
  const first = list[0] as unknown;
  if (isRecord(first) && typeof first.name === 'string' && first.name !== '') return first.name;
  return DEFAULT_PROJECT_NAME;
}

export function buildWorkspaceMeta(projects: ProjectRecord[], currentProjectId: string): WorkspaceMeta {
  return { projects, currentProjectId, version: WORKSPACE_META_VERSION };
}

export const UNKNOWN_PERSISTENCE_ERROR = 'Unknown persistence error';

/** The text shown and logged for a failed save; native commands fail with their own text. */
export function describePersistenceError(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof error === 'string') return error;
  try {
    const text = JSON.stringify(error);
    return text === undefined || text === '' || text === '{}' ? UNKNOWN_PERSISTENCE_ERROR : text;
  } catch {
    return String(error);
  }
}

/** Counts for log details. */
export function snapshotCounts(snapshot: ProjectSnapshot | undefined | null): { nodeCount: number; edgeCount: number } {
  return { nodeCount: snapshot?.nodes.length ?? 0, edgeCount: snapshot?.edges.length ?? 0 };
}
