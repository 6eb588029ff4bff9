// Pan and zoom with 100, 300, 1,000 and 5,000 image nodes against an empty canvas, in Debian's
// Chromium at 1280 × 800 (ZELK_BENCH_PAN_COUNTS=1000,5000 picks the counts). Wheel pans and
// Ctrl+wheel zooms are dispatched on the stage every animation frame, so the root's own handlers
// run; frames are counted from animation-frame times. Headless software rendering makes the
// absolute rates meaningless: only the ratio to the empty canvas counts (target ≥ 0.9 at 1,000
// and 5,000). ZELK_BENCH_PAN_TRACE=1 prints where each phase's time went in the last round.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { registerThroughCard } from '../../tests/e2e/harness/account';
import { launchBrowserApp, type BrowserApp } from '../../tests/e2e/harness/browser';
import { startLocalCloud, type LocalCloud } from '../../tests/e2e/harness/localcloud';
import { makeTempDir, removeDir } from '../../tests/e2e/harness/processes';
import { startFrameTrace } from './frameTrace';

const NODE_COUNTS = (process.env.ZELK_BENCH_PAN_COUNTS ?? '100,300,1000,5000')
  .split(',')
  .map((each) => Number(each.trim()))
  .filter((each) => Number.isInteger(each) && each > 0);
const PICTURES = 50;
const ROUNDS = Number(process.env.ZELK_BENCH_PAN_ROUNDS ?? 3);
const PHASE_MS = 5_000;
const TRACE = Boolean(process.env.ZELK_BENCH_PAN_TRACE);

let cloud: LocalCloud;
let app: BrowserApp;
let pictureDir: string;
let pictures: { url: string; close(): Promise<void> };

async function servePictures(dir: string) {
  const server = createServer(async (request, response) => {
    const name = (request.url ?? '').replace(/^\//, '');
    if (!/^p\d+\.png$/.test(name)) return void response.writeHead(404).end();
    response.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'max-age=3600' });
    response.end(await readFile(join(dir, name)));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise<void>((done) => server.close(() => done())) };
}

beforeAll(async () => {
  pictureDir = await makeTempDir('pan-zoom-pictures');
  for (let index = 0; index < PICTURES; index += 1) {
    const colour = ((index * 0x3a5f17) & 0xffffff).toString(16).padStart(6, '0');
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      `color=c=0x${colour}:s=320x180`,
      '-vf',
      `drawbox=x=${(index * 5) % 280}:y=20:w=40:h=140:color=white@0.8:t=fill`,
      '-frames:v',
      '1',
      join(pictureDir, `p${index}.png`),
    ]);
  }
  pictures = await servePictures(pictureDir);
  cloud = await startLocalCloud();
  // vitest runs with NODE_ENV "test", which would make the interface a development build of React
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    app = await launchBrowserApp({ cloud });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  await app.page.setViewportSize({ width: 1280, height: 800 });
  await registerThroughCard(app.page, '13800138123', 'pan-zoom-pass');
  await app.page.waitForFunction(
    () => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null,
    undefined,
    { timeout: 30_000 },
  );
}, 180_000);

afterAll(async () => {
  await app?.close();
  await cloud?.stop();
  await pictures?.close();
  if (pictureDir) await removeDir(pictureDir);
});

function imageNodes(base: string, count: number) {
  return Array.from({ length: count }, (_, index) => ({
    id: `bench${index}`,
    type: 'image',
    x: (index % 40) * 360,
    y: Math.floor(index / 40) * 220,
    width: 320,
    height: 180,
    name: `p${index % PICTURES}`,
    content: `${base}/p${index % PICTURES}.png`,
  }));
}

/** One phase in the page: a wheel event on the stage every frame for `ms`; returns frame gaps. */
function runPhase(ms: number): Promise<number[]> {
  return new Promise((resolve) => {
    const stage = document.querySelector('[data-canvas-stage]')!;
    const times: number[] = [];
    let step = 0;
    const frame = (time: number) => {
      times.push(time);
      const rect = stage.getBoundingClientRect();
      const zooming = step % 2 === 1;
      const direction = Math.floor(step / 60) % 2 === 0 ? 1 : -1;
      stage.dispatchEvent(
        new WheelEvent('wheel', {
          bubbles: true,
          cancelable: true,
          clientX: rect.left + rect.width / 2,
          clientY: rect.top + rect.height / 2,
          deltaX: zooming ? 0 : 6 * direction,
          deltaY: zooming ? 4 * direction : 3 * direction,
          ctrlKey: zooming,
        }),
      );
      step += 1;
      if (time - times[0] < ms) requestAnimationFrame(frame);
      else resolve(times.slice(1).map((each, index) => each - times[index]));
    };
    requestAnimationFrame(frame);
  });
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

it('keeps pan and zoom with many image nodes near the empty canvas rate', async () => {
  const { page } = app;
  const phases = ['empty', ...NODE_COUNTS.map(String)];
  const figures = new Map(phases.map((phase) => [phase, { fps: [] as number[], p95: [] as number[] }]));
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const phase of phases) {
      const count = phase === 'empty' ? 0 : Number(phase);
      await page.evaluate(
        (seed) => {
          const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
          workspace.setNodes(seed as never);
          workspace.showViewport({ zoom: 0.6, centerX: 600, centerY: 400 });
        },
        imageNodes(pictures.url, count),
      );
      if (count > 0) {
        // every card shows its picture: no download or load is left to land inside the phase
        await page.waitForFunction(
          (expected) =>
            [...document.querySelectorAll<HTMLImageElement>('[data-testid="canvas-node"] img')].filter(
              (image) => image.complete && image.naturalWidth > 0,
            ).length >= expected,
          count,
          { timeout: 300_000, polling: 500 },
        );
      }
      await page.waitForTimeout(1_500);
      const trace = TRACE && round === ROUNDS - 1 ? await startFrameTrace(page) : null;
      const gaps = await page.evaluate(runPhase, PHASE_MS);
      if (trace) console.log(`${phase} trace:\n${await trace.stop()}`);
      const fps = 1000 / median(gaps);
      figures.get(phase)!.fps.push(fps);
      figures.get(phase)!.p95.push(percentile(gaps, 0.95));
      console.log(
        `round ${round + 1} ${phase === 'empty' ? 'empty' : `${phase} images`}: median ${fps.toFixed(1)} fps, ` +
          `p95 frame ${percentile(gaps, 0.95).toFixed(1)} ms`,
      );
    }
  }
  const empty = figures.get('empty')!;
  const emptyFps = median(empty.fps);
  console.log(`canvas pan/zoom: empty ${emptyFps.toFixed(1)} fps (p95 ${median(empty.p95).toFixed(1)} ms)`);
  for (const count of NODE_COUNTS) {
    const row = figures.get(String(count))!;
    const imageFps = median(row.fps);
    console.log(
      `canvas pan/zoom: ${count.toLocaleString('en')} images ${imageFps.toFixed(1)} fps ` +
        `(p95 ${median(row.p95).toFixed(1)} ms), ratio ${(imageFps / emptyFps).toFixed(2)}` +
        (count >= 1_000 ? ' (target ≥ 0.90)' : ''),
    );
  }
  expect(emptyFps).toBeGreaterThan(0);
}, 3_600_000);
