import { act, renderHook, type RenderHookResult } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveCurrentProjectBeforeAccountChange } from '../../account/currentProjectSave';
import { createManualClock, DELAYS, setClock } from '../../foundation/clock';
import { WINDOW_EVENTS } from '../../foundation/events';
import { LanguageProvider } from '../../foundation/language';
import { resetPreferencesKeyForTests } from '../../foundation/preferences';
import { listAppLogs, resetAppLogsKeyForTests } from '../../foundation/runtimeLog';
import { clearCloudAccountId, scopedStorageKey, setCloudAccountId } from '../../foundation/storage';
import { CLOSE_REQUESTED_EVENT } from '../../projects/guards/useCloseSequence';
import { PROJECT_STORE_LOG } from '../../projects/projectStore';
import {
  APP_LOCAL_DATA,
  flushAsync,
  installFakeStorageShell,
  type FakeStorageShell,
} from '../../projects/fakeStorageShell';
import { createEmptyProjectSnapshot, type ProjectSnapshot } from '../../projects/snapshot';
import { resetStorageLocationForTests } from '../../projects/storageLocation';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { promptFieldsPatch } from '../../node-card/promptSegments';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from './useCanvasWorkspace';

const WS = `${APP_LOCAL_DATA}/workspace`;
const START = 1_700_000_000_000;

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, type: 'text', x: 0, y: 0, ...extra });
const edge = (source: string, target: string): CanvasEdge => ({
  id: `e-${source}-${target}`,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});
const project = (nodes: CanvasNode[], extra: Partial<ProjectSnapshot> = {}): ProjectSnapshot => ({
  ...createEmptyProjectSnapshot(),
  nodes,
  ...extra,
});

let fake: FakeStorageShell;
let clock: ReturnType<typeof createManualClock>;
type Hook = RenderHookResult<CanvasWorkspaceApi, unknown>;

/** Puts a project file where the store hydrates from (the app-local workspace). */
function storeProjectFile(projectId: string, snapshot: ProjectSnapshot) {
  fake.dirs.add(WS);
  fake.dirs.add(`${WS}/${projectId}`);
  fake.files.set(`${WS}/${projectId}/project.json`, JSON.stringify(snapshot));
}

const projectFile = (projectId: string): ProjectSnapshot | null => {
  const text = fake.text(`${WS}/${projectId}/project.json`);
  return text ? (JSON.parse(text) as ProjectSnapshot) : null;
};
const fileWrites = (projectId: string) =>
  fake
    .commands('write_project_file_compact')
    .filter((args) => String(args.path).endsWith(`/${projectId}/project.json`));

async function advance(ms: number) {
  await act(async () => {
    clock.advance(ms);
    await flushAsync();
  });
}

