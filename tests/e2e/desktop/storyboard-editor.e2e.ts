import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import { chargesFor, jobsOf } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { openStoryboardByHand, readWorkspace, waitForWorkspace } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

// A doodle node edited in the real host: drawn with trusted pointer input, saved into the node with
// its pictures as project media, and drawn again from those files after a restart.
const cloudPortFree = await cloudPortFreeFor('storyboard editor test');

const ACCOUNT = 'storyboard@example.com';
const PASSWORD = 'storyboard-pass';
const CTRL = '\uE009';

type CanvasPoint = [number, number];
const PROBES: Record<string, CanvasPoint> = {
  brush: [450, 300],
  erased: [700, 300],
  lassoUndone: [1350, 750],
  untouched: [100, 1000],
};

const surfaceBoxScript = `
  const canvas = document.querySelector('[data-testid="storyboard-surface"]');
  if (!canvas) return null;
  const box = canvas.getBoundingClientRect();
  return { left: box.left, top: box.top, width: box.width, height: box.height, w: canvas.width, h: canvas.height };`;

const probeScript = `
  const [points] = arguments;
  const canvas = document.querySelector('[data-testid="storyboard-surface"]');
  const context = canvas.getContext('2d');
  const out = {};
  for (const [name, [x, y]] of Object.entries(points)) out[name] = Array.from(context.getImageData(x, y, 1, 1).data);
  return out;`;

type SurfaceBox = { left: number; top: number; width: number; height: number; w: number; h: number };

async function surfaceBox(app: DesktopApp): Promise<SurfaceBox> {
  return waitFor(
    async () => (await app.driver.execute<SurfaceBox | null>(surfaceBoxScript)) ?? undefined,
    'the surface',
  );
}

const toClient = (box: SurfaceBox, [x, y]: CanvasPoint) => ({
  x: Math.round(box.left + (x * box.width) / box.w),
  y: Math.round(box.top + (y * box.height) / box.h),
});

function probe(app: DesktopApp): Promise<Record<string, number[]>> {
  return app.driver.execute(probeScript, [PROBES]);
}

const editorShownScript = `return !!document.querySelector('[data-testid="storyboard-editor"]')`;

/** Adds a doodle node through the rail's add-node panel and answers its id. */
async function addDoodleFromRail(app: DesktopApp): Promise<string> {
  await app.driver.click('[title="添加节点"]');
  await app.driver.click('[data-testid="add-node-doodle"]');
  return waitFor(async () => {
    const doodle = (await readWorkspace(app))?.nodes.find((node) => node.type === 'doodle');
    return doodle?.id;
  }, 'the doodle node');
}

/** Opens the editor on the card by hand and answers its surface's box. */
async function openEditor(app: DesktopApp, nodeId: string): Promise<SurfaceBox> {
  await openStoryboardByHand(app, nodeId);
  return surfaceBox(app);
}

async function pressKey(app: DesktopApp, value: string): Promise<void> {
  await app.driver.keyChord([value]);
}

/** A closed outline through the corners, pressed at the first and released at the last. */
async function drawOutline(app: DesktopApp, box: SurfaceBox, corners: CanvasPoint[]): Promise<void> {
  const points = [...corners, corners[0]].map((corner) => toClient(box, corner));
  const moves = points.slice(1).flatMap((point, index) =>
    Array.from({ length: 6 }, (_, step) => {
      const from = points[index];
      const t = (step + 1) / 6;
      return {
        type: 'pointerMove',
        duration: 16,
        origin: 'viewport',
        x: Math.round(from.x + (point.x - from.x) * t),
        y: Math.round(from.y + (point.y - from.y) * t),
      };
    }),
  );
  await app.driver.performActions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', ...points[0] },
        { type: 'pointerDown', button: 0 },
        ...moves,
        { type: 'pointerUp', button: 0 },
      ],
    },
  ]);
}

const isWhite = (pixel: number[]) => pixel.every((value) => value === 255);

/** One pixel on each board's stroke row: board 1 draws at y 300, board 2 at y 700. */
function rows(app: DesktopApp): Promise<Record<'top' | 'bottom', number[]>> {
  return app.driver.execute(probeScript, [{ top: [450, 300], bottom: [450, 700] }]);
}

