import { execFileSync } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { clickButton, openWorkbench, WORKBENCH, waitForWorkbenchVideo } from '../harness/workbench';
import { callWorkspace, closeThroughExitConfirm, readWorkspace, showView } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';
import { xinputFor } from '../harness/xinput';

const cloudPortFree = await cloudPortFreeFor('media workbench test');

const ACCOUNT = 'workbench@example.com';
const PASSWORD = 'workbench-pass';

interface StoredNode {
  id: string;
  type: string;
  content?: string;
  name?: string;
}
interface StoredProject {
  nodes: StoredNode[];
  edges: { source: string; target: string }[];
  historyItems: { content: string; nodeName?: string }[];
}

/** Width and height from a PNG's header. */
async function pngSize(path: string): Promise<[number, number]> {
  const bytes = await readFile(path);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const probeDuration = (path: string) =>
  Number(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path])
      .toString()
      .trim(),
  );

function makeFixtures(dir: string) {
  const picture = join(dir, 'source.png');
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    'testsrc=size=400x300',
    '-frames:v',
    '1',
    picture,
  ]);
  const video = join(dir, 'take.mp4');
  execFileSync('ffmpeg', [
    ...['-loglevel', 'error', '-y'],
    ...['-f', 'lavfi', '-i', 'testsrc=duration=4:size=320x180:rate=25'],
    ...['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart'],
    video,
  ]);
  return { picture, video };
}

async function readProject(file: string): Promise<StoredProject | null> {
  const text = await readFile(file, 'utf8').catch(() => '');
  try {
    return text ? (JSON.parse(text) as StoredProject) : null;
  } catch {
    return null; // caught between two writes
  }
}

