import { execFileSync } from 'node:child_process';
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, runTool, startProcess, waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { callWorkspace, chooseMenuEntry, closeThroughExitConfirm, readWorkspace, showView } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('file drop test');

const WIDTH = 80;
const ACCOUNT = 'drops@example.com';
const PASSWORD = 'drops-pass';

const stageCentreScript = `
  const box = document.querySelector('[data-canvas-stage]').getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`;

const card = (id: string) => `[data-testid="canvas-node"][data-node-id="${id}"]`;

// The one image node's content and the natural width of its picture once loaded.
const shownImageScript = `
  const workspace = window.__ZELK_CANVAS_AUTOMATION__.workspace();
  const node = workspace && workspace.read().nodes.find((each) => each.type === 'image');
  const image = node && document.querySelector('[data-node-id="' + CSS.escape(node.id) + '"] img');
  return node && image && image.complete && image.naturalWidth > 0
    ? { content: node.content, naturalWidth: image.naturalWidth }
    : null;`;

const toastsScript = `return [...document.querySelectorAll('[role="status"]')].map((each) => each.textContent);`;

/** The bytes of the one asset of a saved version 1 `.zelk` file, once it is written. */
async function savedZelkAsset(path: string, app: DesktopApp): Promise<Buffer> {
  // the messages the window showed meanwhile tell a refused save from one that never started
  const shown = new Set<string>();
  const text = await waitFor(
    async () => {
      const toasts = await app.driver.execute<string[]>(toastsScript).catch(() => []);
      for (const toast of toasts) if (toast) shown.add(toast);
      return readFile(path, 'utf8').catch(() => undefined);
    },
    'the saved .zelk file',
    30_000,
  ).catch((error: Error) => {
    throw new Error(`${error.message}; the window showed: ${[...shown].join(' | ') || 'no message'}`);
  });
  const document = JSON.parse(text) as { version: number; assets: Array<{ base64: string }> };
  expect(document.version).toBe(1);
  expect(document.assets).toHaveLength(1);
  return Buffer.from(document.assets[0].base64.replace(/^data:[^,]*,/, ''), 'base64');
}

async function findFile(dir: string, name: string): Promise<string | undefined> {
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = await findFile(path, name);
      if (found) return found;
    }
  }
  return undefined;
}

/** Drags `path` from a GTK drag source onto the host window's client point, with the real pointer. */
async function dragFromSystem(app: DesktopApp, path: string, client: { x: number; y: number }) {
  const env = { ...process.env, DISPLAY: app.display };
  const { stdout } = await runTool('xdotool', ['search', '--name', 'Zelk 2.9.2', 'getwindowgeometry', '--shell'], {
    env,
  });
  const origin = Object.fromEntries(
    stdout
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  );
  const target = { x: Number(origin.X) + client.x, y: Number(origin.Y) + client.y };
  const source = { x: 20, y: 20 };
  const drag = startProcess(
    '/usr/bin/python3',
    [join(import.meta.dirname, '../harness/drag_source.py'), '0', '0', path],
    {
      env,
    },
  );
  try {
    await waitFor(() => (drag.output().includes('drag-source-ready') ? true : undefined), 'the drag source window');
    const steps: string[] = ['mousemove', String(source.x), String(source.y), 'sleep', '0.3', 'mousedown', '1'];
    for (let step = 1; step <= 20; step += 1) {
      const x = Math.round(source.x + ((target.x - source.x) * step) / 20);
      const y = Math.round(source.y + ((target.y - source.y) * step) / 20);
      steps.push('mousemove', String(x), String(y), 'sleep', '0.05');
    }
    steps.push('sleep', '0.3', 'mouseup', '1');
    await runTool('xdotool', steps, { env });
    await waitFor(() => (drag.output().includes('drag-source-end') ? true : undefined), 'the drag to end');
  } finally {
    await drag.stop();
  }
}

