import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir } from '../harness/processes';

// Slots and references of a storyboard board, used the way a person does in Chromium: pictures
// picked into reference cards, a card dragged onto the board, pictures imported into the board's
// slots, a slot renamed and one cleared through the board's layer popover, then saved.
const DOODLE_ID = 'doodle_slots';

function makePng(dir: string, name: string, color: string): string {
  const file = join(dir, name);
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-f',
    'lavfi',
    '-i',
    `color=c=${color}:s=96x54`,
    '-frames:v',
    '1',
    file,
  ]);
  return file;
}

async function openEditor(page: Page): Promise<void> {
  await page.evaluate((id) => {
    const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
    workspace.setNodes([{ id, type: 'doodle', x: 300, y: 200, width: 320, height: 180, content: '' }] as never);
  }, DOODLE_ID);
  await showBrowserView(page, { zoom: 1, centerX: 300, centerY: 200 });
  const card = page.locator(`[data-node-id="${DOODLE_ID}"]`);
  await card.waitFor();
  await card.dblclick();
  await page.getByTestId('storyboard-editor').waitFor();
}

async function pickFiles(page: Page, click: () => Promise<void>, files: string[]): Promise<void> {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), click()]);
  await chooser.setFiles(files);
}

const doodleData = (page: Page) =>
  page.evaluate(
    (id) =>
      window
        .__ZELK_CANVAS_AUTOMATION__!.workspace()!
        .read()
        .nodes.find((node) => node.id === id)?.doodleData ?? null,
    DOODLE_ID,
  );

describe('storyboard slots and references in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let dir: string;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    dir = await makeTempDir('storyboard-slots');
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    if (dir) await removeDir(dir);
  });

  it('uploads references, marks one on the board, imports, renames and clears slots, and saves them', async () => {
    const { page } = app;
    await registerThroughCard(page, '13800138052', 'storyboard-slots-pass');
    await page.waitForFunction(() => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null);
    const references = ['red', 'green', 'blue'].map((color) => makePng(dir, `${color}.png`, color));
    const imports = ['yellow', 'purple'].map((color) => makePng(dir, `${color}.png`, color));
    const notes = join(dir, 'notes.txt');
    execFileSync('sh', ['-c', `printf 'not a picture' > "${notes}"`]);
    await openEditor(page);

    // the left panel opens with A; three pictures (and a text file, skipped) through the third card
    await page.keyboard.press('a');
    const cards = page.getByTestId('storyboard-reference-card');
    await expect.poll(() => cards.count()).toBe(5);
    await pickFiles(page, () => cards.nth(2).click(), [...references, notes]);
    await expect
      .poll(() => page.locator('[data-testid="storyboard-reference-card"][draggable="true"]').count())
      .toBe(3);
    await expect.poll(() => cards.count()).toBe(5);
    await expect.poll(() => cards.nth(0).getAttribute('title')).toBe('上传角色参考');

    // the first picture dragged onto the surface becomes a marker there
    const surface = await page.getByTestId('storyboard-surface').boundingBox();
    const first = await cards.nth(2).boundingBox();
    expect(surface && first).toBeTruthy();
    const drop = { x: surface!.x + surface!.width * 0.5, y: surface!.y + surface!.height * 0.4 };
    await page.mouse.move(first!.x + first!.width / 2, first!.y + first!.height / 2);
    await page.mouse.down();
    await page.mouse.move(drop.x - 40, drop.y - 20, { steps: 8 });
    await page.mouse.move(drop.x, drop.y, { steps: 4 });
    await page.mouse.up();
    await page.getByTestId('storyboard-slot-marker').waitFor();
    await expect.poll(() => cards.nth(2).textContent()).toContain('已引用');

    // two imports through the bottom bar: the marker holds slot 1, so they fill slots 2 and 3
    const importButton = page.getByTestId('storyboard-import-image').first();
    await pickFiles(page, () => importButton.click(), [imports[0]]);
    await page.getByTestId('storyboard-shown-slot').waitFor();
    await pickFiles(page, () => importButton.click(), [imports[1]]);

    // the layer popover of board 1: rename slot 2, clear slot 3
    await page.getByTestId('storyboard-layer-button').first().click();
    const popover = page.getByTestId('storyboard-layer-popover');
    await popover.waitFor();
    const tiles = popover.getByTestId('storyboard-slot-tile');
    await expect.poll(() => tiles.count()).toBe(3);
    await expect.poll(() => popover.textContent()).toContain('3 层');
    await tiles.nth(1).click();
    await expect.poll(() => tiles.nth(1).getAttribute('title')).toBe('第 2 层：当前显示');
    await popover.getByRole('button', { name: '命名', exact: true }).click();
    const dialog = page.getByTestId('storyboard-prompt-dialog');
    await expect.poll(() => dialog.getByTestId('storyboard-prompt-dialog-input').inputValue()).toBe('yellow.png');
    await dialog.getByTestId('storyboard-prompt-dialog-input').fill('  雨夜街道 ');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await tiles.nth(2).click();
    await popover.getByRole('button', { name: '清空', exact: true }).click();
    await expect.poll(() => popover.textContent()).toContain('2 层');

    await page.getByTestId('storyboard-save').click();
    await page.getByTestId('storyboard-editor').waitFor({ state: 'detached' });
    await expect.poll(async () => (await doodleData(page)) !== null, { timeout: 15_000 }).toBe(true);
    const saved = (await doodleData(page)) as {
      canvasSize: { w: number; h: number };
      referenceLayers: { name: string; dataUrl: string; visible: boolean }[];
      promptReferenceIds: string[];
      boards: { imageSlots: Record<string, unknown>[] }[];
    };
    expect(saved.referenceLayers.map((layer) => [layer.name, Boolean(layer.dataUrl), layer.visible])).toEqual([
      ['角色1', false, false],
      ['角色2', false, false],
      ['red.png', true, true],
      ['green.png', true, true],
      ['blue.png', true, true],
    ]);
    const [marker, renamed, cleared] = saved.boards[0].imageSlots;
    // the drop point in canvas pixels, and the marker box centred on it
    const scale = saved.canvasSize.w / surface!.width;
    const centre = { x: (drop.x - surface!.x) * scale, y: (drop.y - surface!.y) * scale };
    expect(marker).toMatchObject({ name: 'red.png 标记', width: 420, sourceReferenceId: saved.promptReferenceIds[0] });
    expect(Math.abs((marker.x as number) - (centre.x - 210))).toBeLessThan(4);
    expect(Math.abs((marker.y as number) - (centre.y - 118.8))).toBeLessThan(4);
    expect(marker.height).toBeCloseTo(237.6, 6);
    expect(renamed).toMatchObject({ name: '雨夜街道', visible: true });
    expect(cleared).toMatchObject({ name: '基础图层 3', visible: false });
    expect(cleared.dataUrl).toBeUndefined();
  });
});
