import { execFileSync } from 'node:child_process';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import {
  callWorkspace,
  marqueeCorners,
  readWorkspace,
  selectByMarquee,
  showView,
  storeProjectFile,
} from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';
import { xinputFor } from '../harness/xinput';

const cloudPortFree = await cloudPortFreeFor('review desk test');

const CTRL = '\uE009';
const ARROW_RIGHT = '\uE014';
const ARROW_DOWN = '\uE015';
const ESCAPE = '\uE00C';
const DELETE = '\uE017';
const ACCOUNT = 'review@example.com';
const PASSWORD = 'review-pass';

const ffmpeg = (...args: string[]) => execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args]);

const deskScript = `
  const root = document.querySelector('[data-review-stage-root="true"]');
  if (!root) return null;
  const card = (id) => root.querySelector('[data-review-card-id="' + id + '"]');
  const media = (id, tag) => {
    const element = card(id) && card(id).querySelector(tag);
    return element && { readyState: element.readyState, controls: element.controls, currentTime: element.currentTime };
  };
  const image = root.querySelector('[data-review-card-id="img"] img');
  return {
    layout: root.querySelector('[data-review-layout]').getAttribute('data-review-layout'),
    focused: root.querySelector('[data-review-card-focused="true"]').getAttribute('data-review-card-id'),
    imageWidth: image ? image.naturalWidth : 0,
    video: media('vid', 'video'),
    audio: media('snd', 'audio'),
    text: card('txt') ? card('txt').textContent : '',
    sndText: card('snd') ? card('snd').textContent : '',
  };`;

interface DeskState {
  layout: string;
  focused: string;
  imageWidth: number;
  video: { readyState: number; controls: boolean; currentTime: number } | null;
  audio: { readyState: number; controls: boolean; currentTime: number } | null;
  text: string;
  sndText: string;
}

async function projectFile(dataHome: string): Promise<string | undefined> {
  const entries = await readdir(dataHome, { recursive: true, withFileTypes: true });
  const found = entries.find((entry) => entry.isFile() && entry.name === 'project.json');
  return found && join(found.parentPath, found.name);
}

async function savedNodes(dataHome: string, accept: (nodes: Record<string, unknown>[]) => boolean, what: string) {
  return waitFor(async () => {
    const file = await projectFile(dataHome);
    const text = file ? await readFile(file, 'utf8').catch(() => '') : '';
    const nodes = text ? (JSON.parse(text).nodes as Record<string, unknown>[]) : null;
    return nodes && accept(nodes) ? nodes : undefined;
  }, what);
}

const byId = (nodes: Record<string, unknown>[], id: string) => nodes.find((node) => node.id === id);