describe.skipIf(!cloudPortFree)('native file drops on the desktop host', () => {
  let outside: string;
  let png: Buffer;
  let pngPath: string;
  const folders: string[] = [];
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } });
  beforeAll(async () => {
    // the picture lies outside the app's $HOME: only the drop itself grants access to it
    outside = await makeTempDir('drop-source');
    pngPath = join(outside, 'dropped.png');
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      `color=c=green:s=${WIDTH}x45`,
      '-frames:v',
      '1',
      pngPath,
    ]);
    png = await readFile(pngPath);
  }, 120_000);
  afterAll(async () => {
    for (const dir of [outside, ...folders]) if (dir) await removeDir(dir);
  });

  // each case keeps its own app data and $HOME across its relaunch; the .zelk panel answers `zelk`
  const launch = async (folder: string, zelk?: string) => {
    const answers = join(folder, 'answers.json');
    await writeFile(answers, JSON.stringify(zelk ? [zelk] : []));
    const { app } = await suite.launchSignedIn({
      dataHome: join(folder, 'data'),
      home: join(folder, 'home'),
      env: { ZELK_DIALOG_SCRIPT: answers },
    });
    return app;
  };

  it.each([
    { what: 'becomes a stored project picture', blocked: false, stored: /^assets\/images\/drop_[0-9a-z_]+\.png$/ },
    // a plain file where the pictures folder goes: storing fails, the browser store keeps it
    {
      what: 'stays in the browser store when the project cannot take it',
      blocked: true,
      stored: /^browser-media:\/\//,
    },
  ])(
    'a file dragged from the system $what, survives a relaunch and saves into a .zelk',
    async ({ blocked, stored }) => {
      const folder = await makeTempDir('drop-case');
      folders.push(folder);
      const dataHome = join(folder, 'data');
      const zelk = join(folder, 'saved.zelk');
      for (const dir of [dataHome, join(folder, 'home')]) await mkdir(dir, { recursive: true });
      const app = await launch(folder);
      if (blocked) {
        const { projectId } = (await readWorkspace(app))!;
        const assets = join(dataHome, 'com.zelk.studio', 'workspace', String(projectId), 'assets');
        await rm(join(assets, 'images'), { recursive: true, force: true });
        await mkdir(assets, { recursive: true });
        await writeFile(join(assets, 'images'), 'not a folder');
      }
      const centre = await app.driver.execute<{ x: number; y: number }>(stageCentreScript);
      await dragFromSystem(app, pngPath, centre);

      const shownAs = async (target: DesktopApp) =>
        waitFor(
          async () => {
            const shown = await target.driver.execute<{ content: string; naturalWidth: number } | null>(
              shownImageScript,
            );
            return shown && stored.test(shown.content) ? shown : undefined;
          },
          'the dropped picture in its stored form',
          30_000,
        );
      const shown = await shownAs(app);
      expect(shown.naturalWidth).toBe(WIDTH);
      const reading = await readWorkspace(app);
      expect(reading?.nodes).toHaveLength(1);
      expect(reading?.nodes[0]).toMatchObject({ name: 'dropped' });
      if (!blocked) {
        const copy = await waitFor(() => findFile(dataHome, shown.content.split('/').pop()!), 'the stored copy');
        expect(await readFile(copy)).toEqual(png);
      }

      // the project file names the stored picture before the window goes
      await waitFor(async () => {
        const project = await findFile(dataHome, 'project.json');
        return project && (await readFile(project, 'utf8')).includes(shown.content) ? true : undefined;
      }, 'the saved project');
      await app.close();

      const again = await launch(folder, zelk);
      expect(await shownAs(again)).toEqual(shown);
      await chooseMenuEntry(again, '保存兼容小型 .zelk');
      expect(await savedZelkAsset(zelk, again)).toEqual(png);
      await again.close();
    },
    // two launches with their sign-ins, a drag and a save: near a minute on a busy machine
    180_000,
  );

  it('a picture chosen in the node file input is stored, outlives a close through the exit dialog and downloads', async () => {
    const folder = await makeTempDir('upload-case');
    folders.push(folder);
    const dataHome = join(folder, 'data');
    for (const dir of [dataHome, join(folder, 'home')]) await mkdir(dir, { recursive: true });
    const app = await launch(folder);
    await callWorkspace(app, 'setNodes', [{ id: 'pic', type: 'image', x: 200, y: 200, width: 320, height: 180 }]);
    await showView(app, { zoom: 0.8, centerX: 200, centerY: 200 });
    // a plain click asks for the card's bars; the action bar holds the hidden file input
    await clickWhenSteady(app, card('pic'));
    const input = `${card('pic')} input[data-node-interaction="upload-input"]`;
    await waitFor(
      async () =>
        (await app.driver.execute<boolean>('return !!document.querySelector(arguments[0])', [input]))
          ? true
          : undefined,
      'the node file input',
    );
    await app.driver.type(input, pngPath);

    const storedImage = async (target: DesktopApp) =>
      waitFor(
        async () => {
          const shown = await target.driver.execute<{ content: string; naturalWidth: number } | null>(shownImageScript);
          return shown && /^assets\/images\/import_[0-9a-z_]+\.png$/.test(shown.content) ? shown : undefined;
        },
        'the uploaded picture in its stored form',
        30_000,
      );
    const shown = await storedImage(app);
    expect(shown.naturalWidth).toBe(WIDTH);
    const copy = await waitFor(() => findFile(dataHome, shown.content.split('/').pop()!), 'the stored copy');
    expect(await readFile(copy)).toEqual(png);

    await closeThroughExitConfirm(app);

    const again = await launch(folder);
    expect(await storedImage(again)).toEqual(shown);
    await clickWhenSteady(again, card('pic'));
    // the action bar opens on the click and slides in: its button is pressed once it is at rest
    await clickWhenSteady(again, `${card('pic')} [data-testid="canvas-node-download-image"]`);
    const downloads = join(again.home, 'Downloads', 'ZelkAI Studio');
    const saved = await waitFor(async () => {
      const names = await readdir(downloads).catch(() => [] as string[]);
      return names.length === 1 ? readFile(join(downloads, names[0])) : undefined;
    }, 'the downloaded picture');
    expect(saved).toEqual(png);
    await again.close();
  }, 180_000);
});