/** Waits with due timers and animation frames (the page's frames run on real time). */
async function until(condition: () => boolean, what: string) {
  for (let round = 0; round < 60; round += 1) {
    if (condition()) return;
    await act(async () => {
      clock.advance(0);
      await flushAsync();
      if (round % 10 === 9) await new Promise((resolve) => setTimeout(resolve, 20));
    });
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function mountWorkspace(): Promise<Hook> {
  const hook = renderHook(() => useCanvasWorkspace(), { wrapper: LanguageProvider });
  await until(() => hook.result.current.adoption.inSyncProjectId !== null, 'the first adoption');
  act(() => hook.result.current.document.set.stageSize({ width: 800, height: 600 }));
  await until(() => hook.result.current.document.queuedViewport === null, 'the stored view');
  // the quiet window after the first load and its autosave pass
  await advance(300);
  return hook;
}

const api = (hook: Hook) => hook.result.current;
const setNodes = (hook: Hook, nodes: CanvasNode[]) => act(() => api(hook).document.set.nodes(nodes));

beforeEach(() => {
  localStorage.clear();
  clearCloudAccountId();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  resetAppLogsKeyForTests();
  clock = createManualClock(START);
  setClock(clock);
  fake = installFakeStorageShell(START);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake.uninstall();
  setClock(null);
  vi.restoreAllMocks();
});

describe('the autosave loop', () => {
  it.each([
    {
      name: 'two edits 100 ms apart save once, 180 ms after the second',
      async run(hook: Hook) {
        setNodes(hook, [node('a', { content: 'first' })]);
        await advance(100);
        setNodes(hook, [node('a', { content: 'second' })]);
        return { quietFor: 179, projectId: '1' };
      },
      content: 'second',
    },
    {
      name: 'an edit within 220 ms of a project switch waits 260 ms',
      async run(hook: Hook) {
        await act(() => api(hook).switchToProjectAndResetViewport('p2'));
        // the new project's view is applied on a real animation frame, late on a busy machine
        await until(
          () => api(hook).adoption.inSyncProjectId === 'p2' && api(hook).document.queuedViewport === null,
          'the switch',
        );
        await advance(50);
        setNodes(hook, [node('b', { content: 'in p2' })]);
        return { quietFor: 259, projectId: 'p2' };
      },
      content: 'in p2',
    },
    {
      name: 'an edge saves on the next turn and reaches the recovery copy before any exit',
      async run(hook: Hook) {
        setNodes(hook, [node('a'), node('b')]);
        await advance(200);
        act(() => api(hook).setEdgesAndPersist([edge('a', 'b')]));
        act(() => void window.dispatchEvent(new Event(WINDOW_EVENTS.writeRecoveryCopyNow)));
        const mirror = JSON.parse(localStorage.getItem(scopedStorageKey('project_data'))!) as Record<
          string,
          ProjectSnapshot
        >;
        expect(mirror['1'].edges).toHaveLength(1);
        return { quietFor: -1, projectId: '1' };
      },
      content: undefined,
    },
  ])('$name', async ({ run, content }) => {
    const hook = await mountWorkspace();
    const { quietFor, projectId } = await run(hook);
    const before = fileWrites(projectId).length;
    if (quietFor >= 0) {
      await advance(quietFor);
      expect(fileWrites(projectId)).toHaveLength(before);
    }
    await advance(1);
    expect(fileWrites(projectId)).toHaveLength(before + 1);
    const saved = projectFile(projectId)!;
    if (content !== undefined) expect(saved.nodes.map((each) => each.content)).toEqual([content]);
    else expect(saved.edges.map((each) => each.id)).toEqual(['e-a-b']);
  });

  it('never writes a timer armed before a switch into the new project', async () => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('old', { content: 'edited in 1' })]);
    await advance(100);
    await act(() => api(hook).switchToProjectAndResetViewport('p2'));
    await advance(1_000);
    expect(JSON.stringify(projectFile('p2'))).not.toContain('edited in 1');
    expect(api(hook).document.nodes).toEqual([]);
  });

  it('saves at once with the current view when the page is hidden, and sign-out waits for that save', async () => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('a')]);
    act(() => {
      api(hook).document.set.zoom(2);
      api(hook).document.set.pan({ x: 0, y: 0 } as never);
    });
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    await act(async () => {
      document.dispatchEvent(new Event('visibilitychange'));
      await flushAsync();
    });
    visibility.mockRestore();
    await until(() => fileWrites('1').some((args) => String(args.content).includes('"zoom":2')), 'the leaving save');
    expect(projectFile('1')!.viewport).toEqual({ zoom: 2, centerX: 200, centerY: 150 });

    fake.holdProjectWrites = true;
    setNodes(hook, [node('a'), node('b')]);
    let settled = false;
    const signOut = saveCurrentProjectBeforeAccountChange().then(() => (settled = true));
    await act(() => flushAsync());
    expect(settled).toBe(false);
    fake.holdProjectWrites = false;
    fake.release();
    await act(() => signOut);
    expect(projectFile('1')!.nodes.map((each) => each.id)).toEqual(['a', 'b']);
  });

  it('logs a refused recovery copy and still writes the project file', async () => {
    const hook = await mountWorkspace();
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.endsWith('project_data')) throw new DOMException('quota exceeded', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    setNodes(hook, [node('kept')]);
    await advance(180);
    expect(projectFile('1')!.nodes.map((each) => each.id)).toEqual(['kept']);
    // the recovery copy waits for a quiet moment; its refusal is logged then
    await advance(DELAYS.recoveryCopyQuiet);
    expect(listAppLogs().map((entry) => entry.message)).toContain(PROJECT_STORE_LOG.recoveryCopyFailed);
  });

  it('keeps the window open with the error when the save before closing fails', async () => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('a')]);
    fake.failures.set(`${WS}/1`, '磁盘已满');
    await act(async () => {
      fake.shell.emit(CLOSE_REQUESTED_EVENT, {});
      await flushAsync();
    });
    await until(() => api(hook).exit.showExitConfirm, 'the exit dialog');
    // the native command rejects with a bare text, so the dialog shows the label
    expect(api(hook).exit.exitSaveError).toBe('关闭前保存失败，请先处理错误');
    expect(listAppLogs().some((entry) => entry.message === '关闭前保存失败，请先处理错误')).toBe(true);
  });
});