describe.skipIf(!cloudPortFree)('the review desk on the desktop host', () => {
  let app: DesktopApp;

  // the test's own folder: a launch removes the one it made itself when it closes
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'review-data' });
  beforeAll(async () => {
    const launched = await suite.launchSignedIn();
    app = launched.app;
    const { projectId } = launched.reading;

    const incoming = join(suite.dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=320x240:duration=1', '-frames:v', '1', join(incoming, 'still.png'));
    ffmpeg(
      ...['-f', 'lavfi', '-i', 'testsrc=duration=6:size=320x180:rate=15'],
      ...['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', join(incoming, 'clip.mp4')],
    );
    ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', join(incoming, 'tone.wav'));
    const store = (id: string, file: string, mimeType: string) =>
      storeProjectFile(app, String(projectId), id, join(incoming, file), mimeType);
    await callWorkspace(app, 'setNodes', [
      {
        id: 'img',
        type: 'image',
        x: 0,
        y: 0,
        width: 320,
        height: 240,
        content: await store('img', 'still.png', 'image/png'),
      },
      {
        id: 'vid',
        type: 'video',
        x: 420,
        y: 0,
        width: 320,
        height: 180,
        content: await store('vid', 'clip.mp4', 'video/mp4'),
      },
      {
        id: 'snd',
        type: 'audio',
        x: 0,
        y: 340,
        width: 360,
        height: 140,
        content: await store('snd', 'tone.wav', 'audio/wav'),
      },
      { id: 'txt', type: 'text', x: 420, y: 340, width: 320, height: 180, content: 'first line\nsecond line' },
    ]);
    await showView(app, { zoom: 0.6, centerX: 210, centerY: 170 });
  }, 180_000);
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  const desk = () => app.driver.execute<DeskState | null>(deskScript);
  const deskWhere = (what: string, accept: (state: DeskState) => boolean) =>
    waitFor(async () => {
      const state = await desk();
      return state && accept(state) ? state : undefined;
    }, what);

  it('opens on the selection, rates, turns, discards, closes and keeps the marks', async () => {
    await selectByMarquee(app, ['img', 'vid', 'snd', 'txt']);
    await app.driver.keyChord([CTRL, 'b']);
    const opened = await deskWhere(
      'the desk with its media loaded',
      (state) => state.imageWidth > 0 && (state.video?.readyState ?? 0) >= 1 && (state.audio?.readyState ?? 0) >= 1,
    );
    // 4:3, 16:9 and a wide audio box: not all narrow
    expect(opened.layout).toBe('quad-grid');
    expect(opened.focused).toBe('img');
    expect(opened.imageWidth).toBe(320);
    expect(opened.video?.controls).toBe(false);
    expect(opened.audio?.controls).toBe(false);
    expect(opened.text).toContain('first line\nsecond line');

    await app.driver.keyChord(['4']);
    await savedNodes(suite.dataHome, (nodes) => byId(nodes, 'img')?.rating === 4, 'the rating in project.json');

    await app.driver.keyChord([ARROW_RIGHT]);
    const onVideo = await deskWhere('the video focused', (state) => state.focused === 'vid');
    expect(onVideo.video?.controls).toBe(true);
    expect(onVideo.audio?.controls).toBe(false);
    await app.driver.click('[data-review-card-id="vid"] video');
    await deskWhere('the video to play', (state) => (state.video?.currentTime ?? 0) > 0.3);
    await app.driver.keyChord([ARROW_DOWN]);
    await savedNodes(
      suite.dataHome,
      (nodes) => byId(nodes, 'vid')?.isDiscarded === true,
      'the discard in project.json',
    );
    expect(
      await app.driver.execute<string>(`return document.querySelector('[data-review-card-id="vid"]').textContent`),
    ).toContain('已淘汰');

    // keys are handled in order: once Escape has closed the desk, Delete has had its turn
    await app.driver.keyChord([DELETE]);
    await app.driver.keyChord([ESCAPE]);
    await waitFor(async () => ((await desk()) === null ? true : undefined), 'the desk to close');
    expect((await readWorkspace(app))?.nodes).toHaveLength(4);
    await app.driver.keyChord([CTRL, 'z']);
    const undone = await savedNodes(
      suite.dataHome,
      (nodes) => byId(nodes, 'vid')?.isDiscarded === undefined,
      'the discard undone in project.json',
    );
    expect(byId(undone, 'img')?.rating).toBe(4);

    await app.close();
    app = await suite.launch();
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    const reading = await waitFor(async () => {
      const now = await readWorkspace(app);
      return now && now.nodes.length === 4 ? now : undefined;
    }, 'the project after a restart');
    expect(reading.nodes.find((node) => node.id === 'img')?.rating).toBe(4);
  });

  it('through the X server: a press on the second card’s stars makes it the one the keys rate', async () => {
    const input = await xinputFor(app);
    await showView(app, { zoom: 0.6, centerX: 210, centerY: 170 });
    const corners = await marqueeCorners(app, ['img', 'vid']);
    await input.drag(corners.from, corners.to);
    await input.key('ctrl+b');
    const starOf = (id: string, k: number) => `[data-review-card-id="${id}"] button[aria-label="${k} 星"]`;
    const star = await waitFor(async () => (await input.centreOf(starOf('vid', 4))) ?? undefined, 'the desk');
    // the cards glide into place: press once they stand still
    await waitFor(async () => {
      const now = await input.centreOf(starOf('vid', 4));
      const still = now && Math.abs(now.x - star.x) < 1 && Math.abs(now.y - star.y) < 1;
      Object.assign(star, now);
      return still ? true : undefined;
    }, 'the cards to settle');
    await input.click(star);
    await deskWhere('the second card current', (state) => state.focused === 'vid');
    await input.key('3');
    const rated = await savedNodes(suite.dataHome, (nodes) => byId(nodes, 'vid')?.rating === 3, 'the rating');
    expect(byId(rated, 'img')?.rating).toBe(4);

    await input.key('Escape');
    await waitFor(async () => ((await desk()) === null ? true : undefined), 'the desk to close');
    // the badge is drawn and not covered on the canvas card
    const badge = await waitFor(
      async () =>
        (await app.driver.execute<string | null>(
          `const badge = document.querySelector('[data-node-id="vid"] [data-testid="canvas-node-rating"]');
           if (!badge) return null;
           const box = badge.getBoundingClientRect();
           // the badge lets the pointer through: take it for a moment to ask what is drawn on top
           badge.style.pointerEvents = 'auto';
           const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
           badge.style.pointerEvents = '';
           return top && badge.contains(top) ? badge.getAttribute('aria-label') : null;`,
        )) ?? undefined,
      'the rating badge on the canvas card',
    );
    expect(badge).toBe('3 星节点');
  });
});
