// Readers of the local-storage recovery copy of the workspace. They never fail: an absent key,
// an empty value or unreadable JSON gives the documented default.
import { readScopedStorage } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import {
  DEFAULT_PROJECT_ID,
  DEFAULT_PROJECT_RECORD,
  normalizeProjectDataMap,
  resolveProjectName,
  type ProjectDataMap,
  type ProjectRecord,
} from './snapshot';

/** The stored open project id, untrimmed; "1" when absent or empty. */
export function readStoredCurrentProjectId(): string {
  const stored = readScopedStorage(SCOPED_KEYS.currentProject);
  return stored ? stored : DEFAULT_PROJECT_ID;
}

/** The stored map, each entry normalised; `fallback` when absent, empty or unreadable. */
export function readStoredProjectData(fallback: ProjectDataMap = {}): ProjectDataMap {
  const stored = readScopedStorage(SCOPED_KEYS.projectData);
  if (!stored) return fallback;
  try {
    const parsed: unknown = JSON.parse(stored);
    // `null` or a list is no map of snapshots: keep the fallback rather than adopting an empty map
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? normalizeProjectDataMap(parsed)
      : fallback;
  } catch {
    return fallback;
  }
}

/**
 * The stored list as parsed (an empty list stays empty; records are not validated); the default
 * list when absent, empty, unreadable or not a list at all. Entries that are not records are left
 * out: there is nothing in them to show, and every list operation reads `id`.
 */
export function readStoredProjectList(): ProjectRecord[] {
  const stored = readScopedStorage(SCOPED_KEYS.projects);
  const fallback = [{ ...DEFAULT_PROJECT_RECORD }];
  if (!stored) return fallback;
  try {
    return toProjectList(JSON.parse(stored)) ?? fallback;
  } catch {
    return fallback;
  }
}

/** A parsed list value as a project list, or null when it is not a list. */
export function toProjectList(value: unknown): ProjectRecord[] | null {
  if (!Array.isArray(value)) return null;
  return (value.every(isRecord) ? value : value.filter(isRecord)) as unknown as ProjectRecord[];
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function readStoredProjectName(projectId: string): string {
  return resolveProjectName(readStoredProjectList(), projectId);
}

/**
 * When each project's recovery copy was last written (ms). At start on the desktop the newer of
 * this copy and the project file wins; a missing time lets the file win.
 */
export type ProjectSaveTimes = Record<string, number>;

/** Keyed by project id without a prototype, so any id reads and writes as its own entry. */
export function readStoredProjectSaveTimes(): ProjectSaveTimes {
  const times = Object.create(null) as ProjectSaveTimes;
  const stored = readScopedStorage(SCOPED_KEYS.projectSavedAt);
  if (!stored) return times;
  try {
    const parsed: unknown = JSON.parse(stored);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return times;
    for (const [id, value] of Object.entries(parsed))
      if (typeof value === 'number' && Number.isFinite(value)) times[id] = value;
  } catch {
    // unreadable: no times, so the project files win
  }
  return times;
}