describe('a prompt typed into a card and not yet drawn', () => {
  const TYPED = 'a lighthouse at dusk';
  const typedIn = (nodes: readonly CanvasNode[]) => nodes.find((each) => each.id === 'a')?.promptText;

  it.each([
    {
      name: 'a project switch saves it into the project left',
      async run(hook: Hook) {
        await act(() => api(hook).guards.saveBeforeSwitchProject());
        await act(() => api(hook).switchToProjectAndResetViewport('p2'));
        return typedIn(projectFile('1')!.nodes);
      },
    },
    {
      name: 'an exit saves it',
      async run() {
        const before = fileWrites('1').length;
        await act(async () => {
          fake.shell.emit(CLOSE_REQUESTED_EVENT, {});
          await flushAsync();
        });
        await until(() => fileWrites('1').length > before, 'the save before closing');
        return typedIn(projectFile('1')!.nodes);
      },
    },
    {
      name: 'the autosave saves it',
      async run() {
        await advance(DELAYS.typedPromptRedraw);
        await advance(DELAYS.autosave);
        return typedIn(projectFile('1')!.nodes);
      },
    },
    {
      name: 'an undo step keeps it for the redo',
      async run(hook: Hook) {
        act(() => void api(hook).undo.undo());
        act(() => void api(hook).undo.redo());
        return typedIn(api(hook).document.nodes);
      },
    },
  ])('$name', async ({ run }) => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('a', { type: 'image' })]);
    await advance(300);
    act(() => api(hook).undo.pushUndoSnapshot());
    act(() => api(hook).stage.actions.onEditorPromptChange('a', promptFieldsPatch([{ type: 'text', text: TYPED }])));
    expect(typedIn(api(hook).document.nodes)).toBeUndefined();
    expect(await run(hook)).toBe(TYPED);
  });
});

describe('adopting the store copy', () => {
  it('shows the stored view of the current project once the stage is measured', async () => {
    storeProjectFile('1', project([node('a')], { viewport: { zoom: 2, centerX: 100, centerY: 50 } }));
    const hook = renderHook(() => useCanvasWorkspace(), { wrapper: LanguageProvider });
    await until(() => api(hook).adoption.inSyncProjectId === '1', 'the first adoption');
    await advance(50);
    expect(api(hook).document.zoom).toBe(1);
    act(() => api(hook).document.set.stageSize({ width: 800, height: 600 }));
    await until(() => api(hook).document.zoom === 2, 'the stored view');
    expect(api(hook).document.pan).toEqual({ x: 200, y: 200 });
    expect(api(hook).document.currentViewport).toEqual({ zoom: 2, centerX: 100, centerY: 50 });
  });

  it('loads bad stored input without throwing and leaves waiting generations to their cards', async () => {
    storeProjectFile(
      '1',
      project(
        [
          node('a', { x: Number.NaN, generationStatus: 'pending' }),
          node('b', { type: 'hologram' as never, mediaTask: 'not a task' as never, generationStatus: 'processing' }),
          node('c', { name: 42 as never, width: -1 }),
        ],
        { edges: [edge('a', 'b'), edge('a', 'b'), edge('a', 'missing'), edge('c', 'c')] },
      ),
    );
    const hook = await mountWorkspace();
    const { nodes, edges } = api(hook).document;
    expect(nodes.map((each) => each.generationStatus)).toEqual(['pending', 'processing', undefined]);
    expect(edges.map((each) => each.id)).toEqual(['e-a-b']);
  });

  it.each([
    {
      change: 'a model-list change',
      async act(hook: Hook) {
        act(() => api(hook).setModels((models) => models.slice(1)));
      },
      kept: true,
    },
    {
      change: 'the echo of its own save',
      async act() {
        await advance(200);
      },
      kept: true,
    },
    {
      change: 'another window writing the project',
      async act() {
        const other = { '1': project([node('theirs')]) };
        await act(async () => {
          window.dispatchEvent(
            new StorageEvent('storage', {
              key: scopedStorageKey('project_data'),
              newValue: JSON.stringify(other),
              storageArea: localStorage,
            }),
          );
          await flushAsync();
        });
      },
      kept: false,
    },
  ])('after $change the canvas keeps its own edit: $kept', async ({ act: change, kept }) => {
    const hook = await mountWorkspace();
    // a card mid-submission: pending with no task yet must not be reset by the root's own save
    setNodes(hook, [node('mine', { generationStatus: 'pending' })]);
    await change(hook);
    const ids = api(hook).document.nodes.map((each) => each.id);
    expect(ids).toEqual(kept ? ['mine'] : ['theirs']);
    if (kept) expect(api(hook).document.nodes[0].generationStatus).toBe('pending');
  });
});

