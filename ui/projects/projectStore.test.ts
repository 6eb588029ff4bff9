import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setClock, createManualClock, DELAYS } from '../foundation/clock';
import { WINDOW_EVENTS } from '../foundation/events';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { setCloudAccountId, scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { setShellBridge } from '../shell';
import { APP_LOCAL_DATA, flushAsync, installFakeStorageShell, type FakeStorageShell } from './fakeStorageShell';
import { createProjectStore, PROJECT_STORE_LOG, type ProjectStoreEngine } from './projectStore';
import { saveCurrentSnapshot } from './saveCurrentSnapshot';
import { createEmptyProjectSnapshot, normalizeProjectSnapshot, type ProjectSnapshot } from './snapshot';
import { resetStorageLocationForTests } from './storageLocation';

const WS = `${APP_LOCAL_DATA}/workspace`;
const SAVE = '/media/disk/Zelk';
const key = (name: string) => scopedStorageKey(name);
const graph = (...ids: string[]): ProjectSnapshot => ({
  ...createEmptyProjectSnapshot(),
  nodes: ids.map((id) => ({ id, type: 'text', x: 0, y: 0 })),
});
const fileText = (snapshot: ProjectSnapshot) => JSON.stringify(snapshot, null, 2);

let fake: FakeStorageShell;
let clock: ReturnType<typeof createManualClock>;
const stops: Array<() => void> = [];

function startStore(): ProjectStoreEngine {
  const store = createProjectStore();
  stops.push(store.start());
  return store;
}

async function hydrated(store: ProjectStoreEngine): Promise<ProjectStoreEngine> {
  for (let round = 0; round < 50 && !store.getState().isHydrated; round += 1) await flushAsync();
  await store.whenIdle();
  return store;
}

beforeEach(() => {
  localStorage.clear();
  resetStorageLocationForTests();
  resetAppLogsKeyForTests();
  clock = createManualClock(1_700_000_000_000);
  setClock(clock);
  fake = installFakeStorageShell(1_700_000_000_000);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  while (stops.length) stops.pop()!();
  fake.uninstall();
  setClock(null);
  vi.restoreAllMocks();
});

describe('hydration on the desktop', () => {
  it('starts with the default project and writes project.json before the meta file on the first save', async () => {
    const store = await hydrated(startStore());
    expect(store.getState()).toMatchObject({
      projects: [{ id: '1', name: 'untitled' }],
      currentProjectId: '1',
      saveStatus: 'idle',
      isHydrated: true,
    });
    await store.saveProjectSnapshot('1', graph('a'));
    await store.whenIdle();
    const writes = fake.shell.calls
      .filter((call) => ['write_project_file_compact', 'plugin:fs|write_text_file'].includes(call.command))
      .map((call) => fake.absolute(String(call.args.path)));
    expect(writes).toEqual([`${WS}/1/project.json`, `${WS}/_zelk_studio_meta.json`]);
    expect(store.getState().saveStatus).toBe('saved');
  });

  it('takes list and open project from the meta file and that project from its file', async () => {
    localStorage.setItem(key('project_data'), JSON.stringify({ a: graph('local-a'), b: graph('local-b') }));
    fake.dirs.add(`${WS}/b`);
    fake.files.set(
      `${WS}/_zelk_studio_meta.json`,
      JSON.stringify({
        projects: [
          { id: 'a', name: 'A' },
          { id: 'b', name: 'B' },
        ],
        currentProjectId: 'b',
      }),
    );
    fake.files.set(`${WS}/b/project.json`, fileText(graph('file-b')));
    const { getState } = await hydrated(startStore());
    expect(getState()).toMatchObject({ currentProjectId: 'b', projectName: 'B' });
    expect(getState().projectData.b.nodes[0].id).toBe('file-b');
    expect(getState().projectData.a.nodes[0].id).toBe('local-a');
  });

  it.each([
    ['not JSON', '{oops'],
    ['an empty list', '{"projects":[],"currentProjectId":"x"}'],
    ['unknown ids only as null entries', '{"projects":[null],"currentProjectId":"x"}'],
  ])('keeps the local list when the meta file is %s', async (_label, text) => {
    localStorage.setItem(key('projects'), JSON.stringify([{ id: '7', name: 'seven' }]));
    localStorage.setItem(key('current_project'), '7');
    fake.files.set(`${WS}/_zelk_studio_meta.json`, text);
    const { getState } = await hydrated(startStore());
    expect(getState()).toMatchObject({ currentProjectId: '7', projectName: 'seven', isHydrated: true });
  });

  it('opens the first project when the meta file names none, and adopts the backup of a damaged file', async () => {
    fake.dirs.add(`${WS}/p`);
    fake.files.set(
      `${WS}/_zelk_studio_meta.json`,
      JSON.stringify({ projects: [{ id: 'p', name: 'P' }], currentProjectId: '' }),
    );
    fake.files.set(`${WS}/p/project.json`, '{"nodes":[');
    fake.files.set(`${WS}/p/project.json.bak`, fileText(graph('from-bak')));
    const { getState } = await hydrated(startStore());
    expect(getState().currentProjectId).toBe('p');
    expect(getState().projectData.p.nodes[0].id).toBe('from-bak');
  });

  it('lets the newer recovery copy win over an older project file and writes it back', async () => {
    fake.dirs.add(`${WS}/1`);
    fake.files.set(`${WS}/1/project.json`, fileText(graph('old-file')));
    fake.mtimes.set(`${WS}/1/project.json`, 1_000);
    localStorage.setItem(key('project_data'), JSON.stringify({ 1: graph('newer-local') }));
    localStorage.setItem(key(SCOPED_KEYS.projectSavedAt), JSON.stringify({ 1: 2_000 }));
    const store = await hydrated(startStore());
    expect(store.getState().projectData['1'].nodes[0].id).toBe('newer-local');
    expect(JSON.parse(fake.text(`${WS}/1/project.json`)!).nodes[0].id).toBe('newer-local');

    // and the file wins when it is the newer copy
    localStorage.setItem(key(SCOPED_KEYS.projectSavedAt), JSON.stringify({ 1: 1 }));
    fake.files.set(`${WS}/1/project.json`, fileText(graph('newest-file')));
    fake.mtimes.set(`${WS}/1/project.json`, 5_000);
    const second = await hydrated(startStore());
    expect(second.getState().projectData['1'].nodes[0].id).toBe('newest-file');
  });

  it('moves to the app-local workspace when the save folder fails to read, and reads the project there', async () => {
    localStorage.setItem(key(SCOPED_KEYS.savePath), SAVE);
    fake.dirs.add(`${SAVE}/1`);
    fake.files.set(`${SAVE}/1/project.json`, fileText(graph('disk')));
    fake.dirs.add(`${WS}/1`);
    fake.files.set(`${WS}/1/project.json`, fileText(graph('local-ws')));
    fake.failures.set(`${SAVE}/1/project.json`, 'Input/output error');
    const { getState } = await hydrated(startStore());
    expect(getState().saveMode).toBe('local');
    expect(getState().projectData['1'].nodes[0].id).toBe('local-ws');
    expect(getState().saveFolderFallback).toEqual({ savePath: SAVE, reason: 'Input/output error' });
  });
});

describe('the save queue', () => {
  it('shows saving until the newest task settles, and failed before a newer outcome', async () => {
    const store = await hydrated(startStore());
    fake.holdProjectWrites = true;
    const first = store.saveProjectSnapshot('1', graph('a'));
    const second = store.saveProjectSnapshot('1', graph('a', 'b'));
    expect(store.getState().saveStatus).toBe('saving');
    await flushAsync();
    fake.release();
    await first;
    expect(store.getState().saveStatus).toBe('saving');
    fake.holdProjectWrites = false;
    await flushAsync();
    fake.release();
    await second;
    await store.whenIdle();
    expect(store.getState().saveStatus).toBe('saved');
    expect(JSON.parse(fake.text(`${WS}/1/project.json`)!).nodes).toHaveLength(2);
  });

  it('marks a failed snapshot write even while a newer task is queued', async () => {
    const store = await hydrated(startStore());
    fake.holdProjectWrites = true;
    fake.failures.set(`${WS}/1/project.json`, '无法写入工程临时文件：No space left on device (os error 28)');
    const failing = store.saveProjectSnapshot('1', graph('a'));
    const next = store.saveProjectSnapshot('2', graph('b'));
    await flushAsync();
    fake.release();
    await expect(failing).rejects.toBe('无法写入工程临时文件：No space left on device (os error 28)');
    expect(store.getState()).toMatchObject({
      saveStatus: 'failed',
      saveError: '无法写入工程临时文件：No space left on device (os error 28)',
    });
    fake.holdProjectWrites = false;
    await flushAsync();
    fake.release();
    await next;
    await store.whenIdle();
    expect(store.getState().saveStatus).toBe('saved');
    expect(listAppLogs().some((entry) => entry.level === 'error' && entry.message.includes('No space left'))).toBe(
      true,
    );
  });

  it('saves an unchanged snapshot to local storage and the file again without a state change or meta write', async () => {
    const store = await hydrated(startStore());
    await store.saveProjectSnapshot('1', graph('a'));
    await store.whenIdle();
    const state = store.getState();
    const calls = fake.shell.calls.length;
    await store.saveProjectSnapshot('1', graph('a'));
    await store.whenIdle();
    expect(store.getState().projectData).toBe(state.projectData);
    const later = fake.shell.calls.slice(calls).map((call) => call.command);
    expect(later.filter((command) => command === 'write_project_file_compact')).toHaveLength(1);
    expect(later).not.toContain('plugin:fs|write_text_file');
  });

  it('keeps the normalised snapshot it is handed, whose texts the caller has made already', async () => {
    const store = await hydrated(startStore());
    const snapshot = normalizeProjectSnapshot(graph('a'));
    await store.saveProjectSnapshot('1', snapshot);
    expect(store.getState().projectData['1']).toBe(snapshot);
    expect(fake.text(`${WS}/1/project.json`)).toBe(fileText(snapshot));
  });

  it('completes in the app-local workspace when the save folder stops taking saves, and says so', async () => {
    localStorage.setItem(key(SCOPED_KEYS.savePath), SAVE);
    const store = await hydrated(startStore());
    expect(store.getState().saveMode).toBe('disk');
    fake.failures.set(SAVE, 'failed to create directory: Read-only file system');
    await store.saveProjectSnapshot('1', graph('a'));
    await store.whenIdle();
    expect(store.getState()).toMatchObject({ saveStatus: 'saved', saveMode: 'local' });
    expect(store.getState().saveFolderFallback?.savePath).toBe(SAVE);
    expect(fake.text(`${WS}/1/project.json`)).toBeDefined();
  });

  it('writes the recovery copy once saves have paused, with the latest snapshot, and within the longest wait', async () => {
    const store = await hydrated(startStore());
    const copied = () => JSON.parse(localStorage.getItem(key('project_data')) ?? '{}')['1']?.nodes[0]?.id;
    const savedLogs = () => listAppLogs().filter((entry) => entry.message === PROJECT_STORE_LOG.recoverySnapshotSaved);
    await store.saveProjectSnapshot('1', graph('a'));
    clock.advance(DELAYS.recoveryCopyQuiet - 1);
    await store.saveProjectSnapshot('1', graph('b'));
    // the file is written by each save; the copy waits for a quiet moment and then holds "b" once
    expect(JSON.parse(fake.text(`${WS}/1/project.json`)!).nodes[0].id).toBe('b');
    expect(copied()).toBeUndefined();
    clock.advance(DELAYS.recoveryCopyQuiet - 1);
    expect(copied()).toBeUndefined();
    clock.advance(1);
    expect(copied()).toBe('b');
    expect(savedLogs()).toHaveLength(1);
    // the file holds the store's own snapshot in its stored layout, the recovery copy the compact one
    const kept = store.getState().projectData['1'];
    expect(fake.text(`${WS}/1/project.json`)).toBe(fileText(kept));
    expect(localStorage.getItem(key('project_data'))).toBe(JSON.stringify({ 1: kept }));

    // saves that never pause still reach the copy once the longest wait has passed
    const names = ['c', 'd', 'e', 'f', 'g', 'h', 'i'];
    for (const name of names) {
      await store.saveProjectSnapshot('1', graph(name));
      clock.advance(DELAYS.recoveryCopyLongestWait / (names.length - 1) - 1);
    }
    expect(copied()).not.toBe('b');
    expect(savedLogs()).toHaveLength(2);
  });

  it.each<[string, (store: ProjectStoreEngine) => unknown]>([
    ['the window is about to close', () => window.dispatchEvent(new Event(WINDOW_EVENTS.writeRecoveryCopyNow))],
    ['the page is hidden for good', () => window.dispatchEvent(new Event('pagehide'))],
    ['another project opens', (store) => store.switchProject('2')],
    ['a project is made', (store) => store.createProject('P')],
  ])('writes the waiting recovery copy at once when %s', async (_, event) => {
    const store = await hydrated(startStore());
    await store.saveProjectSnapshot('1', graph('edited'));
    expect(localStorage.getItem(key('project_data'))).toBeNull();
    await event(store);
    expect(JSON.parse(localStorage.getItem(key('project_data'))!)['1'].nodes[0].id).toBe('edited');
  });

  it('keeps the recovery map in step with saves and deletions of projects whose entries came from storage', async () => {
    localStorage.setItem(
      key('projects'),
      JSON.stringify([
        { id: 'a', name: 'A' },
        { id: 'b', name: 'B' },
        { id: 'c', name: 'C' },
      ]),
    );
    localStorage.setItem(key('current_project'), 'a');
    localStorage.setItem(key('project_data'), JSON.stringify({ a: graph('x'), b: graph('y'), c: graph('z') }));
    const store = await hydrated(startStore());
    const stored = () => localStorage.getItem(key('project_data'));
    const expected = () => JSON.stringify({ ...store.getState().projectData });
    for (const step of [
      () => store.saveProjectSnapshot('a', graph('x2')),
      () => store.saveProjectSnapshot('a', graph('x2')),
      () => store.deleteProject('b'),
      () => store.saveProjectSnapshot('c', graph('z2')),
    ]) {
      await step();
      await store.whenIdle();
      expect(stored()).toBe(expected());
    }
    expect(Object.keys(JSON.parse(stored()!))).toEqual(['a', 'c']);
  });

  // each step's snapshot from the last saved one; whether its texts differ from the last ones
  const card = (id: string, x: number, content = 'text') => ({ id, type: 'text' as const, x, y: 0, content });
  const steps: Array<[string, (last: ProjectSnapshot) => ProjectSnapshot, boolean]> = [
    ['the same records in a new snapshot', (last) => ({ ...last, nodes: last.nodes.slice() }), false],
    [
      'every record new with the same texts',
      (last) => ({ ...last, nodes: last.nodes.map((node) => ({ ...node })) }),
      false,
    ],
    ['a card moved by the same width', (last) => ({ ...last, nodes: [card('a', 2), ...last.nodes.slice(1)] }), true],
    [
      'every record new, texts of the same length',
      (last) => ({ ...last, nodes: last.nodes.map((node) => ({ ...node, content: 'tExt' })) }),
      true,
    ],
    ['one card typed into', (last) => ({ ...last, nodes: [...last.nodes.slice(0, -1), card('c', 0, 'longer')] }), true],
  ];

  it('rewrites the state, the file text and the recovery copy exactly when a text changed', async () => {
    localStorage.setItem(key('project_data'), JSON.stringify({ other: graph('o') }));
    const store = await hydrated(startStore());
    let last = await (async () => {
      const first = { ...createEmptyProjectSnapshot(), nodes: [card('a', 1), card('b', 0), card('c', 0)] };
      await store.saveProjectSnapshot('1', first);
      await store.whenIdle();
      return store.getState().projectData['1'];
    })();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    for (const [name, step, changed] of steps) {
      setItem.mockClear();
      const before = store.getState().projectData;
      const next = step(last);
      await store.saveProjectSnapshot('1', next);
      await store.whenIdle();
      const copies = setItem.mock.calls.filter(([written]) => written === key('project_data'));
      expect({ name, stateChanged: store.getState().projectData !== before, copied: copies.length > 0 }).toEqual({
        name,
        stateChanged: changed,
        copied: changed,
      });
      expect(fake.text(`${WS}/1/project.json`)).toBe(fileText(next));
      expect(localStorage.getItem(key('project_data'))).toBe(JSON.stringify({ ...store.getState().projectData }));
      if (changed) last = store.getState().projectData['1'];
    }
  });

  it('still writes the durable file when local storage refuses the recovery copy, and logs only the refusal', async () => {
    const store = await hydrated(startStore());
    const setItem = Storage.prototype.setItem;
    const refuse = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, name, value) {
      if (name === key('project_data')) throw new DOMException('quota', 'QuotaExceededError');
      setItem.call(this, name, value);
    });
    await store.saveProjectSnapshot('1', graph('a'));
    await store.whenIdle();
    refuse.mockRestore();
    expect(store.getState().saveStatus).toBe('saved');
    expect(JSON.parse(fake.text(`${WS}/1/project.json`)!).nodes[0].id).toBe('a');
    const messages = listAppLogs().map((entry) => entry.message);
    expect(messages).toContain(PROJECT_STORE_LOG.recoveryCopyFailed);
    expect(messages).not.toContain(PROJECT_STORE_LOG.recoverySnapshotSaved);
  });
});

