import { execFileSync } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { WebDriverError } from '../harness/webdriver';
import {
  callWorkspace,
  closeThroughExitConfirm,
  showView,
  storeProjectFile,
  waitForReading,
  waitForWorkspace,
} from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('media nodes test');

const ACCOUNT = 'media@example.com';
const PASSWORD = 'media-pass';
const STILL_NAME = /^assets\/images\/video_still_\d+_[0-9a-z]{1,6}\.png$/;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

const ffmpeg = (...args: string[]) => execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args]);

/** A few seconds of test picture with a tone, so playback has sound to give. */
function makeVideo(path: string, frequency: number) {
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=duration=6:size=320x180:rate=15',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=${frequency}:duration=6`,
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-c:a',
    'aac',
    '-movflags',
    '+faststart',
    path,
  );
}

/** Natural width of the picture a node card shows, 0 while it is not decoded. */
const shownPictureScript = `
  const image = document.querySelector('[data-node-id="' + arguments[0] + '"] img');
  return image && image.complete ? image.naturalWidth : 0;`;

interface MediaState {
  paused: boolean;
  muted: boolean;
  currentTime: number;
  readyState: number;
  poster: string;
}

const mediaStateScript = `
  const element = document.querySelector('[data-node-id="' + arguments[0] + '"] ' + arguments[1]);
  return element && {
    paused: element.paused,
    muted: element.muted,
    currentTime: element.currentTime,
    readyState: element.readyState,
    poster: element.getAttribute('poster') || '',
    // what a missing poster needs explained: where the frames come from and whether they can be read
    source: element.currentSrc.slice(0, 40),
    crossOrigin: element.crossOrigin,
  };`;

describe.skipIf(!cloudPortFree)('media in node cards on the desktop host', () => {
  let app: DesktopApp;
  // kept by the test (not the launch) so a relaunch finds the same app data
  let projectId: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'media-nodes-data' });
  beforeAll(async () => {
    app = await suite.launch();
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    projectId = String((await waitForWorkspace(app)).projectId);

    const incoming = join(app.dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    makeVideo(join(incoming, 'first.mp4'), 440);
    makeVideo(join(incoming, 'second.mp4'), 660);
    ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=20', '-c:a', 'libmp3lame', join(incoming, 'tone.mp3'));
    const store = (id: string, file: string, mimeType: string) =>
      storeProjectFile(app, projectId, id, join(incoming, file), mimeType);
    const first = await store('first', 'first.mp4', 'video/mp4');
    const second = await store('second', 'second.mp4', 'video/mp4');
    const tone = await store('tone', 'tone.mp3', 'audio/mpeg');
    await callWorkspace(app, 'setNodes', [
      { id: 'v1', type: 'video', x: 200, y: 150, width: 320, height: 180, content: first },
      { id: 'v2', type: 'video', x: 600, y: 150, width: 320, height: 180, content: second },
      { id: 'a1', type: 'audio', x: 400, y: 420, width: 360, height: 140, content: tone },
    ]);
    await showView(app, { zoom: 1, centerX: 400, centerY: 280 });
  }, 180_000);
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  const state = (id: string, selector = 'video') =>
    app.driver.execute<MediaState | null>(mediaStateScript, [id, selector]);

  /**
   * A video's controls hide a moment after its source is set, and 1.7 s after the pointer last
   * moved, and show again under the pointer, as for a user. On a busy machine they can hide again
   * before the click reaches them; the driver then refuses the click without pressing anything,
   * and the pointer moves again.
   */
  const clickVideoControl = async (id: string, label: string) => {
    const centre = await app.driver.execute<{ x: number; y: number }>(
      `const box = document.querySelector('[data-node-id="' + arguments[0] + '"] video').getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
      [id],
    );
    for (let attempt = 1; ; attempt += 1) {
      await app.driver.performActions([
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: centre.x + (attempt % 2), y: centre.y }],
        },
      ]);
      try {
        return await app.driver.click(`[data-node-id="${id}"] button[aria-label="${label}"]`);
      } catch (error) {
        if (attempt === 3 || !(error instanceof WebDriverError) || error.error !== 'element not interactable') {
          throw error;
        }
      }
    }
  };

  it('plays a video with sound on a click, one video at a time, while audio keeps playing over its waveform', async () => {
    for (const id of ['v1', 'v2']) {
      let last: unknown;
      const loaded = await waitFor(async () => {
        const now = await state(id);
        last = now;
        return now && now.readyState >= 2 && now.poster ? now : undefined;
      }, `video ${id} with its poster`).catch((error) => {
        throw new Error(`${String(error)}; last seen ${JSON.stringify(last)}`);
      });
      expect(loaded.poster).toMatch(/^data:image\/jpeg;base64,/);
      expect(loaded).toMatchObject({ paused: true, muted: true });
    }

    await clickVideoControl('v1', '打开声音');
    await clickVideoControl('v1', '播放视频');
    const started = await waitFor(async () => {
      const now = await state('v1');
      return now && !now.paused && now.currentTime > 0.2 ? now : undefined;
    }, 'the first video to play');
    expect(started.muted).toBe(false);
    const later = await waitFor(async () => {
      const now = await state('v1');
      return now && now.currentTime > started.currentTime + 0.3 ? now : undefined;
    }, 'the first video time to advance');
    expect(later.paused).toBe(false);

    await app.driver.click('[data-node-id="a1"] button[aria-label="播放音频"]');
    await waitFor(async () => {
      const now = await state('a1', 'audio');
      return now && !now.paused && now.currentTime > 0.2 ? true : undefined;
    }, 'the audio to play');

    await clickVideoControl('v2', '播放视频');
    await waitFor(async () => {
      const now = await state('v2');
      return now && !now.paused ? true : undefined;
    }, 'the second video to play');
    expect((await state('v1'))!.paused).toBe(true);
    expect((await state('a1', 'audio'))!.paused).toBe(false);

    const waveform = await waitFor(
      () =>
        app.driver.execute<string | null>(
          `return document.querySelector('[data-node-id="a1"] [data-waveform-source="decoded"]') ? 'decoded' : null;`,
        ),
      'the decoded waveform',
    );
    expect(waveform).toBe('decoded');
  });

  it('turns the current frame into an image node that is shown again after the exit dialog and a relaunch', async () => {
    await clickVideoControl('v1', '截取静帧');
    await app.driver.clickXPath('//*[@data-node-id="v1"]//button[@role="menuitem"][text()="截取当前帧"]');
    const reading = await waitForReading(app, 'the still frame node', (now) =>
      now.nodes.some((node) => node.type === 'image'),
    );
    const still = reading.nodes.find((node) => node.type === 'image')!;
    expect(still.content).toMatch(STILL_NAME);
    const projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', projectId);
    const bytes = await readFile(join(projectDir, String(still.content)));
    expect([...bytes.subarray(0, 8)]).toEqual(PNG_SIGNATURE);
    const shownWidth = () => app.driver.execute<number>(shownPictureScript, [still.id]);
    await waitFor(async () => ((await shownWidth()) === 320 ? true : undefined), 'the still frame in its card');

    await closeThroughExitConfirm(app);

    app = await suite.launch();
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    const relaunched = await waitForReading(app, 'the still frame node after a relaunch', (now) =>
      now.nodes.some((node) => node.id === still.id),
    );
    expect(relaunched.nodes.find((node) => node.id === still.id)?.content).toBe(still.content);
    await waitFor(async () => ((await shownWidth()) === 320 ? true : undefined), 'the still frame after a relaunch');
  });
});