describe('undo across project changes', () => {
  it.each([
    {
      change: 'a project switch',
      async run(hook: Hook) {
        await act(() => api(hook).switchToProjectAndResetViewport('p2'));
      },
    },
    {
      change: 'another account signing in under the mounted root',
      async run() {
        localStorage.setItem(
          'zelk_ai_studio_account_acc-2_project_data',
          JSON.stringify({
            '1': project([node('theirs', { generationStatus: 'processing' })], {
              viewport: { zoom: 0.5, centerX: 0, centerY: 0 },
            }),
          }),
        );
        await act(async () => {
          setCloudAccountId('acc-2');
          await flushAsync();
        });
      },
    },
  ])('is emptied by $change, and undo then does nothing', async ({ run }) => {
    const hook = await mountWorkspace();
    act(() => api(hook).undo.pushUndoSnapshot());
    setNodes(hook, [node('a')]);
    act(() => api(hook).undo.pushUndoSnapshot());
    expect(api(hook).undo.undoHistory.undoSize).toBe(2);
    await run(hook);
    await advance(300);
    expect(api(hook).undo.undoHistory.undoSize).toBe(0);
    let undone = true;
    act(() => {
      undone = api(hook).undo.undo();
    });
    expect(undone).toBe(false);
  });

  it('loads the other account’s project with its view and its stored generation state', async () => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('mine')]);
    localStorage.setItem(
      'zelk_ai_studio_account_acc-2_project_data',
      JSON.stringify({
        '1': project([node('theirs', { generationStatus: 'processing' })], {
          viewport: { zoom: 0.5, centerX: 0, centerY: 0 },
        }),
      }),
    );
    await act(async () => {
      setCloudAccountId('acc-2');
      await flushAsync();
    });
    await advance(300);
    await until(() => api(hook).document.queuedViewport === null, 'the stored view');
    expect(api(hook).document.nodes).toEqual([
      expect.objectContaining({ id: 'theirs', generationStatus: 'processing' }),
    ]);
    expect(api(hook).document.zoom).toBe(0.5);
    // the first account's canvas never lands in the second account's project
    expect(localStorage.getItem('zelk_ai_studio_account_acc-2_project_data')).not.toContain('mine');
  });
});

describe('pruning after node changes', () => {
  it.each([
    { name: 'a removed end drops its edges with a warning', left: ['a', 'c'], edges: ['e-b-c'], warned: true },
    { name: 'an empty canvas has no edges, without a warning', left: [], edges: [], warned: false },
  ])('$name', async ({ left, warned }) => {
    const hook = await mountWorkspace();
    setNodes(hook, [node('a'), node('b'), node('c')]);
    act(() => api(hook).setEdgesAndPersist([edge('a', 'b'), edge('b', 'c')]));
    act(() =>
      api(hook).interaction.updateInteraction({
        selectedNodeIds: ['a', 'b'],
        openNoteIds: new Set(['b']),
        connectMenu: { isOpen: true, source: 'b', sourceHandle: 'right', x: 0, y: 0, startX: 0, startY: 0 },
      }),
    );
    setNodes(
      hook,
      left.map((id) => node(id)),
    );
    await advance(1);
    expect(api(hook).document.edges).toEqual([]);
    const { interaction } = api(hook).interaction;
    expect(interaction.selectedNodeIds).toEqual(left.includes('a') ? ['a'] : []);
    expect([...interaction.openNoteIds]).toEqual([]);
    expect(interaction.connectMenu).toBeNull();
    const warnings = listAppLogs().filter((entry) => entry.message === 'Pruned dangling edges after node removal');
    expect(warnings).toHaveLength(warned ? 1 : 0);
    if (warned) expect(projectFile('1')!.edges).toEqual([]);
  });
});