describe('project operations', () => {
  it('switches to a project in memory without reading its file, else from its file, else with no data', async () => {
    localStorage.setItem(key('project_data'), JSON.stringify({ m: graph('memory') }));
    const store = await hydrated(startStore());
    fake.dirs.add(`${WS}/f`);
    fake.files.set(`${WS}/f/project.json`, fileText(graph('file')));
    fake.dirs.add(`${WS}/m`);
    fake.files.set(`${WS}/m/project.json`, fileText(graph('newer-file')));
    expect((await store.switchProject('m')).data?.nodes[0].id).toBe('memory');
    expect((await store.switchProject('f')).data?.nodes[0].id).toBe('file');
    expect(await store.switchProject('none')).toEqual({ projectId: 'none', data: null });
    expect(store.getState().currentProjectId).toBe('none');
  });

  it.each([
    ['', 'untitled'],
    ['  ', '  '],
    ['Named', 'Named'],
  ])('renames to %j as %j', async (name, result) => {
    const store = await hydrated(startStore());
    store.renameProject('1', name);
    expect(store.getState()).toMatchObject({ projectName: result, projects: [{ id: '1', name: result }] });
  });

  it('deletes the open project, opening the first remaining one, and the last one leaving id "1"', async () => {
    localStorage.setItem(
      key('projects'),
      JSON.stringify([
        { id: 'a', name: 'A' },
        { id: 'b', name: 'B' },
      ]),
    );
    localStorage.setItem(key('current_project'), 'a');
    localStorage.setItem(key('project_data'), JSON.stringify({ a: graph('x'), b: graph('y') }));
    fake.dirs.add(`${WS}/a`);
    const store = await hydrated(startStore());
    expect(await store.deleteProject('a')).toEqual({
      currentProjectId: 'b',
      currentData: store.getState().projectData.b,
    });
    expect(fake.dirs.has(`${WS}/a`)).toBe(false);
    expect(JSON.parse(fake.text(`${WS}/_zelk_studio_meta.json`)!).projects).toEqual([{ id: 'b', name: 'B' }]);
    expect(await store.deleteProject('b')).toEqual({ currentProjectId: '1', currentData: null });
    expect(store.getState()).toMatchObject({ projects: [], projectName: 'untitled' });
  });

  it('creates a project with its folders and files, and rolls a failed one back', async () => {
    const store = await hydrated(startStore());
    const created = await store.createProject('New', async (id) => graph(`${id}-node`));
    expect(created.id).toBe('project-1700000000000');
    expect(store.getState()).toMatchObject({ currentProjectId: created.id, projectName: 'New' });
    expect(fake.dirs.has(`${WS}/${created.id}/assets/videos`)).toBe(true);
    expect(fake.text(`${WS}/${created.id}/project.json`)).toBe(fileText(created.data));

    await expect(store.createProject('Broken', () => Promise.reject(new Error('no template')))).rejects.toThrow(
      'no template',
    );
    expect(store.getState().projects).toHaveLength(2);
    expect(
      [...fake.dirs].filter((dir) => dir.startsWith(`${WS}/project-`) && !dir.startsWith(`${WS}/${created.id}`)),
    ).toEqual([]);

    clock.advance(5);
    fake.failures.set(`${WS}/project-1700000000005/project.json`, 'Permission denied');
    await expect(store.createProject('Fails')).rejects.toBe('Permission denied');
    await store.whenIdle();
    expect(store.getState()).toMatchObject({ currentProjectId: created.id, projectName: 'New' });
    expect(store.getState().projects.map((record) => record.id)).toEqual(['1', created.id]);
    expect(store.getState().projectData).not.toHaveProperty('project-1700000000005');
  });
});

