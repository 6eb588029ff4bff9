import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RAIL_ACCOUNT_TEST_ID } from '../chrome/ToolbarRail';
import { installFakeCloudFetch, jsonAnswer } from '../foundation/cloud/fakeCloudFetch';
import { resetCloudTokenForTests } from '../foundation/cloudToken';
import { createManualClock, DELAYS, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { TEST_IDS } from '../foundation/testIds';
import {
  APP_LOCAL_DATA,
  flushAsync,
  installFakeStorageShell,
  type FakeStorageShell,
} from '../projects/fakeStorageShell';
import { EXIT_CONFIRM_TEXTS } from '../projects/guards/ExitConfirmDialog';
import { CLOSE_REQUESTED_EVENT } from '../projects/guards/useCloseSequence';
import { resetStorageLocationForTests, setSavePath } from '../projects/storageLocation';
import { WINDOW_EVENTS } from '../foundation/events';
import { scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { PROJECT_UNLOCK_DIALOG_TEST_ID } from '../chrome/ProjectLockDialogs';
import { CanvasWorkspace } from './CanvasWorkspace';
import { getMountedWorkspace } from './mountedWorkspace';
import { drawableNodes } from './WorkspaceStage';
import type { CanvasNode } from '../canvas/model';

// each drawing of a card takes its sizes once: counted per node, to see which cards a change redraws
const drawnCards = vi.hoisted(() => new Map<string, number>());
vi.mock('../node-card/cardModel', async (original) => {
  const real = await original<typeof import('../node-card/cardModel')>();
  return {
    ...real,
    cardSizes: (...args: Parameters<typeof real.cardSizes>) => {
      drawnCards.set(args[1].id, (drawnCards.get(args[1].id) ?? 0) + 1);
      return real.cardSizes(...args);
    },
  };
});

let clock: ReturnType<typeof createManualClock>;

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  clock = createManualClock(1_700_000_000_000);
  setClock(clock);
  URL.createObjectURL = vi.fn(() => 'blob:diagnostics');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => setClock(null));

// the whole root with its lazily loaded log window: slow on a busy machine
describe('the workspace root in a browser page', { timeout: 20_000 }, () => {
  it('shows the toast of "导出诊断" above the log window, for 3 s, and registers itself while mounted', async () => {
    const view = render(
      <LanguageProvider>
        <CanvasWorkspace />
      </LanguageProvider>,
    );
    await act(() => flushAsync());
    expect(getMountedWorkspace()).not.toBeNull();
    // the log window opens from the account menu at the rail
    fireEvent.click(screen.getByTestId(RAIL_ACCOUNT_TEST_ID));
    // the menu is loaded when first opened
    const menu = await screen.findByTestId(TEST_IDS.zelkMenu, undefined, { timeout: 10_000 });
    fireEvent.click(within(menu).getByText('运行日志'));
    expect(screen.queryByTestId(TEST_IDS.zelkMenu)).toBeNull();
    fireEvent.click(await screen.findByText('导出诊断', undefined, { timeout: 10_000 }));
    const toast = screen.getByTestId(TEST_IDS.toast);
    const backdrop = screen.getByTestId(TEST_IDS.runtimeLogsBackdrop);
    expect(Number(toast.style.zIndex)).toBeGreaterThan(Number(backdrop.style.zIndex));
    await act(async () => clock.advance(2_999));
    expect(screen.queryByTestId(TEST_IDS.toast)).not.toBeNull();
    await act(async () => clock.advance(1));
    expect(screen.queryByTestId(TEST_IDS.toast)).toBeNull();
    view.unmount();
    expect(getMountedWorkspace()).toBeNull();
  });
});

describe('the account contact in the menu', { timeout: 20_000 }, () => {
  it.each([
    ['a stored token', 'tok-1', ['GET /api/auth/me'], '13800138000'],
    ['no token', null, [], '未读取到登录账号'],
  ])('with %s the root syncs the contact once at mount and the menu shows it', async (_, token, requests, shown) => {
    resetCloudTokenForTests();
    const cloud = installFakeCloudFetch();
    if (token) localStorage.setItem('zelk_ai_studio_cloud_token', token);
    cloud.on('GET /api/auth/me', () =>
      jsonAnswer(200, { user: { id: 'u1', account: 'me@example.com', phone: ' 13800138000 ' }, starBalance: 1 }),
    );
    try {
      const view = render(
        <LanguageProvider>
          <CanvasWorkspace />
        </LanguageProvider>,
      );
      await act(() => flushAsync());
      expect(cloud.paths().filter((path) => path === 'GET /api/auth/me')).toEqual(requests);
      fireEvent.click(screen.getByTestId(RAIL_ACCOUNT_TEST_ID));
      expect(within(screen.getByTestId(TEST_IDS.zelkMenu)).getByText(shown)).toBeTruthy();
      view.unmount();
    } finally {
      cloud.restore();
      resetCloudTokenForTests();
    }
  });
});

describe('a node added from the rail', { timeout: 20_000 }, () => {
  it('is the selection, as every guarded insert selects what it adds', async () => {
    const view = render(
      <LanguageProvider>
        <CanvasWorkspace />
      </LanguageProvider>,
    );
    await act(() => flushAsync());
    for (const type of ['image', 'video']) {
      fireEvent.click(screen.getByTestId('rail-add-node'));
      fireEvent.click(screen.getByTestId(`add-node-${type}`));
      await act(() => flushAsync());
      const { nodes, selectedNodeIds } = getMountedWorkspace()!.read();
      const added = nodes.at(-1)!;
      expect(added.type).toBe(type);
      expect(selectedNodeIds).toEqual([added.id]);
      const cards = screen.getAllByTestId(TEST_IDS.canvasNode);
      const zOf = (id: string) => Number(cards.find((card) => card.dataset.nodeId === id)!.style.zIndex);
      expect(nodes.filter((node) => node.id !== added.id).every((node) => zOf(node.id) < zOf(added.id))).toBe(true);
    }
    view.unmount();
  });
});

describe("a keystroke in a card's prompt", { timeout: 20_000 }, () => {
  it('holds the text at once and, once the keys pause, redraws that card and the one it is tied to, not the others', async () => {
    const view = render(
      <LanguageProvider>
        <CanvasWorkspace />
      </LanguageProvider>,
    );
    await act(() => flushAsync());
    const workspace = getMountedWorkspace()!;
    act(() => {
      workspace.setNodes([
        { id: 'feed', type: 'text', x: 0, y: 0, content: '灯塔' },
        { id: 'typed', type: 'image', x: 500, y: 0 },
        ...['a', 'b', 'c'].map((id, index) => ({ id, type: 'image' as const, x: 900 + index * 400, y: 0 })),
      ]);
      workspace.setEdgesAndPersist([
        { id: 'e', source: 'feed', target: 'typed', sourceHandle: 'right', targetHandle: 'left' },
      ]);
    });
    await act(() => flushAsync());
    const card = screen.getAllByTestId(TEST_IDS.canvasNode).find((entry) => entry.dataset.nodeId === 'typed')!;
    fireEvent.mouseDown(card);
    fireEvent.mouseUp(card);
    fireEvent.click(card);
    await act(() => flushAsync());
    const editor = within(card).getByTestId(TEST_IDS.canvasNodePromptInput);

    drawnCards.clear();
    editor.textContent = 'a lighthouse';
    fireEvent.input(editor);
    await act(() => flushAsync());
    // held at once, for a save, a switch or an undo step; drawn once the keys pause
    expect(workspace.read().nodes.find((node) => node.id === 'typed')?.promptText).toBe('a lighthouse');
    await act(async () => clock.advance(DELAYS.typedPromptRedraw - 1));
    expect(Object.fromEntries(drawnCards)).toEqual({});
    await act(async () => clock.advance(1));
    expect(Object.fromEntries(drawnCards)).toEqual({ typed: expect.any(Number), feed: expect.any(Number) });
    view.unmount();
  });
});

describe('drawable nodes', () => {
  it('leaves out what cannot be drawn: no id, a second copy of an id, a centre that is not a number', () => {
    const nodes = [
      { id: 'a', type: 'text', x: 0, y: 0 },
      { id: 'a', type: 'text', x: 5, y: 5 },
      { id: 'b', type: 'image', x: Number.NaN, y: 0 },
      { type: 'text', x: 0, y: 0 },
      { id: 'c', type: 'unknown', x: 1, y: 2 },
    ] as unknown as CanvasNode[];
    expect(drawableNodes(nodes).map((node) => [node.id, node.x])).toEqual([
      ['a', 0],
      ['c', 1],
    ]);
  });
});

describe('where the project is kept, in the desktop window', { timeout: 30_000 }, () => {
  let fake: FakeStorageShell;
  beforeEach(() => {
    fake = installFakeStorageShell();
  });
  afterEach(() => fake.uninstall());

  it.each([
    { name: 'no save folder chosen', chosen: null, kept: `${APP_LOCAL_DATA}/workspace`, saysNoFolder: true },
    { name: 'a chosen save folder', chosen: '/mnt/projects', kept: '/mnt/projects', saysNoFolder: false },
  ])(
    'with $name the exit confirmation names the folder the account menu shows',
    async ({ chosen, kept, saysNoFolder }) => {
      if (chosen) {
        fake.dirs.add(chosen);
        setSavePath(chosen);
      }
      render(
        <LanguageProvider>
          <CanvasWorkspace />
        </LanguageProvider>,
      );
      for (let round = 0; round < 20; round += 1) await act(() => flushAsync());
      fireEvent.click(screen.getByTestId(RAIL_ACCOUNT_TEST_ID));
      const menu = await screen.findByTestId(TEST_IDS.zelkMenu, undefined, { timeout: 10_000 });
      fireEvent.click(within(menu).getByRole('button', { name: /保存设置/ }));
      expect(within(menu).getByTitle(kept)).not.toBeNull();

      await act(async () => {
        fake.shell.emit(CLOSE_REQUESTED_EVENT, null);
        for (let round = 0; round < 10; round += 1) await flushAsync();
      });
      const dialog = await screen.findByTestId(TEST_IDS.exitConfirmDialog, undefined, { timeout: 10_000 });
      expect(within(dialog).getByTestId(TEST_IDS.exitConfirmSavePath).textContent).toBe(`保存路径: ${kept}`);
      expect(within(dialog).queryByText(EXIT_CONFIRM_TEXTS.noSavePath) !== null).toBe(saysNoFolder);
      expect(within(dialog).queryByText(EXIT_CONFIRM_TEXTS.configurePath) !== null).toBe(saysNoFolder);
    },
  );
});

describe('a locked project that waits for its password', { timeout: 20_000 }, () => {
  it('draws nothing of its canvas behind the prompt, and draws it once unlocked', async () => {
    const view = render(
      <LanguageProvider>
        <CanvasWorkspace />
      </LanguageProvider>,
    );
    await act(() => flushAsync());
    const workspace = getMountedWorkspace()!;
    act(() =>
      workspace.setNodes([
        { id: 'secret-card', type: 'text', x: 0, y: 0, content: 'SECRET-CARD-TEXT', name: 'SECRET-NAME' },
      ]),
    );
    await act(() => flushAsync());
    expect(document.body.textContent).toContain('SECRET-NAME');
    const projectId = workspace.read().projectId!;
    // a lock set in this namespace, read again as on an account change (which forgets unlocks)
    localStorage.setItem(
      scopedStorageKey(SCOPED_KEYS.projectLocks),
      JSON.stringify({ [projectId]: { password: 'pw', updatedAt: 1 } }),
    );
    act(() => void window.dispatchEvent(new Event(WINDOW_EVENTS.cloudAccountScopeChanged)));
    const prompt = await screen.findByTestId(PROJECT_UNLOCK_DIALOG_TEST_ID, undefined, { timeout: 10_000 });
    expect(document.querySelector('[data-node-id]')).toBeNull();
    expect(document.body.textContent).not.toContain('SECRET');
    // the nodes are kept, only not drawn
    expect(workspace.read().nodes.map((node) => node.id)).toEqual(['secret-card']);

    fireEvent.change(within(prompt).getByLabelText('解锁项目', { selector: 'input' }), { target: { value: 'pw' } });
    fireEvent.submit(prompt);
    await screen.findByText('SECRET-NAME', undefined, { timeout: 10_000 });
    expect(screen.queryByTestId(PROJECT_UNLOCK_DIALOG_TEST_ID)).toBeNull();
    view.unmount();
  });
});
