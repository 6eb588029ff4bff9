// Whole projects in and out of the workspace from the account menu: a `.zelk` file saved or opened,
// a portable folder exported or imported. What is opened becomes a new current project.
import { useCallback, useMemo } from 'react';
import type { ModelPreferences } from '../ai/modelPreferences';
import { flowFailureText } from '../foundation/failureReason';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logError } from '../foundation/runtimeLog';
import {
  exportPortableProjectFolder,
  importPortableProjectFolder,
  openPortableProjectFolder,
} from '../projects/portableFolders';
import type { CreateProjectResult, ProjectStore, SaveCurrentSnapshot } from '../projects/projectStoreTypes';
import type { ProjectSnapshot } from '../projects/snapshot';
import { openProjectFile, restoreProjectFileAssets, saveProjectFile } from '../projects/zelkFile/projectFile';
import { isDesktopShell } from '../shell';
import { isUntitledProjectName } from '../projects/saveStatus';
import { useLatest } from '../foundation/stateRefs';

export const TRANSFER_TEXTS = {
  notSavedBeforeExport: '当前工程尚未保存成功，请重试后再导出',
  fileSaveLabel: '保存工程文件前自动保存失败',
  fileSaving: '正在整理工程文件…',
  fileSaved: '工程文件已保存',
  fileSaveFailed: '工程文件保存失败',
  fileOpening: '正在打开工程文件…',
  fileOpened: '工程已作为新项目打开',
  fileOpenFailed: '工程文件打开失败',
  folderSaveLabel: '保存便携工程前自动保存失败',
  folderSaving: '正在复制工程素材并校验…',
  folderSaved: '大型便携工程文件夹已保存',
  folderSaveFailed: '便携工程文件夹保存失败',
  folderOpening: '正在校验并复制便携工程素材…',
  folderOpened: (assetCount: number) => `便携工程已打开，已校验 ${assetCount} 个素材`,
  folderOpenFailed: '便携工程文件夹打开失败',
} as const;

export const TRANSFER_LOG_MESSAGES = {
  fileSave: 'Failed to export portable project',
  fileOpen: 'Failed to import portable project',
  folderSave: 'Failed to export portable project folder',
  folderOpen: 'Failed to import portable project folder',
} as const;

export interface UseProjectTransferActionsArgs {
  store: Pick<ProjectStore, 'currentProjectId' | 'projectName' | 'createProject' | 'renameProject'>;
  /** The name shown for the untitled default, which the saved files then carry. */
  untitledName: string;
  persistCurrentProject: SaveCurrentSnapshot;
  saveBeforeCreateProject(): Promise<boolean>;
  /** The canvas as a normalised snapshot, the current view included. */
  buildCanvasSnapshot(): ProjectSnapshot;
  loadProjectOntoCanvas(projectId: string, entry: ProjectSnapshot | null): void;
  /** Shows every node of the canvas (the view stored in an opened file came from another window). */
  fitViewToNodes(): void;
  modelPreferencesRef: { readonly current: ModelPreferences };
  setModelPreferences(preferences: ModelPreferences): void;
  showToast(message: string): void;
}

/** Each flow resolves true when it succeeded (the menu then closes); cancels and failures answer false. */
export interface ProjectTransferFlows {
  handleExportProject(): Promise<boolean>;
  handleImportProject(): Promise<boolean>;
  handleExportPortableProjectFolder(): Promise<boolean>;
  handleImportPortableProjectFolder(): Promise<boolean>;
  supportsPortableProjectFolder: boolean;
}

interface SaveElsewhereTexts {
  saveLabel: string;
  logMessage: string;
  progress: string;
  done: string;
  failed: string;
}

/** A checked `.zelk` file or portable folder, ready to become a project. */
interface OpenedSource {
  name: string;
  initialize(projectId: string): Promise<ProjectSnapshot>;
  progress: string;
  done: string;
}