describe('outside events', () => {
  it('rehydrates from the new account’s local storage and marks saved', async () => {
    const store = await hydrated(startStore());
    localStorage.setItem('zelk_ai_studio_account_u2_projects', JSON.stringify([{ id: 'q', name: 'Q' }]));
    localStorage.setItem('zelk_ai_studio_account_u2_current_project', 'q');
    setCloudAccountId('u2');
    expect(store.getState()).toMatchObject({ currentProjectId: 'q', projectName: 'Q', saveStatus: 'saved' });
  });

  it('follows another window, ignoring blank ids and marking unreadable values failed', async () => {
    const store = await hydrated(startStore());
    const notify = (name: string, newValue: string | null) =>
      window.dispatchEvent(new StorageEvent('storage', { key: key(name), newValue, storageArea: localStorage }));
    notify(
      'projects',
      JSON.stringify([
        { id: '1', name: 'Renamed elsewhere' },
        { id: '2', name: 'Two' },
      ]),
    );
    expect(store.getState().projectName).toBe('Renamed elsewhere');
    notify('current_project', '  ');
    notify('current_project', null);
    expect(store.getState().currentProjectId).toBe('1');
    notify('current_project', ' 2 ');
    expect(store.getState()).toMatchObject({ currentProjectId: '2', projectName: 'Two' });
    notify('project_data', JSON.stringify({ 2: graph('other-tab') }));
    expect(store.getState().projectData['2'].nodes[0].id).toBe('other-tab');
    notify('project_data', '{broken');
    expect(store.getState().saveStatus).toBe('failed');
  });
});

