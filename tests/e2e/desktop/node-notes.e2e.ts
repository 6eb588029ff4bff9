import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { callWorkspace, closeThroughExitConfirm, readWorkspace, showView, waitForReading } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('node notes test');

const ACCOUNT = 'notes@example.com';
const PASSWORD = 'notes-pass';
const CTRL = '\uE009';
const CARD = '[data-testid="canvas-node"][data-node-id="pic"]';
const TOOLBAR = '//*[@data-node-note-toolbar="true"]';
/** The node's place in the 1000 × 1000 note box (the surface reaches 12 % and 20 % past its edges). */
const NODE_IN_BOX = { left: 1000 * (12 / 124), top: 1000 * (20 / 140), width: 1000 / 1.24, height: 1000 / 1.4 };

interface Stroke {
  id: string;
  kind: string;
  points: { x: number; y: number }[];
}
const strokesOf = (node: { [field: string]: unknown } | undefined): Stroke[] =>
  (node?.noteData as { strokes?: Stroke[] } | undefined)?.strokes ?? [];

async function cardBox(app: DesktopApp) {
  return waitFor(
    async () =>
      (await app.driver.execute<{ left: number; top: number; width: number; height: number } | null>(
        `const card = document.querySelector(arguments[0]);
         if (!card) return null;
         const box = card.getBoundingClientRect();
         return { left: box.left, top: box.top, width: box.width, height: box.height };`,
        [CARD],
      )) ?? undefined,
    'the card',
  );
}

/** Drags across the card between two points given as shares of its width and height. */
async function drawOnCard(app: DesktopApp, from: [number, number], to: [number, number]) {
  const box = await cardBox(app);
  const at = ([x, y]: [number, number]) => ({ x: box.left + box.width * x, y: box.top + box.height * y });
  await app.driver.pointerDrag(at(from), at(to), { steps: 10 });
}

async function noteStrokes(app: DesktopApp, what: string, accept: (strokes: Stroke[]) => boolean) {
  const reading = await waitForReading(app, what, (state) =>
    accept(strokesOf(state.nodes.find((node) => node.id === 'pic'))),
  );
  return strokesOf(reading.nodes.find((node) => node.id === 'pic'));
}

/** One pixel of a project picture, decoded in the page from the bytes the host reads. */
const pixelScript = `
  const [path, x, y, done] = arguments;
  window.__ZELK_SHELL__.invoke('plugin:fs|read_file', { path })
    .then((answer) => createImageBitmap(new Blob([answer instanceof Uint8Array ? answer : Uint8Array.from(answer)])))
    .then((picture) => {
      const canvas = document.createElement('canvas');
      canvas.width = picture.width;
      canvas.height = picture.height;
      const context = canvas.getContext('2d');
      context.drawImage(picture, 0, 0);
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      done({ size: [picture.width, picture.height], hex: '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('') });
    }, (error) => done({ error: String(error) }));`;

