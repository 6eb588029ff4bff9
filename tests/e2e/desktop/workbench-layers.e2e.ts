import { execFileSync } from 'node:child_process';
import { mkdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { clickButton, openWorkbench } from '../harness/workbench';
import { callWorkspace, closeThroughExitConfirm, showView } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

// Drawing on a layer in the host's workbench, with real pointer input, the autosave and a relaunch.
const cloudPortFree = await cloudPortFreeFor('workbench layers test');

const ACCOUNT = 'layers@example.com';
const PASSWORD = 'layers-pass';
const LAYER_ON_CARD = '[data-node-id="pic"] [data-testid="canvas-node-doodle-layer"]';

interface StoredLayer {
  id: string;
  dataUrl: string;
  strokes: { kind: string; points: { x: number; y: number }[] }[];
  strokeSurface?: { width: number; height: number };
}
interface StoredNode {
  id: string;
  content?: string;
  doodleLayers?: StoredLayer[];
}

async function readNode(file: string): Promise<StoredNode | undefined> {
  const text = await readFile(file, 'utf8').catch(() => '');
  try {
    return text ? (JSON.parse(text) as { nodes: StoredNode[] }).nodes.find((node) => node.id === 'pic') : undefined;
  } catch {
    return undefined; // caught between two writes
  }
}

/** The RGB of every pixel of a picture file, row by row. */
function pixels(path: string): { width: number; height: number; at: (x: number, y: number) => number[] } {
  const probe = execFileSync('ffprobe', [
    ...['-v', 'error', '-select_streams', 'v:0'],
    ...['-show_entries', 'stream=width,height', '-of', 'csv=p=0', path],
  ])
    .toString()
    .trim()
    .split(',')
    .map(Number);
  const [width, height] = probe as [number, number];
  const raw = execFileSync('ffmpeg', ['-loglevel', 'error', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
  return { width, height, at: (x, y) => [...raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

const layerShownOnCard = (app: DesktopApp) =>
  waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        `const layer = document.querySelector(arguments[0]);
         return !!layer && layer.complete && layer.naturalWidth > 0;`,
        [LAYER_ON_CARD],
      )) || undefined,
    'the layer on the card',
    20_000,
  );

describe.skipIf(!cloudPortFree)('drawing layers in the desktop workbench', () => {
  let fixtureDir: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'layers-data' });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('layers-fixture');
  });
  afterAll(async () => {
    await removeDir(fixtureDir);
  });

  it('keeps a pen stroke on its layer across a relaunch and burns it in with a square crop', async () => {
    const picture = join(fixtureDir, 'white.png');
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=white:size=400x300'],
      ...['-frames:v', '1', picture],
    ]);
    const { app: first, reading } = await suite.launchSignedIn();
    const projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(reading.projectId));
    await mkdir(join(projectDir, 'assets', 'images'), { recursive: true });
    execFileSync('cp', [picture, join(projectDir, 'assets', 'images', 'white.png')]);
    await callWorkspace(first, 'setNodes', [
      { id: 'pic', type: 'image', x: 0, y: 0, width: 400, height: 300, content: 'assets/images/white.png' },
    ]);
    const file = join(projectDir, 'project.json');

    // a horizontal pen stroke through the picture's middle, from 30 % to 70 % of its width
    await openWorkbench(first, 'pic', { x: 0, y: 0 });
    await clickButton(first, '画笔');
    const box = await waitFor(
      async () =>
        (await first.driver.execute<{ left: number; top: number; width: number; height: number } | null>(
          `const surface = document.querySelector('[data-testid="media-workbench-draw-surface"]');
           const picture = surface && surface.querySelector('img');
           if (!picture || !picture.complete || picture.naturalWidth === 0) return null;
           const box = surface.getBoundingClientRect();
           return { left: box.left, top: box.top, width: box.width, height: box.height };`,
        )) ?? undefined,
      'the picture in the workbench',
    );
    const y = box.top + box.height / 2;
    await first.driver.pointerDrag(
      { x: box.left + box.width * 0.3, y },
      { x: box.left + box.width * 0.7, y },
      { steps: 12 },
    );
    await clickButton(first, '关闭');

    const drawn = await waitFor(
      async () => {
        const layers = (await readNode(file))?.doodleLayers;
        return layers?.[0]?.dataUrl.startsWith('data:image/png') ? layers : undefined;
      },
      'the layer in project.json',
      20_000,
    );
    expect(drawn).toHaveLength(1);
    const [layer] = drawn;
    expect(layer!.strokes).toHaveLength(1);
    expect(layer!.strokes[0]!.kind).toBe('freehand');
    expect(layer!.strokes[0]!.points.length).toBeGreaterThan(2);
    // points in the box at zoom 1, the box recorded with them
    expect(layer!.strokeSurface!.width / layer!.strokeSurface!.height).toBeCloseTo(400 / 300, 2);
    const [start] = layer!.strokes[0]!.points;
    expect(start!.x / layer!.strokeSurface!.width).toBeCloseTo(0.3, 1);
    expect(start!.y / layer!.strokeSurface!.height).toBeCloseTo(0.5, 1);
    await layerShownOnCard(first);

    await closeThroughExitConfirm(first);
    const { app: second } = await suite.launchSignedIn();
    await showView(second, { zoom: 0.5, centerX: 0, centerY: 0 });
    await layerShownOnCard(second);
    expect((await readNode(file))?.doodleLayers?.[0]?.id).toBe(layer!.id);

    // a square crop: the new picture has the stroke burnt in and the node no layers
    await openWorkbench(second, 'pic', { x: 0, y: 0 });
    await clickButton(second, '裁切');
    await clickButton(second, '1:1');
    await clickButton(second, '应用裁切');
    const cropped = await waitFor(
      async () => {
        const node = await readNode(file);
        return node?.content !== 'assets/images/white.png' && node?.content?.startsWith('assets/images/')
          ? node
          : undefined;
      },
      'the cropped picture in project.json',
      20_000,
    );
    expect(cropped.doodleLayers).toBeUndefined();
    const result = pixels(join(projectDir, cropped.content!));
    expect([result.width, result.height]).toEqual([300, 300]);
    // the stroke ran from x 120 to 280 of the source at y 150; the crop starts at x 50
    const column = Array.from({ length: 9 }, (_, index) => result.at(150, 146 + index));
    expect(column.some(([r, g, b]) => r! > 200 && g! < 110 && b! < 110)).toBe(true);
    expect(result.at(150, 20)).toEqual([255, 255, 255]);
  }, 180_000);
});
