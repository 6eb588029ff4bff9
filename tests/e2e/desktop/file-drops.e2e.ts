import { execFile, execFileSync } from 'node:child_process';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { isPortFree, startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir, startProcess, waitFor } from '../harness/processes';
import { readWorkspace, waitForWorkspace } from '../harness/workspace';

// The workspace opens only for a signed-in account, and the page's policy lets the embedded
// interface reach the stand-in on port 8787 only.
const CLOUD_PORT = 8787;
const cloudPortFree = await isPortFree(CLOUD_PORT);
if (!cloudPortFree) console.warn(`file drop test skipped: port ${CLOUD_PORT} is in use`);

const WIDTH = 80;
const ACCOUNT = 'drops@example.com';
const PASSWORD = 'drops-pass';
const run = promisify(execFile);

const stageCentreScript = `
  const box = document.querySelector('[data-canvas-stage]').getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`;

// The one image node's content and the natural width of its picture once loaded.
const shownImageScript = `
  const workspace = window.__ZELK_CANVAS_AUTOMATION__.workspace();
  const node = workspace && workspace.read().nodes.find((each) => each.type === 'image');
  const image = node && document.querySelector('[data-node-id="' + CSS.escape(node.id) + '"] img');
  return node && image && image.complete && image.naturalWidth > 0
    ? { content: node.content, naturalWidth: image.naturalWidth }
    : null;`;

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
  const { stdout } = await run('xdotool', ['search', '--name', 'Zelk 2.9.2', 'getwindowgeometry', '--shell'], { env });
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
    await run('xdotool', steps, { env });
    await waitFor(() => (drag.output().includes('drag-source-end') ? true : undefined), 'the drag to end');
  } finally {
    await drag.stop();
  }
}

describe.skipIf(!cloudPortFree)('native file drops on the desktop host', () => {
  let cloud: LocalCloud;
  let outside: string;
  let dataHome: string;
  let home: string;
  let png: Buffer;
  let pngPath: string;
  const apps: DesktopApp[] = [];
  beforeAll(async () => {
    // the picture lies outside the app's $HOME: only the drop itself grants access to it
    outside = await makeTempDir('drop-source');
    dataHome = await makeTempDir('drop-data');
    home = await makeTempDir('drop-home');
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
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    await cloud.call('/api/auth/register', { body: { account: ACCOUNT, password: PASSWORD } });
  }, 120_000);
  afterAll(async () => {
    for (const app of apps) await app.close().catch(() => undefined);
    await cloud?.stop();
    for (const dir of [outside, dataHome, home]) if (dir) await removeDir(dir);
  });

  const launch = async () => {
    const app = await launchDesktopApp({ dataHome, home });
    apps.push(app);
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    await waitForWorkspace(app);
    return app;
  };

  it('a file dragged from the system becomes a stored project picture that survives a relaunch', async () => {
    const app = await launch();
    const centre = await app.driver.execute<{ x: number; y: number }>(stageCentreScript);
    await dragFromSystem(app, pngPath, centre);

    const shown = await waitFor(
      async () =>
        (await app.driver.execute<{ content: string; naturalWidth: number } | null>(shownImageScript)) ?? undefined,
      'the dropped picture on the canvas',
      30_000,
    );
    expect(shown).toEqual({
      content: expect.stringMatching(/^assets\/images\/drop_[0-9a-z_]+\.png$/),
      naturalWidth: WIDTH,
    });
    const reading = await readWorkspace(app);
    expect(reading?.nodes).toHaveLength(1);
    expect(reading?.nodes[0]).toMatchObject({ name: 'dropped' });
    const stored = await waitFor(() => findFile(dataHome, shown.content.split('/').pop()!), 'the stored copy');
    expect(await readFile(stored)).toEqual(png);

    // the project file names the stored picture before the window goes
    await waitFor(async () => {
      const project = await findFile(dataHome, 'project.json');
      return project && (await readFile(project, 'utf8')).includes(shown.content) ? true : undefined;
    }, 'the saved project');
    await app.close();
    apps.splice(apps.indexOf(app), 1);

    const again = await launch();
    const restored = await waitFor(
      async () =>
        (await again.driver.execute<{ content: string; naturalWidth: number } | null>(shownImageScript)) ?? undefined,
      'the picture after the relaunch',
      30_000,
    );
    expect(restored).toEqual(shown);
  });
});