describe.skipIf(!cloudPortFree)('the storyboard editor on the desktop host', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'storyboard-data' });

  it('saves strokes into the doodle node as project media and shows them again after a restart', async () => {
    const { app: first, reading: start } = await suite.launchSignedIn();
    const projectFolder = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId));
    const nodeId = await addDoodleFromRail(first);

    const box = await openEditor(first, nodeId);
    expect([box.w, box.h]).toEqual([1920, 1080]);
    await waitFor(async () => (isWhite((await probe(first)).untouched) ? true : undefined), 'the blank board');

    // brush, then the eraser across it, then a lasso filled and the fill undone
    await first.driver.pointerDrag(toClient(box, [300, 300]), toClient(box, [900, 300]), { steps: 16 });
    await pressKey(first, 'e');
    await first.driver.pointerDrag(toClient(box, [700, 200]), toClient(box, [700, 400]), { steps: 10 });
    await pressKey(first, 'l');
    await drawOutline(first, box, [
      [1200, 600],
      [1500, 600],
      [1500, 900],
      [1200, 900],
    ]);
    await first.driver.click('[data-testid="storyboard-fill-selection"]');
    const filled = await probe(first);
    expect(isWhite(filled.lassoUndone)).toBe(false);
    await first.driver.keyChord([CTRL, 'z']);
    const drawn = await waitFor(async () => {
      const pixels = await probe(first);
      return isWhite(pixels.lassoUndone) ? pixels : undefined;
    }, 'the fill undone');
    expect(drawn.brush[0]).toBeLessThan(160);
    expect(drawn.brush[3]).toBe(255);
    // erased paint is transparent on the surface; the saved picture is flattened on white
    expect(drawn.erased[3]).toBe(0);
    expect(isWhite(drawn.untouched)).toBe(true);

    await first.driver.click('[data-testid="storyboard-save"]');
    const saved = await waitFor(
      async () => {
        const text = await readFile(join(projectFolder, 'project.json'), 'utf8').catch(() => '');
        const node = text ? JSON.parse(text).nodes?.find((entry: { id: string }) => entry.id === nodeId) : null;
        return node?.doodleData?.version === 3 ? node : undefined;
      },
      'project.json with the storyboard',
      10_000,
      25,
    );
    expect(saved.content).toMatch(/^assets\/images\/doodle_[0-9a-f]{16}\.png$/);
    expect(saved.doodleData.canvasSize).toEqual({ w: 1920, h: 1080 });
    expect(saved.doodleData.boards).toHaveLength(1);
    const drawing = saved.doodleData.boards[0].bitmapDataUrl;
    expect(drawing).toBe(saved.content);
    expect((await stat(join(projectFolder, drawing))).size).toBeGreaterThan(0);
    expect(saved).toMatchObject({ width: 320, height: 180 });
    expect(await first.driver.execute(editorShownScript)).toBe(false);

    await first.kill();

    const { app: second } = await suite.launchSignedIn();
    await openEditor(second, nodeId);
    const reopened = await waitFor(async () => {
      const pixels = await probe(second);
      return isWhite(pixels.untouched) && !isWhite(pixels.brush) ? pixels : undefined;
    }, 'the stored drawing on the surface');
    expect(reopened).toEqual({ ...drawn, erased: [255, 255, 255, 255] });
  }, 180_000);

  it('generates a picture from a shot list onto board 2, keeps it over a restart and exports both boards', async () => {
    // the cloud answers image jobs in task form: the editor must recover the job, not submit again
    await suite.cloud.control('jobs/behaviour', { kind: 'image', mode: 'async', durationMs: 0 });
    const home = await makeTempDir('storyboard-story');
    try {
      const { app: first, reading: start } = await suite.launchSignedIn({ dataHome: home });
      const file = join(home, 'com.zelk.studio', 'workspace', String(start.projectId), 'project.json');
      const nodeId = await addDoodleFromRail(first);
      const box = await openEditor(first, nodeId);
      await waitFor(async () => (isWhite((await probe(first)).untouched) ? true : undefined), 'the blank board');
      await first.driver.pointerDrag(toClient(box, [300, 300]), toClient(box, [900, 300]), { steps: 16 });
      await first.driver.click('[title="新增画板"]');
      await waitFor(async () => (isWhite((await rows(first)).top) ? true : undefined), 'board 2 on the surface');
      await first.driver.pointerDrag(toClient(box, [300, 700]), toClient(box, [900, 700]), { steps: 16 });

      await pressKey(first, 'd');
      // the story panel slides in: a click while it still moves lands beside its button
      await waitFor(
        async () =>
          (await first.driver.execute<boolean>(
            `const panel = document.querySelector('[placeholder="上传或编辑剧情文本..."]')?.closest('.transition-transform');
             return !!panel && panel.getAnimations().length === 0 && panel.getBoundingClientRect().right >= innerWidth - 1;`,
          )) || undefined,
        'the story panel in place',
      );
      const story = '雨夜。年轻女孩握着钥匙。';
      await first.driver.type('[placeholder="上传或编辑剧情文本..."]', story);
      await waitFor(
        async () =>
          (await first.driver.execute<string>(
            `return document.querySelector('[placeholder="上传或编辑剧情文本..."]').value;`,
          )) === story || undefined,
        'the story typed',
      );
      await first.driver.clickXPath('//button[text()="生成分镜"]');
      await waitFor(
        async () =>
          (await first.driver.execute<boolean>(`return document.body.innerText.includes('镜头 5');`)) || undefined,
        'the shot list',
      );
      await first.driver.click('[data-testid="storyboard-generate"]');
      const shown = await waitFor(
        async () =>
          (await first.driver.execute<string | null>(
            `const image = document.querySelector('[data-testid="storyboard-shown-slot"]');
             return image && image.complete && image.naturalWidth > 0 ? image.src : null;`,
          )) ?? undefined,
        'the generated picture over board 2',
        30_000,
      );
      const images = (await jobsOf(suite.cloud)).filter((job) => job.kind === 'image');
      expect(images).toHaveLength(1);
      expect(images[0]).toMatchObject({ submissions: 1 });
      expect(images[0].id.startsWith('zelk-media-')).toBe(true);
      expect((await chargesFor(suite.cloud, images[0].id)).map((charge) => charge.type)).toEqual(['consume']);

      await first.driver.click('[data-testid="storyboard-save"]');
      const saved = await waitFor(async () => {
        const text = await readFile(file, 'utf8').catch(() => '');
        const node = text ? JSON.parse(text).nodes?.find((entry: { id: string }) => entry.id === nodeId) : null;
        return node?.doodleData?.boards?.length === 2 ? node : undefined;
      }, 'project.json with both boards');
      const [board1, board2] = saved.doodleData.boards;
      expect(board2.imageSlots[0]).toMatchObject({ kind: 'result', dataUrl: shown, opacity: 1, visible: true });
      expect(board1.imageSlots[0].dataUrl).toBeUndefined();
      expect(saved.doodleData.storyboardRows.length).toBeGreaterThanOrEqual(5);
      await first.kill();

      const { app: second } = await suite.launchSignedIn({ dataHome: home });
      await openEditor(second, nodeId);
      await waitFor(async () => {
        const drawn = await rows(second);
        return isWhite(drawn.top) && !isWhite(drawn.bottom) ? true : undefined;
      }, 'board 2 drawn again');
      await waitFor(
        async () =>
          (await second.driver.execute<boolean>(
            `const image = document.querySelector('[data-testid="storyboard-shown-slot"]');
             return !!image && image.complete && image.naturalWidth > 0;`,
          )) || undefined,
        'board 2 keeps its picture',
      );
      await second.driver.click(`[data-board-card="${board1.id}"]`);
      await waitFor(async () => {
        const drawn = await rows(second);
        return !isWhite(drawn.top) && isWhite(drawn.bottom) ? true : undefined;
      }, 'board 1 drawn again');

      await second.driver.click('[data-testid="storyboard-export-json"]');
      const downloads = join(second.home, 'Downloads');
      const exported = await waitFor(async () => {
        const names = await readdir(downloads).catch(() => [] as string[]);
        if (!names.includes('zelk-doodle-storyboard.json')) return undefined;
        const text = await readFile(join(downloads, 'zelk-doodle-storyboard.json'), 'utf8').catch(() => '');
        try {
          return JSON.parse(text);
        } catch {
          return undefined;
        }
      }, 'the exported storyboard');
      expect(exported.version).toBe(3);
      expect(exported.boards.map((board: { id: string }) => board.id)).toEqual([board1.id, board2.id]);
      for (const board of exported.boards) expect(board.bitmapDataUrl).toMatch(/^data:image\/png;base64,/);
      expect(exported.boards[1].imageSlots[0].dataUrl).toBe(shown);
    } finally {
      await suite.cloud.control('jobs/behaviour', undefined, 'DELETE');
      await removeDir(home);
    }
  }, 180_000);

  it('saves an open editor into its node when the window is asked to close', async () => {
    const home = await makeTempDir('storyboard-close');
    const app = await suite.launch({ dataHome: home });
    try {
      await signInOnDesktop(app, ACCOUNT, PASSWORD);
      const start = await waitForWorkspace(app);
      const file = join(home, 'com.zelk.studio', 'workspace', String(start.projectId), 'project.json');
      const nodeId = await addDoodleFromRail(app);
      const box = await openEditor(app, nodeId);
      await waitFor(async () => (isWhite((await probe(app)).untouched) ? true : undefined), 'the blank board');
      await app.driver.pointerDrag(toClient(box, [300, 300]), toClient(box, [900, 300]), { steps: 16 });
      await app.requestWindowClose();
      const node = await waitFor(async () => {
        const text = await readFile(file, 'utf8').catch(() => '');
        const saved = text ? JSON.parse(text).nodes?.find((entry: { id: string }) => entry.id === nodeId) : null;
        return saved?.doodleData?.version === 3 ? saved : undefined;
      }, 'project.json with the storyboard saved by the close request');
      expect(node.content).toMatch(/^assets\/images\/doodle_[0-9a-f]{16}\.png$/);
    } finally {
      await app.close().catch(() => undefined);
      await removeDir(home);
    }
  });
});
