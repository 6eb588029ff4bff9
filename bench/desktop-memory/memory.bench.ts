// Memory of the desktop host: resident memory (RSS, from /proc) of the host, its web process and
// its network process, with an empty project and with 1,000 image nodes showing 50 distinct
// pictures, against the bare WebKitGTK window of bench/startup on a trivial page (target ≤ 1.5 with
// 1,000 nodes). The empty project is read on a fresh start. The pictures are then stored as project
// media, as an import by path does, and the host starts again on that project (storing leaves its
// own memory behind); with the nodes on the canvas the view tours the whole grid once, so every
// card has been drawn, and ends on its first rows. The pictures are the pan-zoom benchmark's size,
// 320 × 180, unless ZELK_BENCH_MEMORY_PICTURE says otherwise (1024x1024: a generated picture).
import { execFileSync, spawn } from 'node:child_process';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { buildBareWebview } from '../startup/bareWebview.mjs';
import type { DesktopApp } from '../../tests/e2e/harness/desktop';
import { makeTempDir, removeDir, startXvfb, stopProcess, waitFor } from '../../tests/e2e/harness/processes';
import { cloudPortFreeFor, startDesktopSuite, type DesktopSuite } from '../../tests/e2e/harness/suite';
import { callWorkspace, storeProjectFile } from '../../tests/e2e/harness/workspace';

const NODES = 1_000;
const PICTURES = 50;
const COLUMNS = 40;
const PICTURE_SIZE = process.env.ZELK_BENCH_MEMORY_PICTURE ?? '320x180';
const ACCOUNT = 'memory-bench@example.com';
const PASSWORD = 'memory-bench-pass';
// What the host's processes are called in /proc/<pid>/comm (cut to 15 characters).
const HOST_PROCESSES = ['zelk-ai-studio', 'bench-bare-webv', 'WebKitWebProces', 'WebKitNetworkPr'];
// Resident memory has settled when this many readings in a row, SAMPLE_MS apart, stay within 1 %.
const STEADY_READINGS = 6;
const SAMPLE_MS = 500;

let suite: DesktopSuite;
let app: DesktopApp;
let projectId: string;
let dataHome: string;
const cloudPortFree = await cloudPortFreeFor('the memory bench');

/**
 * The host's processes: those named above that inherited this data folder (display numbers repeat
 * across network namespaces, the folder is made for the run).
 */
async function processesOf(dataHome: string): Promise<Array<{ pid: number; name: string }>> {
  const found: Array<{ pid: number; name: string }> = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const name = (await readFile(`/proc/${entry}/comm`, 'utf8').catch(() => '')).trim();
    if (!HOST_PROCESSES.includes(name)) continue;
    const environ = await readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (environ.split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) found.push({ pid: Number(entry), name });
  }
  return found;
}

async function residentBytes(pid: number): Promise<number> {
  const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
  const kib = /^VmRSS:\s+(\d+) kB/m.exec(status);
  return kib ? Number(kib[1]) * 1024 : 0;
}

type Reading = { total: number; byProcess: Record<string, number> };

/** The summed RSS once it has settled, with each process's share. */
async function steadyMemory(dataHome: string): Promise<Reading> {
  const readings: number[] = [];
  return waitFor(
    async () => {
      const processes = await processesOf(dataHome);
      const byProcess: Record<string, number> = {};
      for (const { pid, name } of processes) byProcess[name] = (byProcess[name] ?? 0) + (await residentBytes(pid));
      const total = Object.values(byProcess).reduce((sum, each) => sum + each, 0);
      readings.push(total);
      const last = readings.slice(-STEADY_READINGS);
      const settled =
        processes.some((each) => each.name === 'WebKitWebProces') &&
        last.length === STEADY_READINGS &&
        Math.max(...last) - Math.min(...last) <= Math.max(...last) * 0.01;
      return settled ? { total, byProcess } : undefined;
    },
    'resident memory to settle',
    180_000,
    SAMPLE_MS,
  );
}

const mb = (bytes: number) => `${(bytes / 1e6).toFixed(0)} MB`;
const describe = (reading: Reading) =>
  `${mb(reading.total)} (${Object.entries(reading.byProcess)
    .map(([name, bytes]) => `${name} ${mb(bytes)}`)
    .join(', ')})`;

