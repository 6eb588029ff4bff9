import { describe, expect, it, vi } from 'vitest';
import { runGuardedAction } from '../workspace/state/toastMessages';
import { committedProjectName, createProjectActions, type ProjectActionDeps } from './projectActions';

function setup(
  overrides: Partial<ProjectActionDeps> = {},
  projects = [
    { id: 'a', name: 'A' },
    { id: 'b', name: 'B' },
  ],
) {
  const toasts: string[] = [];
  const calls: string[] = [];
  const record =
    (name: string, result: unknown = undefined) =>
    async (...args: unknown[]) => {
      calls.push([name, ...args].join(':'));
      return result;
    };
  const deps: ProjectActionDeps = {
    currentProjectId: () => 'a',
    projects: () => projects,
    saveBeforeSwitchProject: record('saveSwitch', true) as () => Promise<boolean>,
    saveBeforeDeleteProject: record('saveDelete', true) as () => Promise<boolean>,
    saveBeforeCreateProject: record('saveCreate', true) as () => Promise<boolean>,
    needsUnlock: () => false,
    requestSwitchLockedProject: (state) => calls.push(`unlock:${state.projectId}:${state.mode}`),
    switchToProject: record('switch'),
    renameProject: (id, name) => calls.push(`rename:${id}:${name}`),
    deleteProject: record('delete'),
    createProject: record('create'),
    runGuarded: (label, action, options) => runGuardedAction(label, action, options ?? {}, (m) => toasts.push(m)),
    t: (key) =>
      key === 'untitledProject'
        ? '未命名项目'
        : key === 'saveBeforeDeleteFailed'
          ? '当前项目保存失败，未删除项目'
          : key,
    ...overrides,
  };
  return { actions: createProjectActions(deps), calls, toasts };
}

const failing = async () => false;

describe('project sidebar actions', () => {
  it.each([
    ['switches after saving', {}, ['saveSwitch', 'switch:b']],
    ['stops when the save fails', { saveBeforeSwitchProject: failing }, []],
    [
      'asks for the password of a locked project',
      { needsUnlock: (id: string) => id === 'b' },
      ['saveSwitch', 'unlock:b:switch'],
    ],
  ])('a click on another project %s', async (_name, overrides, expected) => {
    const { actions, calls } = setup(overrides);
    await actions.selectProject('b');
    expect(calls).toEqual(expected);
  });

  it('does nothing for a click on the current project', async () => {
    const { actions, calls } = setup();
    await actions.selectProject('a');
    expect(calls).toEqual([]);
  });

  it.each([
    ['the current project: saved first', 'a', {}, ['saveDelete', 'delete:a']],
    ['the current project whose save fails: kept', 'a', { saveBeforeDeleteProject: failing }, []],
    ['another project: no save needed', 'b', {}, ['delete:b']],
  ])('deleting %s', async (_name, id, overrides, expected) => {
    const { actions, calls } = setup(overrides);
    await actions.deleteProject(id);
    expect(calls).toEqual(expected);
  });

  it('keeps the only project', async () => {
    const { actions, calls } = setup({}, [{ id: 'a', name: 'A' }]);
    await actions.deleteProject('a');
    expect(calls).toEqual([]);
  });

  it('reports a failed delete with its fixed text', async () => {
    const { actions, toasts } = setup({
      deleteProject: async () => {
        throw new Error('disk gone');
      },
    });
    await actions.deleteProject('b');
    expect(toasts).toEqual(['当前项目保存失败，未删除项目']);
  });

  it('creates an untitled project after saving, and not when the save fails', async () => {
    const saved = setup();
    await saved.actions.createProject();
    expect(saved.calls).toEqual(['saveCreate', 'create:未命名项目']);
    const unsaved = setup({ saveBeforeCreateProject: failing });
    await unsaved.actions.createProject();
    expect(unsaved.calls).toEqual([]);
  });

  it('renames to the committed name', () => {
    const renamed = vi.fn();
    const { actions } = setup({ renameProject: renamed });
    actions.renameProject('b', '  ');
    expect(renamed).toHaveBeenCalledWith('b', '未命名项目');
  });

  it.each([
    ['  Trip  ', 'Trip'],
    ['', '未命名项目'],
    [' \n\t ', '未命名项目'],
    ['line one\nline two', 'line one line two'],
    ['a'.repeat(300), 'a'.repeat(300)],
  ])('the name %j is committed as %j', (draft, name) => {
    expect(committedProjectName(draft, '未命名项目')).toBe(name);
  });
});
