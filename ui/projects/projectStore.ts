// The project store without React: the project list, the open project, every project's snapshot
// and the save status. Local storage holds the recovery copy; on the desktop every file operation
// goes through one serial save queue, so writes never overlap and the newest one sets the status.
import { clock, DELAYS, now } from '../foundation/clock';
import { WINDOW_EVENTS } from '../foundation/events';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logError, logInfo } from '../foundation/runtimeLog';
import { getStorageNamespace, pageStorage, safeSetItem, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { isDesktopShell } from '../shell';
import {
  createProjectFolders,
  deleteProjectFolder,
  readProjectSnapshotFileWithTime,
  readWorkspaceMeta,
  subscribeSaveModeChanges,
  writeProjectSnapshotFile,
  writeWorkspaceMeta,
} from './projectFiles';
import type {
  CreateProjectResult,
  DeleteProjectResult,
  ProjectInitializer,
  ProjectStoreOperations,
  ProjectStoreState,
  SwitchProjectResult,
} from './projectStoreTypes';
import {
  DEFAULT_PROJECT_ID,
  DEFAULT_PROJECT_NAME,
  buildWorkspaceMeta,
  createEmptyProjectSnapshot,
  describePersistenceError,
  normalizeProjectDataMap,
  normalizeProjectSnapshot,
  projectSnapshotOf,
  resolveProjectName,
  snapshotCounts,
  type ProjectDataMap,
  type ProjectRecord,
  type ProjectSnapshot,
} from './snapshot';
import { compactSnapshotText, sameCompactSnapshotText } from './snapshotText';
import { getSaveFolderFallback, getStorageMode } from './storageLocation';
import {
  readStoredCurrentProjectId,
  readStoredProjectData,
  readStoredProjectList,
  readStoredProjectSaveTimes,
  toProjectList,
} from './storedProjects';

const CATEGORY = LOG_CATEGORIES.projectSave;

export const PROJECT_STORE_LOG = {
  localHydrated: 'Local workspace hydrated',
  accountRehydrated: 'Account workspace rehydrated',
  otherTabSynchronized: 'Workspace synchronized from another tab',
  recoverySnapshotSaved: 'Project recovery snapshot saved',
  recoveryCopyFailed: 'Project recovery copy could not be stored in local storage',
  recoveryCopyNewer: 'Recovery copy is newer than the project file; writing it back',
} as const;

/** Local storage refused a write (a full quota, storage turned off). */
export class LocalStorageWriteError extends Error {
  constructor(key: string) {
    super(`无法写入本地存储：${key}`);
    this.name = 'LocalStorageWriteError';
  }
}

export interface ProjectStoreEngine extends ProjectStoreOperations {
  getState(): ProjectStoreState;
  subscribe(listener: () => void): () => void;
  /** Hydrates once and listens to outside events until the returned function runs. */
  start(): () => void;
  /** Settles when every queued file operation has settled (tests, close). */
  whenIdle(): Promise<void>;
}

const textOf = (value: unknown) => JSON.stringify(value) ?? '';

/** The compact text the recovery copy holds, kept per snapshot and per record. */
const snapshotText = compactSnapshotText;
const sameSnapshotText = sameCompactSnapshotText;

/** The JSON text of a map, assembled from the cached texts of its entries (same bytes as JSON.stringify). */
function projectDataText(map: ProjectDataMap): string {
  // "+" keeps the projects' texts as pieces of a rope, copied once when local storage takes it
  let text = '';
  for (const [id, snapshot] of Object.entries(map)) {
    text += (text === '' ? '{' : ',') + JSON.stringify(id) + ':' + snapshotText(snapshot);
  }
  return text === '' ? '{}' : text + '}';
}

/** The same ids in the same order with snapshots of the same texts: the maps' texts are the same. */
function sameEntries(a: ProjectDataMap, b: ProjectDataMap): boolean {
  if (a === b) return true;
  const ids = Object.keys(a);
  const others = Object.keys(b);
  return (
    ids.length === others.length && ids.every((id, index) => others[index] === id && sameSnapshotText(a[id], b[id]))
  );
}

export function createProjectStore(): ProjectStoreEngine {
  const desktop = isDesktopShell();
  const initialProjectId = readStoredCurrentProjectId();
  const initialProjects = readStoredProjectList();
  let state: ProjectStoreState = {
    currentProjectId: initialProjectId,
    projectData: readStoredProjectData({}),
    projects: initialProjects,
    projectName: resolveProjectName(initialProjects, initialProjectId),
    isHydrated: false,
    saveStatus: 'idle',
    saveError: null,
    saveMode: getStorageMode(),
    saveFolderFallback: getSaveFolderFallback(),
  };
  const listeners = new Set<() => void>();
  let hydratedGate = false;
  let hydrationStarted = false;
  let queueTail: Promise<unknown> = Promise.resolve();
  let saveSequence = 0;
  let mirrorScheduled = false;
  let mirrorsPending = false;
  /** What this store last wrote to `project_data`, to skip parsing it back on every save. */
  let lastStoredData: { text: string; map: ProjectDataMap } | null = null;
  /**
   * The recovery copy waiting for a quiet moment (desktop only): the latest snapshot of each project
   * saved or mirrored since the last write, and whether the store's whole map is to be written.
   */
  let pendingCopy: {
    namespace: string;
    since: number;
    wholeMap: boolean;
    entries: Map<string, { snapshot: ProjectSnapshot; saved: boolean }>;
  } | null = null;
  let copyTimer: unknown = null;

  const setState = (patch: Partial<ProjectStoreState>) => {
    const touchesWorkspace =
      ('projects' in patch && patch.projects !== state.projects) ||
      ('projectData' in patch && patch.projectData !== state.projectData) ||
      ('currentProjectId' in patch && patch.currentProjectId !== state.currentProjectId);
    state = { ...state, ...patch };
    if (touchesWorkspace) scheduleMirrors();
    for (const listener of [...listeners]) listener();
  };

  const modeFields = () => ({ saveMode: getStorageMode(), saveFolderFallback: getSaveFolderFallback() });

  const markSaved = () => setState({ ...modeFields(), saveStatus: 'saved', saveError: null });
  const markFailed = (error: unknown) => {
    const text = describePersistenceError(error);
    setState({ ...modeFields(), saveStatus: 'failed', saveError: text });
    logError(CATEGORY, text, error);
  };

  /** Runs `task` after every earlier one has settled; only the newest task's outcome sets the status. */
  function enqueueSave<T>(task: () => Promise<T>, options: { alwaysMarkFailure?: boolean } = {}): Promise<T> {
    saveSequence += 1;
    const number = saveSequence;
    setState({ saveStatus: 'saving', saveError: null });
    const run = queueTail.then(task);
    queueTail = run.catch(() => undefined);
    return run.then(
      (result) => {
        if (number === saveSequence) markSaved();
        return result;
      },
      (error: unknown) => {
        if (number === saveSequence || options.alwaysMarkFailure) markFailed(error);
        throw error;
      },
    );
  }

  const writeLocal = (key: string, text: string) => {
    if (!safeSetItem(scopedStorageKey(key), text)) throw new LocalStorageWriteError(key);
  };

  /** On the desktop the files are the durable copy: a refused recovery copy is logged, never fatal. */
  const writeRecoveryCopy = (key: string, text: string): boolean => {
    try {
      writeLocal(key, text);
      return true;
    } catch (error) {
      if (!desktop) throw error;
      logError(CATEGORY, PROJECT_STORE_LOG.recoveryCopyFailed, { key, error: describePersistenceError(error) });
      return false;
    }
  };

  const readProjectDataText = (): string | null => {
    try {
      return pageStorage()?.getItem(scopedStorageKey(SCOPED_KEYS.projectData)) ?? null;
    } catch {
      return null;
    }
  };
  const storedTextIsCurrent = (text: string) => readProjectDataText() === text;

  /** The stored map as the base of a save; parsed only when another writer changed it. */
  const storedProjectDataBase = (): ProjectDataMap => {
    const text = readProjectDataText();
    if (text !== null && lastStoredData && text === lastStoredData.text) return lastStoredData.map;
    const map = readStoredProjectData(state.projectData);
    if (map === state.projectData) return map;
    // an entry equal to the store's own takes the store's snapshot, whose text is kept already and
    // lets later copies of the same map be recognised without building their text
    for (const id of Object.keys(map)) {
      const own = projectSnapshotOf(state.projectData, id);
      if (own && sameSnapshotText(own, map[id])) map[id] = own;
    }
    return map;
  };

  const storeProjectDataText = (map: ProjectDataMap): boolean => {
    // a second write of the same text would change nothing; it is compared project by project,
    // without building the whole map's text
    if (lastStoredData && sameEntries(lastStoredData.map, map) && storedTextIsCurrent(lastStoredData.text)) {
      lastStoredData = { text: lastStoredData.text, map };
      return true;
    }
    const text = projectDataText(map);
    const stored = writeRecoveryCopy(SCOPED_KEYS.projectData, text);
    lastStoredData = stored ? { text, map } : null;
    return stored;
  };

  /** Writes the waiting recovery copy now; one made under another account is dropped and logged. */
  function flushRecoveryCopies() {
    clock().clearTimeout(copyTimer);
    copyTimer = null;
    const copy = pendingCopy;
    pendingCopy = null;
    if (!copy) return;
    if (copy.namespace !== getStorageNamespace()) {
      logError(CATEGORY, PROJECT_STORE_LOG.recoveryCopyFailed, {
        key: SCOPED_KEYS.projectData,
        error: 'the account changed before it was written',
      });
      return;
    }
    try {
      let map = copy.wholeMap ? state.projectData : storedProjectDataBase();
      for (const [projectId, { snapshot }] of copy.entries) {
        if (!sameSnapshotText(projectSnapshotOf(map, projectId), snapshot)) {
          map = { ...map, [projectId]: snapshot };
        }
      }
      if (!storeProjectDataText(map)) return;
      for (const [projectId, { snapshot, saved }] of copy.entries) {
        if (!saved) continue;
        recordSaveTime(projectId);
        logInfo(CATEGORY, PROJECT_STORE_LOG.recoverySnapshotSaved, {
          storagePrefix: getStorageNamespace(),
          projectId,
          ...snapshotCounts(snapshot),
          historyCount: snapshot.historyItems.length,
        });
      }
    } catch (error) {
      // in a browser page the copy is the durable one: its refusal fails the save
      if (!desktop) throw error;
      logError(CATEGORY, PROJECT_STORE_LOG.recoveryCopyFailed, {
        key: SCOPED_KEYS.projectData,
        error: describePersistenceError(error),
      });
    }
  }

  /**
   * On the desktop the project file is the durable copy, so the recovery copy (the whole
   * `project_data` map) waits until saves have paused, and holds the latest state when it is
   * written: one write per quiet period, off the typing path, and always before an exit, a project
   * switch or an account change. In a browser page it is the durable copy and is written at once.
   */
  function writeRecoveryCopyLater(entry: { projectId: string; snapshot: ProjectSnapshot; saved: boolean } | null) {
    const namespace = getStorageNamespace();
    if (pendingCopy && pendingCopy.namespace !== namespace) flushRecoveryCopies();
    pendingCopy ??= { namespace, since: now(), wholeMap: false, entries: new Map() };
    if (entry) {
      const saved = entry.saved || pendingCopy.entries.get(entry.projectId)?.saved === true;
      // the map keeps the order of first arrival; a later snapshot of the same project replaces it
      pendingCopy.entries.set(entry.projectId, { snapshot: entry.snapshot, saved });
    } else {
      pendingCopy.wholeMap = true;
    }
    if (!desktop) {
      flushRecoveryCopies();
      return;
    }
    clock().clearTimeout(copyTimer);
    const longest = pendingCopy.since + DELAYS.recoveryCopyLongestWait - now();
    copyTimer = clock().setTimeout(flushRecoveryCopies, Math.max(0, Math.min(DELAYS.recoveryCopyQuiet, longest)));
  }

  const recordSaveTime = (projectId: string) => {
    const times = readStoredProjectSaveTimes();
    times[projectId] = now();
    safeSetItem(scopedStorageKey(SCOPED_KEYS.projectSavedAt), JSON.stringify(times));
  };

  function scheduleMirrors() {
    mirrorsPending = true;
    if (mirrorScheduled) return;
    mirrorScheduled = true;
    // after the change has reached the owner; several changes of one turn are written once
    queueMicrotask(() => {
      mirrorScheduled = false;
      runMirrors();
    });
  }

  function runMirrors() {
    if (!hydratedGate || !mirrorsPending) return;
    mirrorsPending = false;
    const { projects, currentProjectId } = state;
    try {
      writeRecoveryCopy(SCOPED_KEYS.projects, JSON.stringify(projects));
      writeRecoveryCopy(SCOPED_KEYS.currentProject, currentProjectId);
      if (desktop) {
        enqueueSave(() => writeWorkspaceMeta(buildWorkspaceMeta(projects, currentProjectId))).catch(() => undefined);
      } else {
        markSaved();
      }
      writeRecoveryCopyLater(null);
    } catch (error) {
      markFailed(error);
    }
  }

  async function saveProjectSnapshot(projectId: string, snapshot: unknown): Promise<void> {
    let normalized: ProjectSnapshot;
    try {
      normalized = normalizeProjectSnapshot(snapshot);
      // One compact text serves the comparison, the file (the host lays it out) and the recovery copy.
      if (!sameSnapshotText(projectSnapshotOf(state.projectData, projectId), normalized)) {
        setState({ projectData: { ...state.projectData, [projectId]: normalized } });
      }
      writeRecoveryCopyLater({ projectId, snapshot: normalized, saved: true });
    } catch (error) {
      markFailed(error);
      throw error;
    }
    if (!desktop) {
      markSaved();
      return;
    }
    await enqueueSave(() => writeProjectSnapshotFile(projectId, normalized, snapshotText(normalized)), {
      alwaysMarkFailure: true,
    });
  }

  /**
   * The workspace's quick mirror of its canvas: the project's entry of `project_data`, the list and
   * the current id, without a file write or a status change. The list and the id are written at
   * once; the entry goes with the recovery copy (at once in a browser page). Throws when local
   * storage refuses a write made at once.
   */
  function mirrorProjectToLocalStorage(projectId: string, snapshot: unknown): void {
    const normalized = normalizeProjectSnapshot(snapshot);
    writeLocal(SCOPED_KEYS.projects, JSON.stringify(state.projects));
    writeLocal(SCOPED_KEYS.currentProject, state.currentProjectId);
    if (!desktop) {
      const base = storedProjectDataBase();
      const map = sameSnapshotText(projectSnapshotOf(base, projectId), normalized)
        ? base
        : { ...base, [projectId]: normalized };
      const text = projectDataText(map);
      lastStoredData = null;
      writeLocal(SCOPED_KEYS.projectData, text);
      lastStoredData = { text, map };
      return;
    }
    writeRecoveryCopyLater({ projectId, snapshot: normalized, saved: false });
  }

  async function switchProject(projectId: string): Promise<SwitchProjectResult> {
    flushRecoveryCopies();
    let data: ProjectSnapshot | null = projectSnapshotOf(state.projectData, projectId) ?? null;
    if (!data && desktop) {
      const file = await readProjectSnapshotFileWithTime(projectId);
      if (file) {
        try {
          data = normalizeProjectSnapshot(file.snapshot);
          setState({ projectData: { ...state.projectData, [projectId]: data } });
        } catch {
          data = null;
        }
      }
    }
    setState({ currentProjectId: projectId, projectName: resolveProjectName(state.projects, projectId) });
    return { projectId, data };
  }

  function renameProject(projectId: string, name: string): void {
    const nextName = name ? name : DEFAULT_PROJECT_NAME;
    const projects = state.projects.map((record) => (record.id === projectId ? { ...record, name: nextName } : record));
    setState(projectId === state.currentProjectId ? { projects, projectName: nextName } : { projects });
  }

  async function deleteProject(projectId: string): Promise<DeleteProjectResult> {
    flushRecoveryCopies();
    const projects = state.projects.filter((record) => record.id !== projectId);
    const projectData = { ...state.projectData };
    delete projectData[projectId];
    let currentProjectId = state.currentProjectId;
    if (currentProjectId === projectId) currentProjectId = projects[0]?.id || DEFAULT_PROJECT_ID;
    setState({ projects, projectData, currentProjectId, projectName: resolveProjectName(projects, currentProjectId) });
    if (desktop) {
      await enqueueSave(async () => {
        await writeWorkspaceMeta(buildWorkspaceMeta(projects, currentProjectId));
        await deleteProjectFolder(projectId);
      });
    } else {
      markSaved();
    }
    return { currentProjectId, currentData: projectSnapshotOf(state.projectData, currentProjectId) ?? null };
  }

  const newProjectId = (): string => {
    let time = now();
    // two projects made within one millisecond must not share a folder
    while (state.projects.some((record) => record.id === `project-${time}`)) time += 1;
    return `project-${time}`;
  };

  const removeFolderQuietly = (projectId: string) =>
    desktop ? deleteProjectFolder(projectId).catch(() => undefined) : undefined;

  async function createProject(name: string, initializer?: ProjectInitializer): Promise<CreateProjectResult> {
    flushRecoveryCopies();
    const id = newProjectId();
    const before = { projects: state.projects, currentProjectId: state.currentProjectId };
    const projects: ProjectRecord[] = [...state.projects, { id, name }];
    if (desktop) await createProjectFolders(id);
    let data: ProjectSnapshot;
    try {
      data = normalizeProjectSnapshot(initializer ? await initializer(id) : createEmptyProjectSnapshot());
    } catch (error) {
      await removeFolderQuietly(id);
      throw error;
    }
    setState({ projects, projectData: { ...state.projectData, [id]: data }, currentProjectId: id, projectName: name });
    if (!desktop) {
      markSaved();
      return { id, data };
    }
    try {
      await enqueueSave(async () => {
        await writeWorkspaceMeta(buildWorkspaceMeta(projects, id));
        await writeProjectSnapshotFile(id, data);
      });
    } catch (error) {
      const projectData = { ...state.projectData };
      delete projectData[id];
      setState({
        projects: before.projects,
        projectData,
        currentProjectId: before.currentProjectId,
        projectName: resolveProjectName(before.projects, before.currentProjectId),
      });
      await removeFolderQuietly(id);
      throw error;
    }
    return { id, data };
  }

  /** Opens the gate; on the desktop only a change made by hydration itself is written back at once. */
  function openHydratedGate(patch: Partial<ProjectStoreState>, writeBackNow: boolean) {
    hydratedGate = true;
    mirrorsPending = false;
    setState({ ...patch, isHydrated: true });
    if (writeBackNow) scheduleMirrors();
  }

  async function hydrateFromFiles(): Promise<void> {
    const patch: Partial<ProjectStoreState> = {};
    try {
      const meta = (await readWorkspaceMeta()) as Record<string, unknown> | null;
      const metaProjects = meta && typeof meta === 'object' ? toProjectList(meta.projects) : null;
      let currentProjectId = state.currentProjectId;
      let projects = state.projects;
      if (metaProjects && metaProjects.length > 0) {
        projects = metaProjects;
        const metaCurrent = meta!.currentProjectId;
        currentProjectId =
          typeof metaCurrent === 'string' && metaCurrent !== '' ? metaCurrent : String(metaProjects[0].id);
        Object.assign(patch, {
          projects,
          currentProjectId,
          projectName: resolveProjectName(projects, currentProjectId),
        });
      }
      const file = await readProjectSnapshotFileWithTime(currentProjectId);
      if (file) {
        const fromFile = normalizeProjectSnapshot(file.snapshot);
        const local = projectSnapshotOf(state.projectData, currentProjectId);
        const localSavedAt = readStoredProjectSaveTimes()[currentProjectId];
        const localIsNewer =
          local !== undefined &&
          localSavedAt !== undefined &&
          localSavedAt > file.savedAt &&
          !sameSnapshotText(local, fromFile);
        if (localIsNewer) {
          // the last run kept its newest work in the recovery copy (its file write failed or went elsewhere)
          logInfo(CATEGORY, PROJECT_STORE_LOG.recoveryCopyNewer, {
            projectId: currentProjectId,
            recoverySavedAt: localSavedAt,
            fileSavedAt: file.savedAt,
          });
          enqueueSave(() => writeProjectSnapshotFile(currentProjectId, local)).catch(() => undefined);
        } else {
          patch.projectData = { ...state.projectData, [currentProjectId]: fromFile };
        }
      }
    } catch {
      // the store works from its recovery copy
    }
    openHydratedGate({ ...patch, ...modeFields() }, false);
  }

  function hydrate() {
    if (hydrationStarted) return;
    hydrationStarted = true;
    if (!desktop) {
      openHydratedGate({ saveMode: 'local', saveFolderFallback: null }, true);
      logInfo(CATEGORY, PROJECT_STORE_LOG.localHydrated, {
        storagePrefix: getStorageNamespace(),
        projectId: state.currentProjectId,
        ...snapshotCounts(projectSnapshotOf(state.projectData, state.currentProjectId)),
      });
      return;
    }
    void hydrateFromFiles();
  }

  function onAccountScopeChanged() {
    const currentProjectId = readStoredCurrentProjectId();
    const projects = readStoredProjectList();
    const projectData = readStoredProjectData({});
    lastStoredData = null;
    hydratedGate = true;
    setState({
      currentProjectId,
      projects,
      projectData,
      projectName: resolveProjectName(projects, currentProjectId),
      isHydrated: true,
    });
    logInfo(CATEGORY, PROJECT_STORE_LOG.accountRehydrated, {
      projectId: currentProjectId,
      ...snapshotCounts(projectData[currentProjectId]),
    });
    markSaved();
  }

  function onStorage(event: StorageEvent) {
    const storage = pageStorage();
    if (event.newValue === null || event.key === null || (event.storageArea && event.storageArea !== storage)) return;
    try {
      if (event.key === scopedStorageKey(SCOPED_KEYS.projectData)) {
        const parsed: unknown = JSON.parse(event.newValue);
        const projectData = normalizeProjectDataMap(parsed);
        if (projectDataText(projectData) !== projectDataText(state.projectData)) setState({ projectData });
        logInfo(CATEGORY, PROJECT_STORE_LOG.otherTabSynchronized, {
          projectId: state.currentProjectId,
          ...snapshotCounts(projectSnapshotOf(state.projectData, state.currentProjectId)),
        });
      } else if (event.key === scopedStorageKey(SCOPED_KEYS.projects)) {
        const projects = toProjectList(JSON.parse(event.newValue));
        if (projects && projects.length > 0) {
          const patch: Partial<ProjectStoreState> = {
            projectName: resolveProjectName(projects, state.currentProjectId),
          };
          if (textOf(projects) !== textOf(state.projects)) patch.projects = projects;
          setState(patch);
        }
      } else if (event.key === scopedStorageKey(SCOPED_KEYS.currentProject)) {
        const currentProjectId = event.newValue.trim();
        if (currentProjectId && currentProjectId !== state.currentProjectId) {
          setState({ currentProjectId, projectName: resolveProjectName(state.projects, currentProjectId) });
        }
      }
    } catch (error) {
      markFailed(error);
    }
  }

  function onSaveMode(mode: 'disk' | 'local') {
    if (mode === 'local') {
      const patch: Partial<ProjectStoreState> = { saveMode: mode, saveFolderFallback: getSaveFolderFallback() };
      if (state.saveStatus === 'failed') Object.assign(patch, { saveStatus: 'saved', saveError: null });
      setState(patch);
    } else {
      setState({ saveMode: mode, saveFolderFallback: null });
    }
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start() {
      const unsubscribeMode = subscribeSaveModeChanges(onSaveMode);
      const hasWindow = typeof window !== 'undefined';
      if (hasWindow) {
        window.addEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, onAccountScopeChanged);
        window.addEventListener('storage', onStorage);
        window.addEventListener('pagehide', flushRecoveryCopies);
        window.addEventListener(WINDOW_EVENTS.writeRecoveryCopyNow, flushRecoveryCopies);
      }
      hydrate();
      return () => {
        unsubscribeMode();
        flushRecoveryCopies();
        if (hasWindow) {
          window.removeEventListener('pagehide', flushRecoveryCopies);
          window.removeEventListener(WINDOW_EVENTS.writeRecoveryCopyNow, flushRecoveryCopies);
          window.removeEventListener(WINDOW_EVENTS.cloudAccountScopeChanged, onAccountScopeChanged);
          window.removeEventListener('storage', onStorage);
        }
      };
    },
    async whenIdle() {
      // mirrors may queue more work after a task settles: wait until the tail stays put
      for (;;) {
        flushRecoveryCopies();
        const tail = queueTail;
        await tail;
        await Promise.resolve();
        if (tail === queueTail && !mirrorScheduled && pendingCopy === null) return;
      }
    },
    saveProjectSnapshot,
    mirrorProjectToLocalStorage,
    switchProject,
    renameProject,
    deleteProject,
    createProject,
  };
}
