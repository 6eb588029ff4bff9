// The graph operations and the shortcuts as the workspace root runs them, over the fake storage
// shell and the manual clock.
import { act, cleanup, renderHook, type RenderHookResult } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import { LanguageProvider } from '../../foundation/language';
import { resetPreferencesKeyForTests } from '../../foundation/preferences';
import { listAppLogs, resetAppLogsKeyForTests } from '../../foundation/runtimeLog';
import { clearCloudAccountId } from '../../foundation/storage';
import {
  APP_LOCAL_DATA,
  flushAsync,
  installFakeStorageShell,
  type FakeStorageShell,
} from '../../projects/fakeStorageShell';
import type { ProjectSnapshot } from '../../projects/snapshot';
import { resetStorageLocationForTests } from '../../projects/storageLocation';
import { createEdge, type NodeInsertBatch } from '../../canvas/factories';
import { clientPoint, stagePoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from '../state/useCanvasWorkspace';
import { DELETE_SAVE_FAILED_TEXT } from '../../canvas/graph/deletion';

const WS = `${APP_LOCAL_DATA}/workspace`;
const START = 1_700_000_000_000;
const STAGE = { width: 1600, height: 900 };
const STAGE_RECT = { left: 0, top: 0, ...STAGE };

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'image',
  x: 0,
  y: 0,
  content: `assets/images/${id}.png`,
  ...extra,
});

let fake: FakeStorageShell;
let clock: ReturnType<typeof createManualClock>;
type Hook = RenderHookResult<CanvasWorkspaceApi, unknown>;

async function advance(ms: number) {
  await act(async () => {
    clock.advance(ms);
    await flushAsync();
  });
}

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
  act(() => hook.result.current.document.set.stageSize(STAGE));
  await until(() => hook.result.current.document.queuedViewport === null, 'the stored view');
  await advance(300);
  return hook;
}

const api = (hook: Hook) => hook.result.current;
const graph = (hook: Hook) => api(hook).editing.graph;
const nodesOf = (hook: Hook) => api(hook).document.nodes;

function setGraph(hook: Hook, nodes: CanvasNode[], edges: CanvasEdge[] = []) {
  act(() => {
    api(hook).document.set.nodes(nodes);
    api(hook).document.set.edges(edges);
  });
}
const select = (hook: Hook, ids: string[]) =>
  act(() => api(hook).interaction.updateInteraction({ selectedNodeIds: ids }));

const projectFile = (projectId: string): ProjectSnapshot | null => {
  const text = fake.text(`${WS}/${projectId}/project.json`);
  return text ? (JSON.parse(text) as ProjectSnapshot) : null;
};

function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = window) {
  let event!: KeyboardEvent;
  act(() => {
    event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
  });
  return event;
}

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
  // an earlier root left mounted would answer the keys and save into the next test's files
  cleanup();
  fake.uninstall();
  setClock(null);
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

