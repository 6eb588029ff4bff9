// The public shape of the project store and its save companion.
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../canvas/model';
import type { HistoryItem, ProjectDataMap, ProjectRecord, ProjectSnapshot, StoredModelPreferences } from './snapshot';
import type { SaveFolderFallback, StorageMode } from './storageLocation';

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'failed';

export interface ProjectStoreState {
  currentProjectId: string;
  projectData: ProjectDataMap;
  projects: ProjectRecord[];
  projectName: string;
  isHydrated: boolean;
  saveStatus: SaveStatus;
  saveError: string | null;
  saveMode: StorageMode;
  /** Set while a save folder is configured but stopped taking saves in this run (saves go to the app-local workspace). */
  saveFolderFallback: SaveFolderFallback | null;
}

export interface SwitchProjectResult {
  projectId: string;
  data: ProjectSnapshot | null;
}

export interface DeleteProjectResult {
  currentProjectId: string;
  currentData: ProjectSnapshot | null;
}

export interface CreateProjectResult {
  id: string;
  data: ProjectSnapshot;
}

/** Receives the new project's id; answers a snapshot-shaped record, at once or later. */
export type ProjectInitializer = (projectId: string) => unknown;

export interface ProjectStoreOperations {
  switchProject(projectId: string): Promise<SwitchProjectResult>;
  renameProject(projectId: string, name: string): void;
  deleteProject(projectId: string): Promise<DeleteProjectResult>;
  createProject(name: string, initializer?: ProjectInitializer): Promise<CreateProjectResult>;
  saveProjectSnapshot(projectId: string, snapshot: unknown): Promise<void>;
  /** Writes the project's local-storage recovery entry (with the list and current id) at once; throws on refusal. */
  mirrorProjectToLocalStorage(projectId: string, snapshot: unknown): void;
}

export type ProjectStore = ProjectStoreState & ProjectStoreOperations;

/** A holder whose value is read at the moment of each save. */
export interface ValueRef<T> {
  current: T;
}

export interface SaveCurrentSnapshotOptions {
  onError?: (message: string) => void;
  suppressToast?: boolean;
}

export interface UseSaveCurrentSnapshotArgs {
  currentProjectId: string;
  nodesRef: ValueRef<CanvasNode[]>;
  edgesRef: ValueRef<CanvasEdge[]>;
  modelPreferencesRef: ValueRef<StoredModelPreferences | undefined | null>;
  historyItemsRef: ValueRef<HistoryItem[]>;
  viewportRef: ValueRef<CanvasViewport | undefined | null>;
  saveProjectSnapshot: ProjectStoreOperations['saveProjectSnapshot'];
  setExitSaveError: (message: string | null) => void;
  showToast: (message: string) => void;
}

/** Saves the canvas's current state; true when saved, never rejects. */
export type SaveCurrentSnapshot = (failureMessage: string, options?: SaveCurrentSnapshotOptions) => Promise<boolean>;