describe('in a browser page', () => {
  it('is saved from the start and keeps everything in local storage', async () => {
    setShellBridge(null);
    localStorage.setItem(key('projects'), 'null');
    const store = startStore();
    await flushAsync();
    expect(store.getState()).toMatchObject({ isHydrated: true, saveStatus: 'saved', saveMode: 'local' });
    expect(localStorage.getItem(key('projects'))).toBe('[{"id":"1","name":"untitled"}]');
    expect(localStorage.getItem(key('project_data'))).toBe('{}');
    await store.saveProjectSnapshot('1', graph('a'));
    expect(JSON.parse(localStorage.getItem(key('project_data'))!)['1'].nodes[0].id).toBe('a');
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await expect(store.saveProjectSnapshot('1', graph('b'))).rejects.toThrow();
    setItem.mockRestore();
    expect(store.getState().saveStatus).toBe('failed');
  });

  it.each(['__proto__', 'toString', 'constructor', 'hasOwnProperty'])(
    'keeps the project %j apart from what every object inherits',
    async (id) => {
      setShellBridge(null);
      localStorage.setItem(
        key('projects'),
        JSON.stringify([
          { id: 'a', name: 'A' },
          { id, name: 'P' },
        ]),
      );
      localStorage.setItem(key('current_project'), 'a');
      const store = startStore();
      await flushAsync();
      expect((await store.switchProject(id)).data).toBeNull();
      expect((await store.deleteProject('a')).currentData).toBeNull();

      localStorage.setItem(key('projects'), JSON.stringify([{ id: 'a', name: 'A' }, { id }]));
      localStorage.setItem(key('project_data'), `{${JSON.stringify(id)}:${JSON.stringify(graph('own'))}}`);
      const reloaded = startStore();
      await flushAsync();
      await reloaded.saveProjectSnapshot('a', graph('other'));
      const stored = JSON.parse(localStorage.getItem(key('project_data'))!) as Record<string, ProjectSnapshot>;
      expect(Object.keys(stored)).toEqual([id, 'a']);
      expect((await reloaded.switchProject(id)).data?.nodes[0].id).toBe('own');
    },
  );
});

