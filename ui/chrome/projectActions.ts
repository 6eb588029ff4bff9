// What the project sidebar's rows and buttons do: every switch, delete and create saves the open
// project first and stops when that fails; a locked project asks for its password before the switch.
// No React here.
import type { ProjectUnlockState } from '../projects/locks/useProjectLock';
import type { RunGuarded } from '../foundation/runGuarded';

export interface ProjectActionDeps {
  currentProjectId(): string;
  projects(): ReadonlyArray<{ id: string; name: string }>;
  saveBeforeSwitchProject(): Promise<boolean>;
  saveBeforeDeleteProject(): Promise<boolean>;
  saveBeforeCreateProject(): Promise<boolean>;
  /** Locked and not unlocked in this view. */
  needsUnlock(projectId: string): boolean;
  requestSwitchLockedProject(state: ProjectUnlockState): void;
  switchToProject(projectId: string): Promise<unknown>;
  renameProject(projectId: string, name: string): void;
  deleteProject(projectId: string): Promise<unknown>;
  createProject(name: string): Promise<unknown>;
  runGuarded: RunGuarded;
  t(key: string): string;
}

/** A name as typed: one line, trimmed; nothing left gives the untitled name. */
export function committedProjectName(draft: string, untitledName: string): string {
  const name = draft.replace(/[\r\n]+/g, ' ').trim();
  return name || untitledName;
}

export function createProjectActions(deps: ProjectActionDeps) {
  const selectProject = async (projectId: string): Promise<void> => {
    if (projectId === deps.currentProjectId()) return;
    if (!(await deps.saveBeforeSwitchProject())) return;
    const target = deps.projects().find((project) => project.id === projectId);
    if (!target) return;
    if (deps.needsUnlock(projectId)) {
      deps.requestSwitchLockedProject({ projectId, projectName: target.name, mode: 'switch' });
      return;
    }
    await deps.runGuarded('switch project', () => deps.switchToProject(projectId));
  };

  const renameProject = (projectId: string, draft: string): void =>
    deps.renameProject(projectId, committedProjectName(draft, deps.t('untitledProject')));

  const deleteProject = async (projectId: string): Promise<void> => {
    // the last project stays: there must always be one to show
    if (deps.projects().length <= 1) return;
    await deps.runGuarded(
      'delete project',
      async () => {
        if (projectId === deps.currentProjectId() && !(await deps.saveBeforeDeleteProject())) return;
        await deps.deleteProject(projectId);
      },
      { errorMessage: deps.t('saveBeforeDeleteFailed') },
    );
  };

  const createProject = async (): Promise<void> => {
    if (!(await deps.saveBeforeCreateProject())) return;
    await deps.runGuarded('create project', () => deps.createProject(deps.t('untitledProject')));
  };

  return { selectProject, renameProject, deleteProject, createProject };
}

export type ProjectActions = ReturnType<typeof createProjectActions>;