/** The bare window on a trivial page, on its own X display, once its memory has settled. */
async function bareWindowMemory(): Promise<Reading> {
  const bare = buildBareWebview();
  const page = await makeTempDir('memory-bench-page');
  const dataHome = await makeTempDir('memory-bench-bare-data');
  await writeFile(join(page, 'index.html'), '<!doctype html><title>bare</title><div id="root"><p>ready</p></div>');
  const xvfb = await startXvfb();
  const child = spawn(bare, [page, '--stay'], {
    // as the harness starts the host: no session bus
    env: {
      ...process.env,
      DISPLAY: xvfb.display,
      XDG_DATA_HOME: dataHome,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/zelk-test-no-bus',
    },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  try {
    let output = '';
    child.stdout!.on('data', (chunk) => (output += String(chunk)));
    await waitFor(async () => (output.includes('mounted') ? true : undefined), 'the bare window', 60_000);
    return await steadyMemory(dataHome);
  } finally {
    await stopProcess(child);
    await xvfb.stop();
    await removeDir(page);
    await removeDir(dataHome);
  }
}

function imageNodes(paths: string[]) {
  return Array.from({ length: NODES }, (_, index) => ({
    id: `memory${index}`,
    type: 'image',
    x: (index % COLUMNS) * 360,
    y: Math.floor(index / COLUMNS) * 220,
    width: 320,
    height: 180,
    name: `p${index % PICTURES}`,
    content: paths[index % PICTURES],
  }));
}

/** True once every displayed picture of the canvas has been decoded. */
const picturesShownScript = `
  const shown = [...document.querySelectorAll('[data-testid="canvas-node"] img')].filter((img) => img.offsetParent);
  return shown.length > 0 && shown.every((img) => img.complete && img.naturalWidth > 0);`;

async function signedIn(dataHome?: string): Promise<void> {
  const launched = await suite.launchSignedIn(dataHome ? { dataHome } : {});
  app = launched.app;
  projectId = String(launched.reading.projectId);
}

async function makePictures(dir: string): Promise<string[]> {
  const files: string[] = [];
  for (let index = 0; index < PICTURES; index += 1) {
    const file = join(dir, `p${index}.png`);
    const colour = ((index * 0x3a5f17) & 0xffffff).toString(16).padStart(6, '0');
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      `testsrc2=s=${PICTURE_SIZE}`,
      '-vf',
      `drawbox=x=${index * 13}:y=0:w=60:h=ih:color=0x${colour}:t=fill`,
      '-frames:v',
      '1',
      '-y',
      file,
    ]);
    files.push(file);
  }
  return files;
}

const showPictures = () =>
  waitFor(
    async () => ((await app.driver.execute<boolean>(picturesShownScript)) ? true : undefined),
    'the pictures in view',
    60_000,
  );

beforeAll(async () => {
  if (!cloudPortFree) return;
  suite = await startDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    dataFolder: 'memory-bench-data',
  });
  dataHome = suite.dataHome;
}, 180_000);

afterAll(async () => {
  await suite?.stop();
});

it.skipIf(!cloudPortFree)(
  'host memory with an empty project and with 1,000 image nodes, against the bare window',
  async () => {
    // a fresh start on an empty project
    await signedIn(dataHome);
    const empty = await steadyMemory(app.dataHome);

    // the pictures become project media; the host starts again so storing them costs nothing below
    const incoming = join(dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    const paths: string[] = [];
    for (const [index, file] of (await makePictures(incoming)).entries())
      paths.push(await storeProjectFile(app, projectId, `p${index}`, file, 'image/png'));
    const stored = projectId;
    await app.close();
    await signedIn(dataHome);
    if (projectId !== stored) throw new Error(`the host opened project ${projectId}, not ${stored}`);

    await callWorkspace(app, 'setNodes', imageNodes(paths));
    const rows = Math.ceil(NODES / COLUMNS);
    // the tour: each block of rows and columns at the zoom a user reads cards at
    for (let row = 0; row < rows; row += 4) {
      for (let column = 0; column < COLUMNS; column += 4) {
        await callWorkspace(app, 'showViewport', { zoom: 1, centerX: column * 360 + 600, centerY: row * 220 + 330 });
        await showPictures();
      }
    }
    await callWorkspace(app, 'showViewport', { zoom: 1, centerX: 600, centerY: 330 });
    await showPictures();
    const full = await steadyMemory(app.dataHome);
    const bare = await bareWindowMemory();

    console.log(
      `desktop memory (${PICTURES} pictures of ${PICTURE_SIZE}): bare window ${describe(bare)}; ` +
        `host, empty project ${describe(empty)}; host, ${NODES} image nodes ${describe(full)}`,
    );
    console.log(
      `ratio host / bare: empty project ${(empty.total / bare.total).toFixed(2)}, ` +
        `${NODES} image nodes ${(full.total / bare.total).toFixed(2)} (target at most 1.5)`,
    );
    expect(bare.total).toBeGreaterThan(0);
  },
  900_000,
);