describe.skipIf(!cloudPortFree)('node notes on the desktop host', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'notes-data' });

  it('takes Ctrl+Z for its last mark, exports an annotated copy and keeps the note after a relaunch', async () => {
    const { app: first, reading: start } = await suite.launchSignedIn();
    const projectDir = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId));
    await mkdir(join(projectDir, 'assets', 'images'), { recursive: true });
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x204060:s=400x300'],
      ...['-frames:v', '1', join(projectDir, 'assets', 'images', 'grey.png')],
    ]);
    await callWorkspace(first, 'setNodes', [
      {
        id: 'pic',
        type: 'image',
        x: 0,
        y: 0,
        width: 400,
        height: 300,
        content: 'assets/images/grey.png',
        name: '灰图',
      },
    ]);
    // the node sits low enough for its note tools above it to stay clear of the header
    await showView(first, { zoom: 1, centerX: 0, centerY: -120 });

    // select, N opens the note with its tools hidden, P shows them
    await clickWhenSteady(first, CARD);
    await waitForReading(
      first,
      'the selection',
      (state) => (state as { selectedNodeIds?: string[] }).selectedNodeIds?.[0] === 'pic',
    );
    await first.driver.keyChord(['n']);
    await waitFor(
      async () => ((await first.driver.hasXPath('//*[@data-node-note-root="true"]')) ? true : undefined),
      'the note',
    );
    await first.driver.keyChord(['p']);
    await waitFor(async () => ((await first.driver.hasXPath(TOOLBAR)) ? true : undefined), 'the note tools');

    await first.driver.click('[data-note-tool="pen"]');
    await drawOnCard(first, [0.1, 0.1], [0.4, 0.2]);
    await noteStrokes(first, 'the pen stroke', (strokes) => strokes.length === 1);
    await first.driver.click('[data-note-tool="rect"]');
    await drawOnCard(first, [0.5, 0.5], [0.9, 0.9]);
    const both = await noteStrokes(first, 'the rectangle', (strokes) => strokes.length === 2);
    expect(both.map((stroke) => stroke.kind)).toEqual(['freehand', 'rect']);

    // Ctrl+Z is the note's: only the rectangle goes, the canvas keeps its state and the note stays open
    await first.driver.keyChord([CTRL, 'z']);
    const left = await noteStrokes(first, 'the undone rectangle', (strokes) => strokes.length === 1);
    expect(left.map((stroke) => stroke.id)).toEqual([both[0].id]);
    expect(await first.driver.hasXPath(TOOLBAR)).toBe(true);
    expect((await readWorkspace(first))!.nodes.map((node) => node.id)).toEqual(['pic']);

    // draw again and export: a connected image node with the outline burnt in
    await drawOnCard(first, [0.25, 0.25], [0.75, 0.75]);
    const kept = await noteStrokes(first, 'the new rectangle', (strokes) => strokes.length === 2);
    await first.driver.clickXPath(`${TOOLBAR}//button[normalize-space()='导出标注副本']`);
    const copied = await waitForReading(first, 'the annotated copy', (state) =>
      state.edges.some((edge) => edge.source === 'pic' && state.nodes.some((node) => node.id === edge.target)),
    );
    const copy = copied.nodes.find((node) =>
      copied.edges.some((edge) => edge.source === 'pic' && edge.target === node.id),
    )!;
    expect(copy).toMatchObject({ type: 'image', name: '灰图 标注副本', mediaMimeType: 'image/png' });
    expect(String(copy.content)).toMatch(/^assets\/images\//);
    // the picture fills its node (same ratio), so box units map straight onto its pixels
    const rect = kept[1].points;
    const toPicture = (point: { x: number; y: number }) => ({
      x: Math.round(((point.x - NODE_IN_BOX.left) / NODE_IN_BOX.width) * 400),
      y: Math.round(((point.y - NODE_IN_BOX.top) / NODE_IN_BOX.height) * 300),
    });
    const [corner, opposite] = [toPicture(rect[0]), toPicture(rect[1])];
    const readPixel = (file: string, x: number, y: number) =>
      first.driver.executeAsync<{ size?: number[]; hex?: string; error?: string }>(pixelScript, [
        join(projectDir, file),
        x,
        y,
      ]);
    const middle = { x: Math.round((corner.x + opposite.x) / 2), y: Math.round((corner.y + opposite.y) / 2) };
    expect(await readPixel(String(copy.content), corner.x, middle.y)).toEqual({ size: [400, 300], hex: '#ff3158' });
    // inside the outline the picture is untouched
    expect(await readPixel(String(copy.content), middle.x, middle.y)).toEqual(
      await readPixel('assets/images/grey.png', middle.x, middle.y),
    );

    // close through the exit confirmation and relaunch: the note is kept
    await closeThroughExitConfirm(first);

    const { app: second } = await suite.launchSignedIn();
    const reopened = await noteStrokes(second, 'the stored note', (strokes) => strokes.length === 2);
    expect(reopened.map((stroke) => stroke.id)).toEqual(kept.map((stroke) => stroke.id));
  }, 180_000);
});