describe('callbacks handed down', () => {
  it('keep their identity across edits, so one change does not redraw every card', async () => {
    const hook = await mountWorkspace();
    const pick = (workspace: CanvasWorkspaceApi) => [
      workspace.undo.pushUndoSnapshot,
      workspace.undo.undo,
      workspace.setEdgesAndPersist,
      workspace.persistCurrentProject,
      workspace.switchToProjectAndResetViewport,
      workspace.showToast,
      workspace.runGuarded,
      workspace.getMediaImportMessage,
      workspace.getViewportCenterWorld,
      workspace.interaction.clearSelectionAndPopups,
      workspace.interaction.onOpenNote,
      workspace.interaction.onChangeNote,
      workspace.document.set.nodes,
    ];
    const before = pick(api(hook));
    setNodes(hook, [node('a', { content: 'x' })]);
    act(() => api(hook).interaction.onOpenNote('a'));
    await advance(300);
    pick(api(hook)).forEach((callback, index) => expect(callback).toBe(before[index]));
    // and they act on the latest state
    expect([...api(hook).interaction.interaction.openNoteIds]).toEqual(['a']);
    expect(api(hook).undo.undoHistory.undoSize).toBe(1);
  });
});

describe('the view when the window grows and on "适合屏幕"', () => {
  const resizeWindow = (width: number, height: number) => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    Object.defineProperty(window, 'innerHeight', { configurable: true, value: height });
  };

  it('keeps the view centre through a resize of the window, and the cards in place when a panel takes room', async () => {
    const { innerWidth, innerHeight } = window;
    try {
      resizeWindow(800, 600);
      const hook = await mountWorkspace();
      act(() => api(hook).document.set.stageSize({ width: 800, height: 600 }));
      act(() => api(hook).document.set.pan({ x: 130, y: -40 } as never));
      const before = api(hook).document.getCurrentViewport();
      resizeWindow(1600, 1000);
      act(() => api(hook).document.set.stageSize({ width: 1600, height: 1000 }));
      const after = api(hook).document.getCurrentViewport();
      expect(after.centerX).toBeCloseTo(before.centerX, 9);
      expect(after.centerY).toBeCloseTo(before.centerY, 9);
      // a side panel opens: the stage narrows, the window stays
      const pan = api(hook).document.pan;
      act(() => api(hook).document.set.stageSize({ width: 1200, height: 1000 }));
      expect(api(hook).document.pan).toEqual(pan);
      hook.unmount();
    } finally {
      resizeWindow(innerWidth, innerHeight);
    }
  });

  it('fits the nodes into the part of the stage the header and the rail leave', async () => {
    const place = (
      attributes: Record<string, string>,
      box: { left: number; top: number; width: number; height: number },
    ) => {
      const element = document.createElement('div');
      for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
      element.getBoundingClientRect = () =>
        ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top }) as DOMRect;
      document.body.append(element);
      return element;
    };
    const placed = [
      place({ 'data-canvas-stage': '' }, { left: 0, top: 0, width: 1600, height: 1000 }),
      place({ 'data-stage-inset': 'top' }, { left: 16, top: 16, width: 300, height: 80 }),
      place({ 'data-stage-inset': 'left' }, { left: 16, top: 380, width: 72, height: 240 }),
    ];
    const hook = await mountWorkspace();
    act(() => api(hook).document.set.stageSize({ width: 1600, height: 1000 }));
    setNodes(hook, [
      node('a', { x: -2000, y: 0, width: 300, height: 200 }),
      node('b', { x: 2000, y: 0, width: 300, height: 200 }),
    ]);
    act(() => api(hook).stage.view.onFitToScreen());
    await until(() => api(hook).document.queuedViewport === null, 'the fitted view');
    const { pan, zoom } = api(hook).document;
    // the left card's left edge and the right card's right edge, on screen
    const left = pan.x + -2150 * zoom;
    const right = pan.x + 2150 * zoom;
    expect(left).toBeGreaterThanOrEqual(88);
    expect(right).toBeLessThanOrEqual(1600);
    expect((left + right) / 2).toBeCloseTo(88 + 1512 / 2, 6);
    expect(pan.y).toBeCloseTo(96 + 904 / 2, 6);
    hook.unmount();
    placed.forEach((element) => element.remove());
  });
});
