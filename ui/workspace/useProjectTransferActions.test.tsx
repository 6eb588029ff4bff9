import { act, renderHook, type RenderHookResult } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { clearCloudAccountId } from '../foundation/storage';
import {
  APP_LOCAL_DATA,
  HOME,
  flushAsync,
  installFakeStorageShell,
  type FakeStorageShell,
} from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import { fitViewportToNodes, stagePoint } from '../canvas/geometry';
import { nodeSizeFunctions } from '../canvas/nodeSize';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from './state/useCanvasWorkspace';

const WS = `${APP_LOCAL_DATA}/workspace`;
const START = 1_700_000_000_000;
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);

// every toast as it is asked for: several can follow each other within one render
const toastLog = vi.hoisted(() => ({ shown: [] as string[] }));
vi.mock('./state/useToast', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./state/useToast')>();
  const recorders = new WeakMap<(message: string) => void, (message: string) => void>();
  return {
    useToast: (t: (key: string) => string) => {
      const toast = actual.useToast(t);
      let showToast = recorders.get(toast.showToast);
      if (!showToast) {
        showToast = (message: string) => {
          toastLog.shown.push(message);
          toast.showToast(message);
        };
        recorders.set(toast.showToast, showToast);
      }
      return { ...toast, showToast };
    },
  };
});

let fake: FakeStorageShell;
let clock: ReturnType<typeof createManualClock>;
type Hook = RenderHookResult<CanvasWorkspaceApi, unknown>;
const api = (hook: Hook) => hook.result.current;

async function settle(rounds = 6) {
  for (let round = 0; round < rounds; round += 1) {
    await act(async () => {
      clock.advance(0);
      await flushAsync();
    });
  }
}

async function mount(): Promise<Hook> {
  const hook = renderHook(() => useCanvasWorkspace(), { wrapper: LanguageProvider });
  for (let round = 0; round < 60 && api(hook).adoption.inSyncProjectId === null; round += 1) await settle(1);
  act(() => api(hook).document.set.stageSize({ width: 800, height: 600 }));
  await act(async () => {
    clock.advance(300);
    await flushAsync();
  });
  act(() => {
    api(hook).document.set.nodes([{ id: 'old', type: 'image', x: 0, y: 0, content: 'assets/images/old.png' }]);
    api(hook).interaction.clearSelectionAndPopups(['old']);
  });
  await settle();
  toastLog.shown = [];
  return hook;
}

/** Runs one flow to its end and answers whether it succeeded. */
async function run(hook: Hook, flow: keyof CanvasWorkspaceApi['transfer']): Promise<boolean> {
  let result: unknown;
  await act(async () => {
    const pending = (api(hook).transfer[flow] as () => Promise<boolean>)();
    for (let round = 0; round < 10; round += 1) {
      clock.advance(0);
      await flushAsync();
    }
    result = await pending;
  });
  await settle();
  return result as boolean;
}

/** The view that shows every node of the canvas on the measured 800 × 600 stage. */
const fittedView = (hook: Hook) =>
  fitViewportToNodes({
    targetNodes: api(hook).document.nodes,
    canvas: { width: 800, height: 600 },
    ...nodeSizeFunctions(api(hook).ui.uiPreferences.node_scale),
  });

const logged = (message: string) => listAppLogs().filter((entry) => entry.message === message);
const projectIds = (hook: Hook) => api(hook).store.projects.map((record) => record.id);

const inspection = (nodes: unknown[], assetCount: number, extra: Record<string, unknown> = {}) => ({
  projectName: 'Trip',
  snapshotJson: JSON.stringify({ nodes, edges: [], historyItems: [], ...extra }),
  assetCount,
  totalAssetBytes: assetCount * 10,
});

beforeEach(() => {
  localStorage.clear();
  clearCloudAccountId();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  resetAppLogsKeyForTests();
  clock = createManualClock(START);
  setClock(clock);
  fake = installFakeStorageShell(START);
  fake.dirs.add(`${WS}/1/assets/images`);
  fake.files.set(`${WS}/1/assets/images/old.png`, PNG);
  fake.dirs.add('/out');
  toastLog.shown = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  fake.uninstall();
  setClock(null);
  vi.restoreAllMocks();
});