describe('creating and connecting nodes', () => {
  it('puts the first node exactly at the view centre and the next one in the nearest free cell above', async () => {
    const hook = await mountWorkspace();
    await act(() => graph(hook).createNodeAtViewCenter('image'));
    await act(() => graph(hook).createNodeAtViewCenter('text'));
    // the stored view centres the world origin
    expect(nodesOf(hook).map((each) => [each.type, each.x, each.y])).toEqual([
      ['image', 0, 0],
      ['text', 0, -204],
    ]);
    expect(api(hook).interaction.interaction.selectedNodeIds).toEqual([nodesOf(hook)[1].id]);
    expect(api(hook).undo.undoHistory.undoSize).toBe(2);
  });

  it('refuses a fifth image into a model that takes four, with the model’s limit', async () => {
    const hook = await mountWorkspace();
    const video = node('v', { type: 'video', generationModelId: 'sora-2', videoGenerationMode: 'auto', content: '' });
    const images = ['i1', 'i2', 'i3', 'i4', 'i5'].map((id) => node(id));
    setGraph(hook, [video, ...images]);
    for (const image of images) {
      act(() => {
        const edges = api(hook).document.refs.edges.current;
        api(hook).setEdgesAndPersist(graph(hook).addEdgeIfAllowed(edges, createEdge(image.id, 'right', 'v')));
      });
    }
    expect(api(hook).document.edges.map((each) => each.source)).toEqual(['i1', 'i2', 'i3', 'i4']);
    expect(api(hook).toastMessage).toBe('多参最多支持 4 张图片。');
  });

  it('checks a video made from a connection against every source in turn', async () => {
    const hook = await mountWorkspace();
    const images = Array.from({ length: 10 }, (_, n) => node(`i${n}`));
    setGraph(hook, images);
    const menu = (ids: string[]) =>
      act(() =>
        api(hook).interaction.updateInteraction({
          connectMenu: {
            isOpen: true,
            source: ids[0],
            sourceHandle: 'right',
            x: 0,
            y: 0,
            startX: 0,
            startY: 0,
            sourceIds: ids,
          },
        }),
      );
    menu(images.map((each) => each.id));
    expect(await act(() => graph(hook).createNodeFromConnection('video'))).toBeNull();
    expect(api(hook).toastMessage).toBe('多参最多支持 9 张图片。');
    expect(nodesOf(hook)).toHaveLength(10);
    menu(images.slice(0, 9).map((each) => each.id));
    await act(() => graph(hook).createNodeFromConnection('video'));
    expect(nodesOf(hook)).toHaveLength(11);
    expect(api(hook).document.edges).toHaveLength(9);
    expect(api(hook).interaction.interaction.connectMenu).toBeNull();
  });

  it('drops a slow batch when the project changed meanwhile: logged, no toast', async () => {
    const hook = await mountWorkspace();
    setGraph(hook, [node('a')]);
    let finish!: (batch: NodeInsertBatch) => void;
    let pending!: Promise<unknown>;
    act(() => {
      pending = graph(hook).commitGraphInsertSafely(
        'insert dropped media node',
        () => new Promise((r) => (finish = r)),
      );
    });
    await act(() => api(hook).switchToProjectAndResetViewport('p2'));
    await act(async () => {
      finish({ nodes: [node('late')] });
      await pending;
    });
    await advance(1_000);
    expect(nodesOf(hook)).toEqual([]);
    expect(JSON.stringify(projectFile('p2'))).not.toContain('late');
    expect(api(hook).toastMessage).toBeNull();
    expect(listAppLogs().some((entry) => entry.message === 'insert dropped media node failed')).toBe(true);
  });
});