describe.skipIf(!cloudPortFree)('the media workbench on the desktop host', () => {
  let fixtureDir: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'workbench-data' });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('workbench-fixture');
  });
  afterAll(async () => {
    await removeDir(fixtureDir);
  });

  it('turns and crops a picture, takes a still frame and cuts a clip, all kept after a relaunch', async () => {
    const fixtures = makeFixtures(fixtureDir);
    const { app: first, reading: start } = await suite.launchSignedIn();
    const projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId));
    await mkdir(join(projectDir, 'assets', 'images'), { recursive: true });
    await mkdir(join(projectDir, 'assets', 'videos'), { recursive: true });
    execFileSync('cp', [fixtures.picture, join(projectDir, 'assets', 'images', 'source.png')]);
    execFileSync('cp', [fixtures.video, join(projectDir, 'assets', 'videos', 'take.mp4')]);
    await callWorkspace(first, 'setNodes', [
      {
        id: 'pic',
        type: 'image',
        x: 0,
        y: 0,
        width: 400,
        height: 300,
        content: 'assets/images/source.png',
        name: '测试图',
      },
      {
        id: 'vid',
        type: 'video',
        x: 0,
        y: 450,
        width: 320,
        height: 180,
        content: 'assets/videos/take.mp4',
        name: '测试视频',
      },
    ]);
    const file = join(projectDir, 'project.json');
    const pictureOf = async (accept: (node: StoredNode) => boolean) =>
      waitFor(
        async () => {
          const node = (await readProject(file))?.nodes.find((entry) => entry.id === 'pic');
          return node?.content?.startsWith('assets/images/') && accept(node) ? node.content : undefined;
        },
        'the edited picture in project.json',
        20_000,
      );

    // a right turn: a new project file of 300 × 400, with the before and after history entries
    await openWorkbench(first, 'pic', { x: 0, y: 0 });
    await clickButton(first, '右转');
    const turned = await pictureOf((node) => node.content !== 'assets/images/source.png');
    expect(await pngSize(join(projectDir, turned))).toEqual([300, 400]);
    const history = (await readProject(file))!.historyItems;
    expect(history).toContainEqual(expect.objectContaining({ content: turned, nodeName: '测试图 · 已编辑' }));
    expect(history).toContainEqual(
      expect.objectContaining({ content: 'assets/images/source.png', nodeName: '测试图 · 编辑前' }),
    );

    // a 16:9 crop of the turned picture
    await clickButton(first, '裁切');
    await waitFor(
      async () => ((await first.driver.hasXPath('//*[@data-testid="image-crop-overlay"]')) ? true : undefined),
      'the crop overlay',
    );
    await clickButton(first, '16:9');
    await clickButton(first, '应用裁切');
    const cropped = await pictureOf((node) => node.content !== turned);
    expect(await pngSize(join(projectDir, cropped))).toEqual([300, 169]);
    await clickButton(first, '关闭');

    // the video: a first frame becomes an image node, then a clip of the whole video
    await openWorkbench(first, 'vid', { x: 0, y: 450 });
    await waitForWorkbenchVideo(first);
    await first.driver.execute(
      `document.querySelector('[data-testid="media-workbench-video"] [aria-label="截取静帧"]').click();`,
    );
    await first.driver.clickXPath(`${WORKBENCH}//button[normalize-space()='截取首帧']`);
    const frame = await waitFor(async () => {
      const reading = await readWorkspace(first);
      return reading?.nodes.find((node) => node.type === 'image' && node.name === '测试视频 静帧');
    }, 'the still frame node');
    expect(String(frame.content)).toMatch(/^assets\/images\//);

    await clickButton(first, '剪辑');
    await waitFor(
      async () => ((await first.driver.hasXPath('//*[@data-testid="video-trim-editor"]')) ? true : undefined),
      'the trim editor',
    );
    await clickButton(first, '还原');
    await clickButton(first, '生成片段');
    const saved = await waitFor(
      async () => {
        const project = await readProject(file);
        const clip = project?.nodes.find((node) => /^assets\/videos\/video_clip_.+\.mp4$/.test(node.content ?? ''));
        return clip && project!.edges.some((edge) => edge.source === 'vid' && edge.target === clip.id)
          ? clip
          : undefined;
      },
      'the clip node in project.json',
      30_000,
    );
    expect(Math.abs(probeDuration(join(projectDir, saved.content!)) - 4)).toBeLessThanOrEqual(0.2);
    await waitFor(async () => ((await first.driver.hasXPath(WORKBENCH)) ? undefined : true), 'the workbench to close');

    // close through the exit confirmation, relaunch: the cropped picture shows and the clip plays
    await closeThroughExitConfirm(first);

    const { app: second } = await suite.launchSignedIn();
    await showView(second, { zoom: 0.5, centerX: 0, centerY: 0 });
    const shown = await waitFor(
      async () =>
        (await second.driver.execute<[number, number] | null>(
          `const picture = document.querySelector('[data-node-id="pic"] img');
           return picture && picture.complete && picture.naturalWidth > 0 ? [picture.naturalWidth, picture.naturalHeight] : null;`,
        )) ?? undefined,
      'the cropped picture on its card',
      20_000,
    );
    expect(shown).toEqual([300, 169]);
    const played = await second.driver.executeAsync<number>(
      `const done = arguments[0];
       const video = document.querySelector('[data-node-id="${saved.id}"] video');
       video.muted = true;
       video.play().then(() => setTimeout(() => done(video.currentTime), 800), () => done(-1));`,
    );
    expect(played).toBeGreaterThan(0);
    await second.close();
  }, 180_000);

  it('through the X server: a 1:1 crop saved as a new card sits in a square card', async () => {
    const fixtures = makeFixtures(fixtureDir);
    const { app, reading: start } = await suite.launchSignedIn();
    const projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId));
    await mkdir(join(projectDir, 'assets', 'images'), { recursive: true });
    execFileSync('cp', [fixtures.picture, join(projectDir, 'assets', 'images', 'square-source.png')]);
    await callWorkspace(app, 'setNodes', [
      {
        id: 'wide',
        type: 'image',
        x: 0,
        y: 0,
        width: 400,
        height: 300,
        aspectRatio: '4:3',
        content: 'assets/images/square-source.png',
        name: '宽图',
      },
    ]);
    const input = await xinputFor(app);
    const press = async (label: string) => {
      const at = await waitFor(
        async () =>
          (await app.driver.execute<{ x: number; y: number } | null>(
            `const button = Array.from(document.querySelectorAll('[data-media-workbench-root="true"] button'))
               .find((el) => el.textContent.trim() === arguments[0] && !el.disabled);
             if (!button) return null;
             const box = button.getBoundingClientRect();
             return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
            [label],
          )) ?? undefined,
        `the button ${label}`,
      );
      await input.click(at);
    };
    await openWorkbench(app, 'wide', { x: 0, y: 0 });
    await press('裁切');
    await press('1:1');
    await press('应用裁切');
    await waitFor(async () => {
      const node = (await readWorkspace(app))?.nodes.find((entry) => entry.id === 'wide');
      return node && node.content !== 'assets/images/square-source.png' ? true : undefined;
    }, 'the crop applied');
    await press('保存为新节点');
    const made = await waitFor(async () => {
      const nodes = (await readWorkspace(app))?.nodes ?? [];
      return nodes.find((node) => node.id !== 'wide' && node.type === 'image');
    }, 'the new card');
    expect(Number(made.width)).toBeGreaterThan(0);
    expect(made.width).toBe(made.height);
    const stored = String(made.content);
    expect(stored).toMatch(/^assets\/images\//);
    const [w, h] = await pngSize(join(projectDir, stored));
    expect(w).toBe(h);
    await closeThroughExitConfirm(app);
  }, 180_000);
});