describe('saving the open project elsewhere', () => {
  it('writes a .zelk file after saving the project, and a cancelled panel ends quietly', async () => {
    const hook = await mount();
    const answers: unknown[] = [null, '/out/Trip.zelk'];
    const asked: unknown[] = [];
    fake.shell.handle('plugin:dialog|save', (args) => {
      asked.push(args.options);
      return answers.shift();
    });

    await expect(run(hook, 'handleExportProject')).resolves.toBe(false);
    expect(toastLog.shown).toEqual(['正在整理工程文件…']);
    expect(fake.files.has('/out/Trip.zelk')).toBe(false);
    // no save folder chosen: the panel opens at home, offering the name the project shows
    expect(asked[0]).toEqual({
      title: '保存 ZelkAI 工程',
      defaultPath: `${HOME}/未命名项目.zelk`,
      filters: [{ name: 'ZelkAI 工程', extensions: ['zelk'] }],
    });
    expect(api(hook).store.projectName).toBe('untitled');

    toastLog.shown = [];
    await expect(run(hook, 'handleExportProject')).resolves.toBe(true);
    expect(toastLog.shown).toEqual(['正在整理工程文件…', '工程文件已保存']);
    const saved = JSON.parse(fake.text('/out/Trip.zelk')!) as {
      project: { name: string; snapshot: { nodes: Array<{ content: string }> } };
    };
    expect(saved.project.snapshot.nodes[0].content).toMatch(/^zelk-asset:\/\//);
    expect(JSON.parse(fake.text(`${WS}/1/project.json`)!).nodes[0].id).toBe('old');
    // the file the user named names the project, in the list and inside the file
    expect(saved.project.name).toBe('Trip');
    expect(api(hook).store.projectName).toBe('Trip');
    expect(api(hook).store.projects).toEqual([{ id: '1', name: 'Trip' }]);
  });

  it.each(['handleExportProject', 'handleExportPortableProjectFolder'] as const)(
    '%s stops with one text when the save before it fails',
    async (flow) => {
      const hook = await mount();
      fake.failures.set(`${WS}/1`, '磁盘已满');
      await expect(run(hook, flow)).resolves.toBe(false);
      expect(toastLog.shown).toEqual(['当前工程尚未保存成功，请重试后再导出']);
      expect(fake.shell.calls.filter((call) => call.command.startsWith('plugin:dialog|'))).toEqual([]);
    },
  );

  // the host's own text reaches the user beneath the flow's text, and stays in the log
  it.each([
    { folder: '/ro', reason: 'failed to write file at path: /ro/Trip.zelk: Read-only file system' },
    { folder: '/full', reason: 'failed to write file at path: /full/Trip.zelk: No space left on device' },
  ])('a .zelk file the host cannot write into $folder shows why', async ({ folder, reason }) => {
    const hook = await mount();
    fake.dirs.add(folder);
    fake.failures.set(folder, reason);
    fake.shell.handle('plugin:dialog|save', () => `${folder}/Trip.zelk`);

    await expect(run(hook, 'handleExportProject')).resolves.toBe(false);
    expect(toastLog.shown).toEqual(['正在整理工程文件…', `工程文件保存失败\n${reason}`]);
    expect(logged('Failed to export portable project')).toMatchObject([{ category: 'project-save', details: reason }]);
  });

  it('exports a portable folder; a host refusal shows the fixed text with the refusal beneath', async () => {
    const hook = await mount();
    fake.shell.handle('plugin:dialog|save', () => '/out/Demo');
    let refusal: string | null = '便携工程路径未获得访问授权';
    fake.shell.handle('export_portable_project_folder', () => {
      if (refusal) throw refusal;
      return inspection([], 1);
    });

    await expect(run(hook, 'handleExportPortableProjectFolder')).resolves.toBe(false);
    expect(toastLog.shown).toEqual(['正在复制工程素材并校验…', '便携工程文件夹保存失败\n便携工程路径未获得访问授权']);
    expect(logged('Failed to export portable project folder')).toMatchObject([
      { category: 'project-save', level: 'error', details: '便携工程路径未获得访问授权' },
    ]);

    refusal = null;
    toastLog.shown = [];
    await expect(run(hook, 'handleExportPortableProjectFolder')).resolves.toBe(true);
    expect(toastLog.shown).toEqual(['正在复制工程素材并校验…', '大型便携工程文件夹已保存']);
    expect(fake.commands('export_portable_project_folder').at(-1)).toMatchObject({
      sourceProjectDir: `${WS}/1`,
      targetPath: '/out/Demo.zelkproject',
    });
  });

  it('an unsaved medium is refused by name before the panel opens', async () => {
    const hook = await mount();
    act(() =>
      api(hook).document.set.nodes([{ id: 'n', type: 'image', x: 0, y: 0, content: 'browser-media://m-1-cat.png' }]),
    );
    await expect(run(hook, 'handleExportPortableProjectFolder')).resolves.toBe(false);
    expect(toastLog.shown).toEqual([
      '正在复制工程素材并校验…',
      '素材“m-1-cat.png”尚未保存到当前工程，请先导入本地后再制作便携工程。',
    ]);
  });
});

describe('opening a portable folder as a new project', () => {
  it('adopts the imported project: its nodes, the origin view, the current model preferences', async () => {
    const hook = await mount();
    const defaults = api(hook).document.modelPreferences;
    const preferences = { ...defaults, customized: true, visibleModelIds: { ...defaults.visibleModelIds, image: [] } };
    act(() => {
      api(hook).document.set.modelPreferences(preferences);
      api(hook).document.set.zoom(1.5);
      api(hook).document.set.pan(stagePoint(40, -30));
    });
    fake.dialogAnswers.push('/in/Trip.zelkproject');
    fake.shell.handle('inspect_portable_project_folder', () => inspection([{ id: 'inspected' }], 12));
    fake.shell.handle('import_portable_project_folder', () =>
      inspection([{ id: 'n1', type: 'image', x: 0, y: 0, content: 'assets/images/a.png' }], 12),
    );

    await expect(run(hook, 'handleImportPortableProjectFolder')).resolves.toBe(true);
    expect(toastLog.shown).toEqual(['正在校验并复制便携工程素材…', '便携工程已打开，已校验 12 个素材']);
    const created = api(hook).store.currentProjectId;
    expect(created).toMatch(/^project-\d+$/);
    expect(api(hook).store.projectName).toBe('Trip');
    expect(fake.commands('import_portable_project_folder')).toEqual([
      { sourcePath: '/in/Trip.zelkproject', targetProjectDir: `${WS}/${created}` },
    ]);
    expect(api(hook).adoption.inSyncProjectId).toBe(created);
    expect(api(hook).document.nodes.map((node) => node.id)).toEqual(['n1']);
    expect(api(hook).interaction.interactionRef.current.selectedNodeIds).toEqual([]);
    expect(api(hook).document.currentViewport).toEqual(fittedView(hook));
    expect(api(hook).document.modelPreferences).toEqual(preferences);
    expect(JSON.parse(fake.text(`${WS}/${created}/project.json`)!).nodes[0].id).toBe('n1');
  });

  it.each([
    {
      name: 'a refused inspection',
      setup: () =>
        fake.shell.handle('inspect_portable_project_folder', () =>
          Promise.reject('便携工程文件夹扩展名必须为 .zelkproject'),
        ),
      details: '便携工程文件夹扩展名必须为 .zelkproject',
      toast: '便携工程文件夹打开失败\n便携工程文件夹扩展名必须为 .zelkproject',
      saved: false,
    },
    {
      name: 'a broken snapshot',
      setup: () =>
        fake.shell.handle('inspect_portable_project_folder', () => ({
          ...inspection([], 0),
          snapshotJson: '{"nodes":',
        })),
      details: expect.stringContaining('便携工程的 project.json 已损坏'),
      toast: '便携工程的 project.json 已损坏',
      saved: false,
    },
    {
      name: 'a changed medium found by the import',
      setup: () => {
        fake.shell.handle('inspect_portable_project_folder', () => inspection([], 1));
        fake.shell.handle('import_portable_project_folder', () => Promise.reject('素材校验失败：assets/images/a.png'));
      },
      details: '素材校验失败：assets/images/a.png',
      toast: '便携工程文件夹打开失败\n素材校验失败：assets/images/a.png',
      saved: true,
    },
  ])('$name leaves the previous project on the canvas and in the store', async ({ setup, details, toast, saved }) => {
    const hook = await mount();
    const writesBefore = fake.commands('write_project_file_compact').length;
    setup();
    fake.dialogAnswers.push('/in/Trip.zelkproject');

    await expect(run(hook, 'handleImportPortableProjectFolder')).resolves.toBe(false);
    expect(toastLog.shown.at(-1)).toBe(toast);
    expect(logged('Failed to import portable project folder')).toMatchObject([{ category: 'project-save', details }]);
    expect(projectIds(hook)).toEqual(['1']);
    expect(api(hook).store.currentProjectId).toBe('1');
    expect(api(hook).document.nodes.map((node) => node.id)).toEqual(['old']);
    expect(fake.commands('write_project_file_compact').length > writesBefore).toBe(saved);
    expect([...fake.dirs].filter((dir) => dir.startsWith(`${WS}/project-`))).toEqual([]);
  });

  it('a cancelled folder panel saves and creates nothing', async () => {
    const hook = await mount();
    const writesBefore = fake.commands('write_project_file_compact').length;
    await expect(run(hook, 'handleImportPortableProjectFolder')).resolves.toBe(false);
    expect(toastLog.shown).toEqual([]);
    expect(fake.commands('write_project_file_compact')).toHaveLength(writesBefore);
    expect(fake.commands('inspect_portable_project_folder')).toEqual([]);
  });
});

describe('opening a .zelk file as a new project', () => {
  const document = (snapshot: Record<string, unknown>) =>
    JSON.stringify({
      kind: 'zelk-ai-studio-project',
      version: 1,
      createdAt: '2026-01-01T00:00:00.000Z',
      project: { name: 'From: file', snapshot: { edges: [], historyItems: [], ...snapshot } },
      assets: [
        { id: 'asset_1', originalRef: 'assets/images/x.png', name: 'x.png', mimeType: 'image/png', base64: 'iVBORw==' },
      ],
    });

  // bytes of this realm: the shell wrapper tells byte answers apart by their type
  const bytes = (text: string) => Uint8Array.from(new TextEncoder().encode(text));

  it('restores the media under assets/, keeps the stored name and shows every node', async () => {
    const hook = await mount();
    fake.files.set(
      '/in/a.zelk',
      bytes(
        document({
          nodes: [
            { id: 'z', type: 'image', x: 4000, y: 3000, content: 'zelk-asset://asset_1' },
            { id: 'y', type: 'text', x: 5200, y: 3600, content: 'far' },
          ],
          // a view from another window: it would show none of the nodes here
          viewport: { zoom: 2, centerX: 5, centerY: 6 },
        }),
      ),
    );
    fake.dialogAnswers.push('/in/a.zelk');

    const opened = await run(hook, 'handleImportProject');
    expect(opened).toBe(true);
    expect(toastLog.shown).toEqual(['正在打开工程文件…', '工程已作为新项目打开']);
    const created = api(hook).store.currentProjectId;
    expect(api(hook).store.projectName).toBe('From: file');
    const content = String(api(hook).document.nodes[0].content);
    expect(content).toMatch(/^assets\/images\/asset_1\.png$/);
    expect(fake.files.get(`${WS}/${created}/${content}`)).toEqual(new Uint8Array([0x89, 0x50, 0x4e, 0x47]));
    const fitted = fittedView(hook);
    expect(fitted.centerX).toBeGreaterThan(4000);
    for (let round = 0; round < 20 && api(hook).document.zoom !== fitted.zoom; round += 1) {
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 20));
      });
    }
    expect(api(hook).document.currentViewport).toEqual(fitted);
  });

  it('a file naming an unlisted medium is refused before the open project is saved', async () => {
    const hook = await mount();
    const writesBefore = fake.commands('write_project_file_compact').length;
    fake.files.set('/in/b.zelk', bytes(document({ nodes: [{ id: 'z', content: 'zelk-asset://missing' }] })));
    fake.dialogAnswers.push('/in/b.zelk');
    await expect(run(hook, 'handleImportProject')).resolves.toBe(false);
    expect(toastLog.shown).toEqual(['工程文件缺少 1 个素材，无法完整恢复']);
    expect(logged('Failed to import portable project')).toHaveLength(1);
    expect(fake.commands('write_project_file_compact')).toHaveLength(writesBefore);
    expect(projectIds(hook)).toEqual(['1']);
    expect(api(hook).document.nodes.map((node) => node.id)).toEqual(['old']);
  });
});