describe('copy and paste', () => {
  const pair = () => [node('a', { x: 0, y: 0 }), node('b', { x: 400, y: 200 }), node('c', { x: 900, y: 900 })];
  const ab = createEdge('a', 'right', 'b');
  const bc = createEdge('b', 'right', 'c');

  async function copied() {
    const hook = await mountWorkspace();
    setGraph(hook, pair(), [ab, bc]);
    select(hook, ['a', 'b']);
    press('c', { ctrlKey: true });
    return hook;
  }
  const pasted = (hook: Hook) => nodesOf(hook).slice(3);

  it('offsets by (30, 30) with the pointer outside, keeps the pair’s edge and drops the dangling one', async () => {
    const hook = await copied();
    expect(api(hook).toastMessage).toBeNull(); // the key copies silently
    press('v', { ctrlKey: true });
    await act(() => flushAsync());
    const [a, b] = pasted(hook);
    expect([a.x, a.y, b.x, b.y]).toEqual([30, 30, 430, 230]);
    expect(a.id).toMatch(/^[0-9a-z]{7}$/);
    const edges = api(hook).document.edges.slice(2);
    expect(edges.map((each) => [each.source, each.target])).toEqual([[a.id, b.id]]);
    expect(edges[0].id).toMatch(/^[0-9a-z]{7}$/);
    expect(api(hook).interaction.interaction.selectedNodeIds).toEqual([a.id, b.id]);
  });

  it('centres the copies 24 / zoom right and below the pointer, and again there on a second paste', async () => {
    const hook = await copied();
    act(() => {
      api(hook).document.set.zoom(2);
      api(hook).document.set.pan(stagePoint(0, 0));
      graph(hook).recordStagePointer(clientPoint(1000, 500), STAGE_RECT);
    });
    // pan (0, 0), zoom 2: the pointer is world (500, 250); the copied box centre is (200, 100)
    await act(() => graph(hook).pasteClipboard());
    await act(() => graph(hook).pasteClipboard());
    const copies = pasted(hook);
    expect(copies.map((each) => [each.x, each.y])).toEqual([
      [312, 162],
      [712, 362],
      [312, 162],
      [712, 362],
    ]);
  });

  it('copies the project media into the project it is pasted into', async () => {
    const hook = await copied();
    fake.files.set(`${WS}/1/assets/images/a.png`, new Uint8Array([137, 80, 78, 71]));
    fake.files.set(`${WS}/1/assets/images/b.png`, new Uint8Array([1, 2]));
    await act(() => api(hook).switchToProjectAndResetViewport('p2'));
    await act(() => graph(hook).pasteClipboard());
    const contents = nodesOf(hook).map((each) => each.content!);
    expect(contents).toHaveLength(2);
    for (const content of contents) {
      expect(content).toMatch(/^assets\/images\/paste_\d+_[0-9a-z]{6}\.png$/);
      expect(fake.files.get(`${WS}/p2/${content}`)).toBeInstanceOf(Uint8Array);
    }
  });

  it('fails the paste with its toast when a medium cannot be copied', async () => {
    const hook = await copied();
    await act(() => api(hook).switchToProjectAndResetViewport('p2'));
    await act(() => graph(hook).pasteClipboard());
    expect(nodesOf(hook)).toEqual([]);
    expect(api(hook).toastMessage).toBe('粘贴节点失败');
  });
});

describe('groups and colours', () => {
  const three = () => ['a', 'b', 'c'].map((id) => node(id, { groupColor: '#445566' }));

  it.each([
    ['the key keeps the tint', () => press('g', { ctrlKey: true }), '#445566'],
    ['the toolbar clears it', (hook: Hook) => act(() => graph(hook).onGroupToggle(true)), undefined],
    [
      'the frame button keeps it',
      (hook: Hook) => act(() => graph(hook).onUngroup(nodesOf(hook)[0].groupId!)),
      '#445566',
    ],
  ])('grouping three and ungrouping: %s', async (_name, ungroup, color) => {
    const hook = await mountWorkspace();
    setGraph(hook, three());
    select(hook, ['a', 'b', 'c']);
    press('g', { metaKey: true });
    const groupIds = new Set(nodesOf(hook).map((each) => each.groupId));
    expect(groupIds.size).toBe(1);
    expect([...groupIds][0]).toMatch(/^[0-9a-z]{7}$/);
    act(() => {
      graph(hook).onStartEditingGroup([...groupIds][0]!, '');
      graph(hook).onCommitGroupName([...groupIds][0]!, 'Scene');
    });
    expect(nodesOf(hook).map((each) => each.groupName)).toEqual(['Scene', 'Scene', 'Scene']);
    select(hook, ['a']);
    ungroup(hook);
    for (const member of nodesOf(hook)) {
      expect(member).not.toHaveProperty('groupId');
      expect(member).not.toHaveProperty('groupName');
      expect(member.groupColor).toBe(color);
    }
    expect(api(hook).interaction.interaction.selectedNodeIds).toEqual([]);
    expect(api(hook).undo.undoHistory.undoSize).toBe(0);
  });

  it('colours the selected nodes and closes the picker when asked', async () => {
    const hook = await mountWorkspace();
    setGraph(hook, three());
    select(hook, ['a', 'c']);
    act(() => api(hook).interaction.updateInteraction({ isColorPickerOpen: true }));
    act(() => graph(hook).onColorChange('#ff0000', true));
    expect(nodesOf(hook).map((each) => each.groupColor)).toEqual(['#ff0000', '#445566', '#ff0000']);
    expect(api(hook).interaction.interaction.isColorPickerOpen).toBe(false);
  });
});

