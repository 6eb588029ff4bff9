// Memory of the desktop host while the window reads a large video: resident memory (RSS, from
// /proc) of the host, its web process and its network process, sampled while a video of about
// 500 MB (ZELK_BENCH_VIDEO_SECONDS × 40 Mbit/s, its index at the end) plays from start to end at a
// high playbackRate and then seeks ten times. Target: the host's peak stays a few buffers above its
// start, not anywhere near the file's size.
import { execFile } from 'node:child_process';
import { readFile, readdir, realpath, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { hostBinary, launchDesktopApp, type DesktopApp } from '../../tests/e2e/harness/desktop';
import { waitFor } from '../../tests/e2e/harness/processes';

const run = promisify(execFile);
const SECONDS = Number(process.env.ZELK_BENCH_VIDEO_SECONDS ?? 100);
const BIT_RATE = '40M';
const RATE = 8;
const SEEKS = 10;
const SAMPLE_MS = 200;

let app: DesktopApp;
let video: string;

/** The host and the WebKit processes it started: those that inherited its data folder. */
async function processesOf(dataHome: string): Promise<Map<string, number[]>> {
  const host = await realpath(hostBinary);
  const found = new Map<string, number[]>();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const environ = await readFile(`/proc/${entry}/environ`, 'utf8').catch(() => '');
    if (!environ.split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) continue;
    const exe = await realpath(`/proc/${entry}/exe`).catch(() => '');
    const comm = (await readFile(`/proc/${entry}/comm`, 'utf8').catch(() => '')).trim();
    const role =
      exe === host ? 'host' : comm === 'WebKitWebProces' ? 'web' : comm === 'WebKitNetworkPr' ? 'network' : '';
    if (role) found.set(role, [...(found.get(role) ?? []), Number(entry)]);
  }
  return found;
}

async function rssBytes(pids: number[]): Promise<number> {
  let total = 0;
  for (const pid of pids) {
    const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
    total += Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) * 1024;
  }
  return total;
}

/** Samples each role's RSS until stopped; answers the first reading and the peak of each. */
function sampleMemory(dataHome: string) {
  const first = new Map<string, number>();
  const peak = new Map<string, number>();
  let running = true;
  const loop = (async () => {
    while (running) {
      for (const [role, pids] of await processesOf(dataHome)) {
        const bytes = await rssBytes(pids);
        if (!first.has(role)) first.set(role, bytes);
        peak.set(role, Math.max(peak.get(role) ?? 0, bytes));
      }
      await new Promise((r) => setTimeout(r, SAMPLE_MS));
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      return { first, peak };
    },
  };
}

type Read = { duration: number; endedAt: number; seeks: number[] } | string;

/**
 * Plays the video to `ended` at `rate`, then seeks to ten places, each until its frame is shown.
 * The page keeps the outcome, read by polling: the whole run outlasts the driver's script limit.
 */
async function readThrough(path: string): Promise<Read> {
  await app.driver.execute(
    `
    const [path, rate, seeks] = arguments;
    const done = (outcome) => { window.__benchRead = outcome; };
    const media = document.createElement('video');
    media.muted = true;
    media.preload = 'auto';
    const landed = [];
    let endedAt = 0;
    const seekNext = () => {
      if (landed.length === seeks) { media.remove(); return done({ duration: media.duration, endedAt, seeks: landed }); }
      // the places alternate between the two halves, so each seek moves far from the last
      const index = landed.length;
      media.currentTime = ((index % 2 ? 0.5 : 0) + (Math.floor(index / 2) + 0.5) / seeks) * media.duration;
    };
    media.onerror = () => done('error ' + (media.error && media.error.code));
    media.onloadedmetadata = () => { media.playbackRate = rate; media.play().catch((e) => done(String(e))); };
    media.onended = () => {
      endedAt = media.currentTime;
      media.onseeked = () => { landed.push(media.currentTime); seekNext(); };
      seekNext();
    };
    media.src = window.__ZELK_SHELL__.convertFileSrc(path);
    document.body.appendChild(media);`,
    [path, RATE, SEEKS],
  );
  return waitFor(
    async () => (await app.driver.execute<Read | null>('return window.__benchRead ?? null')) ?? undefined,
    'the video read to its end and seeked',
    600_000,
    500,
  );
}

beforeAll(async () => {
  app = await launchDesktopApp();
  video = join(app.home, 'large.mp4');
  await run('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `color=gray:size=640x360:rate=25:duration=${SECONDS}`,
    '-vf',
    'noise=alls=60:allf=t',
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-pix_fmt',
    'yuv420p',
    '-b:v',
    BIT_RATE,
    '-maxrate',
    BIT_RATE,
    '-bufsize',
    BIT_RATE,
    video,
  ]);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

it('host memory while the window reads a large video to its end and seeks ten times', async () => {
  const size = (await stat(video)).size;
  const sampler = sampleMemory(app.dataHome);
  const started = Date.now();
  const read = await readThrough(video);
  const { first, peak } = await sampler.stop();
  const mb = (bytes = 0) => `${(bytes / 1e6).toFixed(0)} MB`;
  const figures = [...peak.keys()]
    .sort()
    .map((role) => `${role} ${mb(first.get(role))} → peak ${mb(peak.get(role))}`)
    .join('; ');
  console.log(
    `media memory (a ${mb(size)} video of ${SECONDS} s, played at ${RATE}× and seeked ${SEEKS} times in ` +
      `${((Date.now() - started) / 1000).toFixed(0)} s): ${figures}; ` +
      `host peak above its start ${mb((peak.get('host') ?? 0) - (first.get('host') ?? 0))}`,
  );
  expect(typeof read, String(read)).toBe('object');
  const { duration, endedAt, seeks } = read as { duration: number; endedAt: number; seeks: number[] };
  expect(duration).toBeCloseTo(SECONDS, 0);
  expect(endedAt).toBeGreaterThan(SECONDS - 0.5);
  expect(seeks).toHaveLength(SEEKS);
}, 900_000);
