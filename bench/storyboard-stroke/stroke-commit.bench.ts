// The end of a storyboard stroke in the desktop host under Xvfb: main-thread time from the release
// to the next animation frame on a 1920 × 1080 board with 300 strokes. The editor's way (the press's
// copy of the board, counted here too, and the changed region's pixels kept as the undo step) against
// two synchronous toDataURL calls (snapshot and commit). Encoding with toBlob was tried first: in this
// web view it blocks the next frame as long as toDataURL does.
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../../tests/e2e/harness/desktop';
import { bundleModuleAsGlobal } from '../../tests/e2e/harness/bundle';
import { repoRoot } from '../../tests/e2e/harness/processes';

const ROUNDS = 11;

let app: DesktopApp;

beforeAll(async () => {
  app = await launchDesktopApp();
  const bitmaps = await bundleModuleAsGlobal(join(repoRoot, 'ui/storyboard/regionSnapshots.ts'), '__regionSnapshots');
  // WebDriver scripts are not page scripts: the page's policy does not stop them
  await app.driver.execute(`${bitmaps}\nwindow.__regionSnapshots = __regionSnapshots; return true;`);
});

afterAll(async () => {
  await app?.close();
});

// A board of 300 translucent strokes on a surface shown in the window.
const setupScript = `
  const surface = document.createElement('canvas');
  surface.width = 1920;
  surface.height = 1080;
  surface.style.cssText = 'position:fixed;left:0;top:0;width:960px;height:540px;z-index:999999';
  document.body.appendChild(surface);
  const context = surface.getContext('2d');
  context.fillStyle = '#ffffff';
  context.fillRect(0, 0, 1920, 1080);
  let seed = 7;
  const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  for (let stroke = 0; stroke < 300; stroke += 1) {
    context.strokeStyle = 'hsl(' + Math.floor(random() * 360) + ',70%,40%)';
    context.globalAlpha = 0.72;
    context.lineWidth = 2 + random() * 18;
    context.lineCap = 'round';
    context.beginPath();
    context.moveTo(random() * 1920, random() * 1080);
    for (let point = 0; point < 12; point += 1) context.lineTo(random() * 1920, random() * 1080);
    context.stroke();
  }
  window.__benchSurface = surface;
  return true;`;

// One round of each way; every WebDriver script has its own time limit, so rounds go one by one.
const roundScript = `
  const [round, done] = arguments;
  const snapshots = window.__regionSnapshots;
  const surface = window.__benchSurface;
  const context = surface.getContext('2d');
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const ways = {
    chosen: () => {
      const before = snapshots.captureBefore(surface);
      const region = snapshots.strokeRegion([{ x: 300, y: 200 }, { x: 1500, y: 800 }], 18);
      const step = snapshots.snapshotRegion(before, region);
      before.width = 0;
      return [step.pixels.width];
    },
    dataUrls: () => {
      surface.toDataURL('image/png');
      surface.toDataURL('image/png');
      return [];
    },
  };
  (async () => {
    const times = {};
    for (const name of ['chosen', 'dataUrls']) {
      await nextFrame();
      context.fillRect(round, round, 4, 4);
      const released = performance.now();
      const pending = ways[name]();
      times[name] = (await nextFrame()) - released;
      // anything still pending settles before the other way is timed
      await Promise.all(pending);
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    done(times);
  })().catch((error) => done({ error: String(error) }));`;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('measures the main thread from a stroke release to the next frame', async () => {
  await app.driver.execute(setupScript);
  const times = { chosen: [] as number[], dataUrls: [] as number[] };
  for (let round = 0; round < ROUNDS; round += 1) {
    const one = await app.driver.executeAsync<{ chosen: number; dataUrls: number; error?: string }>(roundScript, [
      round,
    ]);
    expect(one.error).toBeUndefined();
    times.chosen.push(one.chosen);
    times.dataUrls.push(one.dataUrls);
  }
  const chosen = median(times.chosen);
  const dataUrls = median(times.dataUrls);
  console.log(
    `storyboard stroke release → next frame, 1920 × 1080, median of ${ROUNDS}: ` +
      `copy + region pixels ${chosen.toFixed(1)} ms, two toDataURL ${dataUrls.toFixed(1)} ms, ratio ${(dataUrls / chosen).toFixed(1)}×`,
  );
  expect(chosen).toBeGreaterThan(0);
});