describe('delete', () => {
  it('removes the node with its edges and saves at once', async () => {
    const hook = await mountWorkspace();
    setGraph(hook, [node('a'), node('b'), node('c')], [createEdge('a', 'right', 'b'), createEdge('b', 'right', 'c')]);
    await advance(300);
    select(hook, ['b']);
    press('Delete');
    await act(() => flushAsync());
    // no autosave timer has run: the delete saved by itself
    expect(projectFile('1')!.nodes.map((each) => each.id)).toEqual(['a', 'c']);
    expect(projectFile('1')!.edges).toEqual([]);
    expect(listAppLogs().some((entry) => entry.message === 'Delete selection succeeded')).toBe(true);
  });

  it('keeps the deletion and says so in the exit dialog when the save fails', async () => {
    const hook = await mountWorkspace();
    setGraph(hook, [node('a'), node('b')]);
    await advance(300);
    fake.failures.set(`${WS}/1`, '磁盘已满');
    select(hook, ['a']);
    await act(() => graph(hook).deleteSelection());
    expect(nodesOf(hook).map((each) => each.id)).toEqual(['b']);
    expect(api(hook).exit.exitSaveError).toBe(DELETE_SAVE_FAILED_TEXT);
  });
});

describe('keyboard and wheel', () => {
  function stage(hook: Hook, html = '') {
    const element = document.createElement('div');
    // a test fixture; the interface never builds DOM from strings
    element.innerHTML = html;
    document.body.append(element);
    vi.spyOn(element, 'getBoundingClientRect').mockReturnValue({
      ...STAGE_RECT,
      x: 0,
      y: 0,
      right: 1600,
      bottom: 900,
      toJSON: () => ({}),
    });
    act(() => api(hook).editing.shortcuts.bindStage(element));
    return element;
  }
  function wheel(target: Element, init: WheelEventInit) {
    const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: 800, clientY: 450, ...init });
    act(() => void target.dispatchEvent(event));
    return event;
  }

  it.each([
    {
      name: 'keys in a typing target do nothing on the canvas',
      async run(hook: Hook) {
        const input = document.createElement('textarea');
        document.body.append(input);
        input.focus();
        for (const key of ['n', 'v', '3', 'Delete']) press(key, {}, input);
        press('z', { ctrlKey: true }, input);
        expect(nodesOf(hook).map((each) => [each.rating, each.isDiscarded])).toEqual([
          [undefined, undefined],
          [undefined, undefined],
        ]);
        expect(api(hook).undo.undoHistory.undoSize).toBe(0);
      },
    },
    {
      name: '3 rates both selected nodes and 0 clears them',
      async run(hook: Hook) {
        expect(press('3').defaultPrevented).toBe(true);
        expect(nodesOf(hook).map((each) => each.rating)).toEqual([3, 3]);
        expect(api(hook).toastMessage).toBe('已标记为 3 星');
        press('0');
        expect(nodesOf(hook).every((each) => !('rating' in each))).toBe(true);
        expect(api(hook).toastMessage).toBe('已清除节点评级');
        expect(api(hook).undo.undoHistory.undoSize).toBe(2);
      },
    },
    {
      name: 'holding V marks once',
      async run(hook: Hook) {
        press('v');
        press('v', { repeat: true });
        press('v', { repeat: true });
        expect(nodesOf(hook).map((each) => each.isDiscarded)).toEqual([true, true]);
        expect(api(hook).toastMessage).toBe('已标记为淘汰');
        press('v');
        expect(nodesOf(hook).every((each) => !('isDiscarded' in each))).toBe(true);
        expect(api(hook).toastMessage).toBe('已恢复所选节点');
      },
    },
    {
      name: 'N opens the one selected node’s note, P toggles its controls, N closes it',
      async run(hook: Hook) {
        select(hook, ['a']);
        press('n');
        const state = () => api(hook).interaction.interaction;
        expect([state().openNoteIds.has('a'), state().hiddenNoteControlIds.has('a')]).toEqual([true, true]);
        press('p');
        press('p', { repeat: true });
        expect(state().hiddenNoteControlIds.has('a')).toBe(false);
        press('n');
        expect(state().openNoteIds.has('a')).toBe(false);
      },
    },
    {
      name: 'Space is held between its press and release',
      async run(hook: Hook) {
        expect(press(' ', { code: 'Space' }).defaultPrevented).toBe(true);
        expect(api(hook).editing.shortcuts.isSpaceHeld).toBe(true);
        act(() => void window.dispatchEvent(new KeyboardEvent('keyup', { key: ' ', code: 'Space' })));
        expect(api(hook).editing.shortcuts.spaceHeldRef.current).toBe(false);
      },
    },
    {
      name: 'Cmd + = at 4.5 gives 5 and Cmd + − at 0.11 gives 0.1',
      async run(hook: Hook) {
        act(() => api(hook).document.set.zoom(4.5));
        press('=', { ctrlKey: true });
        expect(api(hook).document.zoom).toBe(5);
        act(() => api(hook).document.set.zoom(0.11));
        press('-', { ctrlKey: true });
        expect(api(hook).document.zoom).toBe(0.1);
      },
    },
    {
      name: 'Cmd + 0 with no nodes shows the world origin at the stage centre at zoom 1',
      async run(hook: Hook) {
        setGraph(hook, []);
        act(() => {
          api(hook).document.set.zoom(2);
          api(hook).document.set.pan({ x: -300, y: 70 } as never);
        });
        expect(press('0', { ctrlKey: true }).defaultPrevented).toBe(true);
        expect(api(hook).document.zoom).toBe(1);
        expect(api(hook).document.pan).toEqual({ x: 800, y: 450 });
      },
    },
    {
      name: 'Delete with only a box-selected edge deletes the edge',
      async run(hook: Hook) {
        const edge = createEdge('b', 'right', 'a');
        act(() => api(hook).setEdgesAndPersist([createEdge('a', 'right', 'b'), edge]));
        select(hook, []);
        act(() => api(hook).interaction.updateInteraction({ boxSelectedEdgeIds: new Set([edge.id]) }));
        press('Delete');
        await act(() => flushAsync());
        expect(api(hook).document.edges.map((each) => each.source)).toEqual(['a']);
        expect(nodesOf(hook)).toHaveLength(2);
      },
    },
    {
      name: 'a wheel over the settings list scrolls the list, not the canvas',
      async run(hook: Hook) {
        const element = stage(hook, '<div class="settings-scroll-area"><p>row</p></div>');
        act(() => api(hook).document.set.pan(stagePoint(0, 0)));
        const event = wheel(element.querySelector('p')!, { deltaY: 120 });
        expect(event.defaultPrevented).toBe(false);
        expect(api(hook).document.pan).toEqual({ x: 0, y: 0 });
        expect(wheel(element, { deltaY: 120, deltaX: 10 }).defaultPrevented).toBe(true);
        expect(api(hook).document.pan).toEqual({ x: -10, y: -120 });
      },
    },
    {
      name: 'one 200 px Ctrl + wheel from zoom 1 gives about 0.37, not 0.1',
      async run(hook: Hook) {
        act(() => api(hook).document.set.pan(stagePoint(0, 0)));
        wheel(stage(hook), { deltaY: 200, ctrlKey: true });
        expect(api(hook).document.zoom).toBeCloseTo(0.37, 2);
        // the world point under the pointer stays under it
        expect(api(hook).document.pan.x).toBeCloseTo(800 - 800 * Math.exp(-1), 6);
      },
    },
  ])('$name', async ({ run }) => {
    const hook = await mountWorkspace();
    setGraph(hook, [node('a'), node('b')]);
    select(hook, ['a', 'b']);
    await run(hook);
  });
});