export function useProjectTransferActions(args: UseProjectTransferActionsArgs): ProjectTransferFlows {
  const argsRef = useLatest(args);

  const attempt = useCallback(
    async (logMessage: string, fallback: string, flow: () => Promise<boolean>): Promise<boolean> => {
      try {
        return await flow();
      } catch (error) {
        logError(LOG_CATEGORIES.projectSave, logMessage, error);
        argsRef.current.showToast(flowFailureText(error, fallback));
        return false;
      }
    },
    [argsRef],
  );

  /** Saves the open project first; a failure stops the export with one text (the save logged its own). */
  const saveBeforeExport = useCallback(
    async (label: string) => {
      const saved = await argsRef.current.persistCurrentProject(label, { suppressToast: true });
      if (!saved) argsRef.current.showToast(TRANSFER_TEXTS.notSavedBeforeExport);
      return saved;
    },
    [argsRef],
  );

  /** The created project on the canvas; without stored model preferences the current ones stay. */
  const adoptCreatedProject = useCallback(
    (created: CreateProjectResult, keptPreferences: ModelPreferences) => {
      const { loadProjectOntoCanvas, setModelPreferences, fitViewToNodes } = argsRef.current;
      loadProjectOntoCanvas(created.id, created.data);
      fitViewToNodes();
      if (!created.data.modelPreferences) setModelPreferences(keptPreferences);
    },
    [argsRef],
  );

  /** Saves the open project, then writes it elsewhere; `write` answers false when a panel was cancelled. */
  const saveElsewhere = useCallback(
    async (
      texts: SaveElsewhereTexts,
      write: (id: string, name: string, snapshot: ProjectSnapshot) => Promise<boolean>,
    ) => {
      if (!(await saveBeforeExport(texts.saveLabel))) return false;
      return attempt(texts.logMessage, texts.failed, async () => {
        const { store, buildCanvasSnapshot, showToast, untitledName } = argsRef.current;
        showToast(texts.progress);
        const name = isUntitledProjectName(store.projectName) ? untitledName : store.projectName;
        if (!(await write(store.currentProjectId, name, buildCanvasSnapshot()))) return false;
        argsRef.current.showToast(texts.done);
        return true;
      });
    },
    [argsRef, attempt, saveBeforeExport],
  );

  /** Chooses and checks a source first, then saves the open project and makes the source a new one. */
  const openAsNewProject = useCallback(
    (logMessage: string, failed: string, choose: () => Promise<OpenedSource | null>) =>
      attempt(logMessage, failed, async () => {
        const source = await choose();
        if (!source) return false;
        if (!(await argsRef.current.saveBeforeCreateProject())) return false;
        const { store, modelPreferencesRef, showToast } = argsRef.current;
        showToast(source.progress);
        const keptPreferences = modelPreferencesRef.current;
        const created = await store.createProject(source.name, source.initialize);
        adoptCreatedProject(created, keptPreferences);
        argsRef.current.showToast(source.done);
        return true;
      }),
    [argsRef, attempt, adoptCreatedProject],
  );

  const handleExportProject = useCallback(
    () =>
      saveElsewhere(
        {
          saveLabel: TRANSFER_TEXTS.fileSaveLabel,
          logMessage: TRANSFER_LOG_MESSAGES.fileSave,
          progress: TRANSFER_TEXTS.fileSaving,
          done: TRANSFER_TEXTS.fileSaved,
          failed: TRANSFER_TEXTS.fileSaveFailed,
        },
        async (projectId, name, snapshot) => {
          const saved = await saveProjectFile(projectId, name, snapshot);
          if (!saved) return false;
          // the project takes the name the user gave its file
          if (saved.projectName !== null) argsRef.current.store.renameProject(projectId, saved.projectName);
          return true;
        },
      ),
    [argsRef, saveElsewhere],
  );

  const handleExportPortableProjectFolder = useCallback(
    () =>
      saveElsewhere(
        {
          saveLabel: TRANSFER_TEXTS.folderSaveLabel,
          logMessage: TRANSFER_LOG_MESSAGES.folderSave,
          progress: TRANSFER_TEXTS.folderSaving,
          done: TRANSFER_TEXTS.folderSaved,
          failed: TRANSFER_TEXTS.folderSaveFailed,
        },
        exportPortableProjectFolder,
      ),
    [saveElsewhere],
  );

  const handleImportProject = useCallback(
    () =>
      openAsNewProject(TRANSFER_LOG_MESSAGES.fileOpen, TRANSFER_TEXTS.fileOpenFailed, async () => {
        const file = await openProjectFile();
        return (
          file && {
            name: file.project.name,
            initialize: (id: string) => restoreProjectFileAssets(file, id),
            progress: TRANSFER_TEXTS.fileOpening,
            done: TRANSFER_TEXTS.fileOpened,
          }
        );
      }),
    [openAsNewProject],
  );

  const handleImportPortableProjectFolder = useCallback(
    () =>
      openAsNewProject(TRANSFER_LOG_MESSAGES.folderOpen, TRANSFER_TEXTS.folderOpenFailed, async () => {
        // the folder is inspected here, before anything is saved or created
        const selection = await openPortableProjectFolder();
        return (
          selection && {
            name: selection.projectName,
            initialize: (id: string) => importPortableProjectFolder(selection, id),
            progress: TRANSFER_TEXTS.folderOpening,
            done: TRANSFER_TEXTS.folderOpened(selection.assetCount),
          }
        );
      }),
    [openAsNewProject],
  );

  const supportsPortableProjectFolder = isDesktopShell();
  return useMemo(
    () => ({
      handleExportProject,
      handleImportProject,
      handleExportPortableProjectFolder,
      handleImportPortableProjectFolder,
      supportsPortableProjectFolder,
    }),
    [
      handleExportProject,
      handleImportProject,
      handleExportPortableProjectFolder,
      handleImportPortableProjectFolder,
      supportsPortableProjectFolder,
    ],
  );
}

/** The account menu's four entries: each starts its flow without waiting; a success closes the menu. */
export function transferMenuProps(transfer: ProjectTransferFlows, closeMenu: () => void) {
  const start = (flow: () => Promise<boolean>) => () => {
    void flow().then((succeeded) => {
      if (succeeded) closeMenu();
    });
  };
  return {
    onExportProject: start(transfer.handleExportProject),
    onImportProject: start(transfer.handleImportProject),
    onExportPortableProjectFolder: start(transfer.handleExportPortableProjectFolder),
    onImportPortableProjectFolder: start(transfer.handleImportPortableProjectFolder),
    supportsPortableProjectFolder: transfer.supportsPortableProjectFolder,
  };
}
