import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir } from '../harness/processes';

// Drives ui/projects through the handle the page installs under automation only.
const storageScript = `
  const [action, args, done] = arguments;
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  (async () => {
    for (let i = 0; i < 400 && !window.__ZELK_PROJECTS_AUTOMATION__; i += 1) await wait(25);
    const surface = window.__ZELK_PROJECTS_AUTOMATION__;
    if (!surface) throw new Error('no project storage handle in this page');
    const summary = (store) => {
      const state = store.getState();
      const current = state.projectData[state.currentProjectId];
      return {
        currentProjectId: state.currentProjectId,
        projects: state.projects,
        nodeIds: current ? current.nodes.map((node) => node.id) : null,
        saveStatus: state.saveStatus,
        saveMode: state.saveMode,
      };
    };
    switch (action) {
      case 'start': {
        if (args.clearLocalStorage) localStorage.clear();
        const store = surface.startStore();
        for (let i = 0; i < 400 && !store.getState().isHydrated; i += 1) await wait(25);
        await store.whenIdle();
        return summary(store);
      }
      case 'save': {
        const store = surface.store;
        await store.saveProjectSnapshot(args.projectId, args.snapshot);
        await store.whenIdle();
        return summary(store);
      }
      case 'chooseSaveFolder':
        return surface.projects.chooseSaveFolder();
      case 'targetInfo':
        return surface.projects.getStorageTargetInfo();
      case 'warnings':
        return surface.listAppLogs().filter((entry) => entry.level === 'warn').map((entry) => entry.message);
      default:
        throw new Error('unknown action ' + action);
    }
  })().then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error: String((error && error.message) || error) }),
  );`;

interface Summary {
  currentProjectId: string;
  projects: Array<{ id: string; name: string }>;
  nodeIds: string[] | null;
  saveStatus: string;
  saveMode: string;
}

async function run<T>(app: DesktopApp, action: string, args: Record<string, unknown> = {}): Promise<T> {
  const outcome = await app.driver.executeAsync<{ ok: boolean; value?: T; error?: string }>(storageScript, [
    action,
    args,
  ]);
  if (!outcome.ok) throw new Error(`${action} failed in the page: ${outcome.error}`);
  return outcome.value as T;
}

const snapshot = (...ids: string[]) => ({
  nodes: ids.map((id, index) => ({ id, type: 'text', x: index * 300, y: 0, content: `文本 ${id}` })),
  edges: ids.length > 1 ? [{ id: 'e1', source: ids[0], target: ids[1] }] : [],
  historyItems: [],
  viewport: { zoom: 1, centerX: 0, centerY: 0 },
});

describe('project storage on the desktop host', () => {
  const dirs: string[] = [];
  let app: DesktopApp | undefined;

  afterEach(async () => {
    await app?.close().catch(() => undefined);
    app = undefined;
  });
  afterAll(async () => {
    for (const dir of dirs) await removeDir(dir);
  });

  it('restores a saved project after the host is killed, and recovers a damaged file from its backup', async () => {
    const dataHome = await makeTempDir('store-data');
    const home = await makeTempDir('store-home');
    dirs.push(dataHome, home);
    const projectDir = join(dataHome, 'com.zelk.studio', 'workspace', '1');

    app = await launchDesktopApp({ dataHome, home });
    expect(await run<Summary>(app, 'start', { clearLocalStorage: true })).toMatchObject({
      currentProjectId: '1',
      saveMode: 'local',
    });
    expect(await run<Summary>(app, 'save', { projectId: '1', snapshot: snapshot('n1') })).toMatchObject({
      saveStatus: 'saved',
    });
    const first = await readFile(join(projectDir, 'project.json'), 'utf8');
    expect(JSON.parse(first).nodes[0].content).toBe('文本 n1');
    await run(app, 'save', { projectId: '1', snapshot: snapshot('n1', 'n2') });
    expect(await readFile(join(projectDir, 'project.json.bak'), 'utf8')).toBe(first);

    await app.kill();
    app = await launchDesktopApp({ dataHome, home });
    // the recovery copy is dropped so that only the files can restore the project
    expect(await run<Summary>(app, 'start', { clearLocalStorage: true })).toMatchObject({
      currentProjectId: '1',
      projects: [{ id: '1', name: 'untitled' }],
      nodeIds: ['n1', 'n2'],
    });
    await app.close();

    await writeFile(join(projectDir, 'project.json'), '{"nodes":[{"id":"n1"');
    app = await launchDesktopApp({ dataHome, home });
    expect((await run<Summary>(app, 'start', { clearLocalStorage: true })).nodeIds).toEqual(['n1']);
    expect(await run<string[]>(app, 'warnings')).toContain('Recovered project 1 from project.json.bak');
  }, 180_000);

  it('saves into a folder chosen through the dialog', async () => {
    const script = await makeTempDir('store-dialog');
    const picked = await makeTempDir('store-picked');
    dirs.push(script, picked);
    const answers = join(script, 'answers.json');
    await writeFile(answers, JSON.stringify([picked]));
    app = await launchDesktopApp({ env: { ZELK_DIALOG_SCRIPT: answers } });

    expect(await run<string>(app, 'chooseSaveFolder')).toBe(picked);
    expect(await run(app, 'targetInfo')).toEqual({ mode: 'disk', rootPath: picked, absoluteBasePath: picked });
    await run(app, 'start', { clearLocalStorage: false });
    expect(await run<Summary>(app, 'save', { projectId: '1', snapshot: snapshot('disk-node') })).toMatchObject({
      saveStatus: 'saved',
      saveMode: 'disk',
    });
    expect(JSON.parse(await readFile(join(picked, '1', 'project.json'), 'utf8')).nodes[0].id).toBe('disk-node');
    expect(JSON.parse(await readFile(join(picked, '_zelk_studio_meta.json'), 'utf8'))).toEqual({
      projects: [{ id: '1', name: 'untitled' }],
      currentProjectId: '1',
      version: '2.8.1',
    });
  });
});
