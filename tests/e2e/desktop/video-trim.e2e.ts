import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { TrimEditorReading } from '../../../ui/tools/automationSurface';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { clickByHand, steadyHitPoint } from '../harness/steady';
import { WORKBENCH, openWorkbench, waitForWorkbenchVideo } from '../harness/workbench';
import { callWorkspace, callWorkspaceAsync, readProjectFile, readWorkspace } from '../harness/workspace';
import { xinputFor } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('video trim test');

const ACCOUNT = 'trim@example.com';
const PASSWORD = 'trim-pass';
const CLIP_NAME = /^assets\/videos\/video_clip_\d+_[0-9a-z]{1,6}\.mp4$/;

interface StoredNode {
  id: string;
  content?: string;
  name?: string;
  mediaMimeType?: string;
  mediaSizeBytes?: number;
}

/** Seconds of a media file as ffprobe reads its container. */
const probeDuration = (path: string) =>
  Number(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path])
      .toString()
      .trim(),
  );

async function makeFourSecondVideo(dir: string): Promise<string> {
  const path = join(dir, 'take.mp4');
  execFileSync('ffmpeg', [
    ...['-loglevel', 'error', '-y'],
    ...['-f', 'lavfi', '-i', 'testsrc=duration=4:size=320x180:rate=25'],
    ...['-f', 'lavfi', '-i', 'sine=frequency=440:duration=4'],
    ...['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '-movflags', '+faststart'],
    path,
  ]);
  return path;
}

/** Runs one step of the tools handle (installed under automation only) and waits for it. */
async function tools<T>(app: DesktopApp, method: string, ...args: unknown[]): Promise<T> {
  const outcome = await app.driver.executeAsync<{ ok: boolean; value?: T; error?: string }>(
    `const [method, args, done] = arguments;
     (async () => {
       for (let i = 0; i < 400 && !window.__ZELK_TOOLS_AUTOMATION__; i += 1) await new Promise((r) => setTimeout(r, 25));
       return window.__ZELK_TOOLS_AUTOMATION__[method](...args);
     })().then((value) => done({ ok: true, value: value ?? null }), (error) => done({ ok: false, error: String((error && error.message) || error) }));`,
    [method, args],
  );
  if (!outcome.ok) throw new Error(`${method} failed: ${outcome.error}`);
  return outcome.value as T;
}

const toastText = (app: DesktopApp) =>
  app.driver.execute<string>(`return document.querySelector('[data-testid="toast"]')?.textContent ?? ''`);

const editorThumbnails = (app: DesktopApp) =>
  app.driver.execute<string[]>(
    `return [...document.querySelectorAll('[data-testid="video-trim-editor"] img')].map((image) => image.src)`,
  );

describe.skipIf(!cloudPortFree)('video trimming on the desktop host', () => {
  let fixtureDir: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'trim-data' });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('trim-fixture');
  });
  afterAll(async () => {
    await removeDir(fixtureDir);
  });

  it('cuts clips of a project video and of local files into connected nodes that survive a crash', async () => {
    const fixture = await makeFourSecondVideo(fixtureDir);
    const { app: first, reading: start } = await suite.launchSignedIn();
    const projectId = String(start.projectId);
    const appData = join(suite.dataHome, 'com.zelk.studio');
    const projectDir = join(appData, 'workspace', projectId);
    const videos = join(projectDir, 'assets', 'videos');
    await mkdir(videos, { recursive: true });
    await copyFile(fixture, join(videos, 'source.mp4'));
    // below the home folder: shown by the asset scope, not in the file-system scope
    const homeFile = join(first.home, 'Movies', 'take.mp4');
    await mkdir(join(first.home, 'Movies'), { recursive: true });
    await copyFile(fixture, homeFile);
    // inside the file-system scope (app data): the host copies it
    const scopedFile = join(appData, 'incoming', 'take.mp4');
    await mkdir(join(appData, 'incoming'), { recursive: true });
    await copyFile(fixture, scopedFile);

    const sources = [
      { id: 'v-project', type: 'video', x: 0, y: 0, content: 'assets/videos/source.mp4', name: '项目视频' },
      { id: 'v-home', type: 'video', x: 0, y: 600, content: homeFile, name: '家目录视频' },
      { id: 'v-scoped', type: 'video', x: 0, y: 1200, content: scopedFile, name: '应用目录视频' },
    ];
    await callWorkspace(first, 'setNodes', sources);
    for (const source of sources) {
      expect(
        await callWorkspaceAsync<boolean>(first, 'onCreateVideoClip', source.id, { startSeconds: 1, endSeconds: 3 }),
      ).toBe(true);
      await waitFor(async () => ((await toastText(first)) === '视频片段已生成新节点' ? true : undefined), 'the toast');
    }

    const file = join(projectDir, 'project.json');
    let seen = 'no file';
    const saved = await waitFor(
      async () => {
        const text = await readFile(file, 'utf8').catch(() => '');
        const snapshot = text ? JSON.parse(text) : null;
        if (snapshot) {
          seen = `${snapshot.nodes.length} nodes, ${snapshot.edges.length} edges, ${snapshot.historyItems.length} history items`;
        }
        return snapshot?.nodes.length === 6 && snapshot.edges.length === 3 && snapshot.historyItems.length === 3
          ? snapshot
          : undefined;
      },
      'project.json with three clips',
      20_000,
    ).catch((error) => {
      throw new Error(`${String(error)}; the file held ${seen}`);
    });
    const clips: StoredNode[] = saved.nodes.slice(3);
    for (const [index, source] of sources.entries()) {
      const clip = clips[index];
      expect(clip.content).toMatch(CLIP_NAME);
      expect(clip).toMatchObject({ name: `${source.name} 片段`, mediaMimeType: 'video/mp4' });
      const written = join(projectDir, clip.content!);
      expect(clip.mediaSizeBytes).toBe((await stat(written)).size);
      expect(Math.abs(probeDuration(written) - 2)).toBeLessThanOrEqual(0.1);
      expect(saved.edges).toContainEqual(expect.objectContaining({ source: source.id, target: clip.id }));
      expect(saved.historyItems).toContainEqual(
        expect.objectContaining({ type: 'video', content: clip.content, nodeName: clip.name }),
      );
    }
    const assets = await first.driver.execute<Array<Record<string, unknown>>>(`
      const id = localStorage.getItem('zelk_ai_studio_cloud_account_id');
      return JSON.parse(localStorage.getItem('zelk_ai_studio_account_' + id + '_assets') || '[]');`);
    expect(assets.map((asset) => asset.data).sort()).toEqual(clips.map((clip) => clip.content).sort());
    expect(assets.every((asset) => asset.type === 'video' && asset.projectId === projectId)).toBe(true);
    expect((await readdir(videos)).filter((name) => name.startsWith('video_trim_source_'))).toEqual([]);

    // the editor on a clip: ten frames, and the end handle follows a trusted pointer drag
    const mounted = await tools<TrimEditorReading>(first, 'mountVideoTrimEditor', {
      projectId,
      content: clips[0].content,
    });
    expect(mounted.duration).toBeGreaterThan(1.8);
    const thumbnails = await waitFor(async () => {
      const shown = await editorThumbnails(first);
      return shown.length === 10 ? shown : undefined;
    }, 'ten thumbnails');
    expect(thumbnails.every((src) => src.startsWith('data:image/jpeg'))).toBe(true);

    const boxes = await first.driver.execute<{ handle: DOMRect; strip: DOMRect }>(`
      const handle = document.querySelector('[data-trim-handle="end"]');
      return { handle: handle.getBoundingClientRect().toJSON(), strip: handle.parentElement.getBoundingClientRect().toJSON() };`);
    const from = { x: boxes.handle.x + boxes.handle.width / 2, y: boxes.handle.y + boxes.handle.height / 2 };
    const to = { x: boxes.strip.x + boxes.strip.width * 0.5, y: from.y };
    await first.driver.pointerDrag(from, to, { steps: 10 });
    const dragged = await tools<TrimEditorReading>(first, 'readVideoTrimEditor');
    const secondsPerPixel = mounted.duration / boxes.strip.width;
    expect(Math.abs(dragged.endSeconds - mounted.duration * 0.5)).toBeLessThanOrEqual(2 * secondsPerPixel);
    expect(dragged.startSeconds).toBe(0);
    expect(dragged.seeks.at(-1)).toBeCloseTo(dragged.endSeconds - 0.05, 6);

    await first.kill();

    const { app: second } = await suite.launchSignedIn();
    const shown = await waitFor(async () => {
      const reading = await readWorkspace(second);
      return reading && reading.nodes.length === 6 ? reading : undefined;
    }, 'the clips after a restart');
    expect(shown.nodes.slice(3).map((node) => node.content)).toEqual(clips.map((clip) => clip.content));
    expect(shown.edges.map((edge) => [edge.source, edge.target])).toEqual(
      sources.map((source, index) => [source.id, clips[index].id]),
    );
    const reloaded = await tools<TrimEditorReading>(second, 'mountVideoTrimEditor', {
      projectId,
      content: clips[1].content,
    });
    expect(Math.abs(reloaded.duration - 2)).toBeLessThanOrEqual(0.1);
  }, 180_000);

  it('three quick cuts made by hand in the trim editor each keep their edge to their source', async () => {
    const fixture = await makeFourSecondVideo(fixtureDir);
    const dataHome = await makeTempDir('trim-by-hand');
    const { app, reading } = await suite.launchSignedIn({ dataHome }).catch(async (error) => {
      await removeDir(dataHome);
      throw error;
    });
    try {
      const projectId = String(reading.projectId);
      const videos = join(dataHome, 'com.zelk.studio', 'workspace', projectId, 'assets', 'videos');
      await mkdir(videos, { recursive: true });
      const sources = ['a', 'b', 'c'].map((name, index) => ({
        id: `cut-${name}`,
        type: 'video',
        x: 0,
        y: index * 600,
        width: 320,
        height: 180,
        content: `assets/videos/source-${name}.mp4`,
        name: `素材${name}`,
      }));
      for (const source of sources) await copyFile(fixture, join(videos, source.content.split('/').pop()!));
      await callWorkspace(app, 'setNodes', sources);
      const input = await xinputFor(app);

      // one cut after the other, each as soon as the last one's workbench has closed
      for (const source of sources) {
        await openWorkbench(app, source.id, { x: source.x + source.width / 2, y: source.y + source.height / 2 });
        await waitForWorkbenchVideo(app, `the video of ${source.id} in the workbench`);
        await clickByHand(app, input, `${WORKBENCH}//button[normalize-space()='剪辑']`);
        const handle = await steadyHitPoint(app, '[data-trim-handle="start"]');
        const strip = await app.driver.execute<{ left: number; width: number }>(
          `const box = document.querySelector('[data-trim-handle="start"]').parentElement.getBoundingClientRect();
           return { left: box.left, width: box.width };`,
        );
        await input.drag(handle, { x: strip.left + strip.width * 0.25, y: handle.y }, { steps: 8 });
        await clickByHand(app, input, `${WORKBENCH}//button[normalize-space()='生成片段']`);
        await waitFor(
          async () => ((await app.driver.hasXPath(WORKBENCH)) ? undefined : true),
          `the workbench of ${source.id} to close`,
          30_000,
        );
      }

      let seen = 'no file';
      const saved = await waitFor(
        async () => {
          const project = await readProjectFile<{
            nodes: StoredNode[];
            edges: Array<{ source: string; target: string }>;
          }>(app, projectId);
          if (project) seen = `${project.nodes.length} nodes, ${project.edges.length} edges`;
          return project?.nodes.length === 6 && project.edges.length === 3 ? project : undefined;
        },
        'project.json with three clips',
        20_000,
      ).catch((error) => {
        throw new Error(`${String(error)}; the file held ${seen}`);
      });
      const clips = saved.nodes.filter((node) => !sources.some((source) => source.id === node.id));
      expect(clips.map((clip) => clip.name)).toEqual(sources.map((source) => `${source.name} 片段`));
      for (const [index, source] of sources.entries()) {
        expect(clips[index].content).toMatch(CLIP_NAME);
        expect(saved.edges).toContainEqual(expect.objectContaining({ source: source.id, target: clips[index].id }));
      }
    } finally {
      await app.close();
      await removeDir(dataHome);
    }
  }, 180_000);
});
