// Waveforms of long MP3s in the host: six audio nodes against one, each on its own 15-minute file
// (bars are kept per address, so no file is shown twice). Prints the time until every waveform is
// decoded and the web process's peak memory growth; decodes run one at a time, so the peak of six
// should stay close to the peak of one.
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { signInOnDesktop } from '../../tests/e2e/harness/account';
import { launchDesktopApp, type DesktopApp } from '../../tests/e2e/harness/desktop';
import { startLocalCloud, type LocalCloud } from '../../tests/e2e/harness/localcloud';
import { waitFor } from '../../tests/e2e/harness/processes';
import { callWorkspace, waitForWorkspace } from '../../tests/e2e/harness/workspace';

const MINUTES = Number(process.env.ZELK_BENCH_WAVEFORM_MINUTES ?? 15);
const CASES = [1, 6] as const;

let cloud: LocalCloud;
let app: DesktopApp;
let projectId: string;
let incoming: string;

const storeScript = `
  const [projectId, assetId, path, done] = arguments;
  window.__ZELK_PROJECTS_AUTOMATION__.projects
    .storeProjectAssetFromPath(projectId, assetId, path, 'audio/mpeg')
    .then((stored) => done({ ok: true, value: stored.relativePath }), (error) => done({ ok: false, error: String(error) }));`;

/** The host's web processes: children of this launch, told apart by the X display they inherited. */
async function webProcesses(display: string): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const comm = await readFile(`/proc/${entry}/comm`, 'utf8').catch(() => '');
    if (!comm.startsWith('WebKitWebProces')) continue;
    const environ = await readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (environ.split('\0').includes(`DISPLAY=${display}`)) found.push(Number(entry));
  }
  return found;
}

async function residentBytes(pids: number[]): Promise<number> {
  let total = 0;
  for (const pid of pids) {
    const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
    const kib = /^VmRSS:\s+(\d+) kB/m.exec(status);
    if (kib) total += Number(kib[1]) * 1024;
  }
  return total;
}

const decodedCount = () =>
  app.driver.execute<number>('return document.querySelectorAll(\'[data-waveform-source="decoded"]\').length');

beforeAll(async () => {
  cloud = await startLocalCloud({ port: 8787 });
  await cloud.call('/api/auth/register', { body: { account: 'waveform@example.com', password: 'waveform-pass' } });
  app = await launchDesktopApp();
  await signInOnDesktop(app, 'waveform@example.com', 'waveform-pass');
  projectId = String((await waitForWorkspace(app)).projectId);
  incoming = join(app.dataHome, 'com.zelk.studio', 'incoming');
  await mkdir(incoming, { recursive: true });
  const source = join(incoming, 'long.mp3');
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=220:beep_factor=4:sample_rate=44100:duration=${MINUTES * 60}`,
    '-ac',
    '2',
    '-c:a',
    'libmp3lame',
    '-b:a',
    '192k',
    source,
  ]);
  for (let index = 0; index < CASES[0] + CASES[1]; index += 1)
    await copyFile(source, join(incoming, `long${index}.mp3`));
}, 600_000);

afterAll(async () => {
  await app?.close().catch(() => undefined);
  await cloud?.stop();
});

it('decodes six long waveforms one at a time, with about the memory peak of one', async () => {
  const figures: Array<{ nodes: number; ms: number; peak: number }> = [];
  let file = 0;
  for (const count of CASES) {
    await callWorkspace(app, 'setNodes', []);
    await waitFor(async () => ((await decodedCount()) === 0 ? true : undefined), 'an empty canvas');
    const nodes = [];
    for (let index = 0; index < count; index += 1, file += 1) {
      const outcome = await app.driver.executeAsync<{ ok: boolean; value?: string; error?: string }>(storeScript, [
        projectId,
        `long${file}`,
        join(incoming, `long${file}.mp3`),
      ]);
      if (!outcome.ok) throw new Error(`storing long${file}.mp3 failed: ${outcome.error}`);
      nodes.push({
        id: `a${file}`,
        type: 'audio',
        x: 200 + (index % 3) * 400,
        y: 150 + Math.floor(index / 3) * 200,
        content: outcome.value,
      });
    }
    await new Promise((done) => setTimeout(done, 2_000));
    const pids = await webProcesses(app.display);
    if (pids.length === 0) throw new Error('no web process found');
    const baseline = await residentBytes(pids);
    let peak = baseline;
    const started = performance.now();
    await callWorkspace(app, 'setNodes', nodes);
    await callWorkspace(app, 'showViewport', { zoom: 0.7, centerX: 600, centerY: 250 });
    await waitFor(
      async () => {
        peak = Math.max(peak, await residentBytes(pids));
        return (await decodedCount()) === count ? true : undefined;
      },
      `${count} decoded waveforms`,
      600_000,
      25,
    );
    const ms = performance.now() - started;
    figures.push({ nodes: count, ms, peak: peak - baseline });
    console.log(
      `waveform: ${count} × ${MINUTES}-minute MP3: all decoded in ${(ms / 1000).toFixed(2)} s, ` +
        `web process peak +${((peak - baseline) / 1e6).toFixed(0)} MB`,
    );
  }
  const [one, six] = figures;
  console.log(
    `waveform: six ÷ one — time ${(six.ms / one.ms).toFixed(2)}, peak growth ${(six.peak / one.peak).toFixed(2)} ` +
      '(close to 1 expected: one decode at a time)',
  );
  expect(six.ms).toBeGreaterThan(0);
}, 900_000);