describe('saveCurrentSnapshot', () => {
  const refs = (save: (id: string, snapshot: unknown) => Promise<void>) => ({
    currentProjectId: '1',
    nodesRef: { current: [{ id: 'a', type: 'text' as const, x: 0, y: 0 }] },
    edgesRef: {
      current: [{ id: 'e', source: 'a', target: 'a', sourceHandle: 'right' as const, targetHandle: 'left' as const }],
    },
    modelPreferencesRef: { current: null },
    historyItemsRef: { current: [] },
    viewportRef: { current: { zoom: 9, centerX: 1, centerY: 2 } },
    saveProjectSnapshot: save,
    setExitSaveError: vi.fn(),
    showToast: vi.fn(),
  });

  it('saves the normalised current state and clears the exit error', async () => {
    const save = vi.fn(async () => {});
    const args = refs(save);
    expect(await saveCurrentSnapshot(args, '保存失败')).toBe(true);
    expect(save).toHaveBeenCalledWith(
      '1',
      expect.objectContaining({ edges: [], viewport: { zoom: 5, centerX: 1, centerY: 2 } }),
    );
    expect(args.setExitSaveError).toHaveBeenCalledWith(null);
  });

  it('answers false with the error text, a log line and a toast unless suppressed', async () => {
    const args = refs(async () => {
      throw new Error('disk gone');
    });
    const onError = vi.fn();
    expect(await saveCurrentSnapshot(args, '保存失败', { onError })).toBe(false);
    expect(onError).toHaveBeenCalledWith('disk gone');
    expect(args.showToast).toHaveBeenCalledWith('保存失败');
    const quiet = refs(() => Promise.reject('native text'));
    const quietError = vi.fn();
    expect(await saveCurrentSnapshot(quiet, '保存失败', { onError: quietError, suppressToast: true })).toBe(false);
    expect(quietError).toHaveBeenCalledWith('保存失败');
    expect(quiet.showToast).not.toHaveBeenCalled();
  });
});
