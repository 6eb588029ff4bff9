import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { makeMediaFixtures } from '../harness/mediaFixtures';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';
import { callWorkspace, callWorkspaceAsync, waitForReading, type WorkspaceReading } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('asset library test');

const ACCOUNT = 'assets@example.com';
const PASSWORD = 'assets-pass';
const TILE = '[data-testid="asset-library-tile"]';
const NOTE_TEXT = '# 分镜笔记\n第一幕：海边';

/** Waits until the check holds (waitFor takes any defined answer, false included). */
const waitUntil = (check: () => Promise<boolean>, what: string) =>
  waitFor(async () => ((await check()) ? true : undefined), what);

interface UploadFile {
  name: string;
  mimeType: string;
  base64: string;
}

/** The files as the library upload input would hand them over after a pick. */
const pickIntoLibraryInput = (app: DesktopApp, files: UploadFile[]) =>
  app.driver.execute(
    `const [files] = arguments;
     const input = document.querySelector('[data-testid="library-upload-input"]');
     const transfer = new DataTransfer();
     for (const file of files) {
       const bytes = Uint8Array.from(atob(file.base64), (c) => c.charCodeAt(0));
       transfer.items.add(new File([bytes], file.name, { type: file.mimeType }));
     }
     input.files = transfer.files;
     input.dispatchEvent(new Event('change', { bubbles: true }));
     return null;`,
    [files],
  );

interface TileReading {
  id: string;
  name: string;
  picture: string | null;
}

const readTiles = (app: DesktopApp) =>
  app.driver.execute<TileReading[]>(
    `return [...document.querySelectorAll(arguments[0])].map((tile) => ({
       id: tile.dataset.assetId,
       name: tile.textContent,
       picture: tile.querySelector('img')?.getAttribute('src') ?? null,
     }));`,
    [TILE],
  );

const mediaNodes = (reading: WorkspaceReading, prefix: string) =>
  reading.nodes.filter((node) => typeof node.content === 'string' && node.content.startsWith(prefix));

describe.skipIf(!cloudPortFree)('asset library and history on the desktop host', () => {
  let fixtureDir: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'assets-data' });
  beforeAll(async () => {
    fixtureDir = await makeTempDir('assets-fixtures');
  });
  afterAll(async () => {
    await removeDir(fixtureDir);
  });

  it('uploads a note, a picture and a video, inserts, keeps them over a relaunch and applies history', async () => {
    const fixtures = await makeMediaFixtures(fixtureDir);
    const note = { name: 'notes.md', mimeType: 'text/markdown', base64: Buffer.from(NOTE_TEXT).toString('base64') };

    const { app: first } = await suite.launchSignedIn();
    await first.driver.click('button[title="资源库"]');
    await waitUntil(() => first.driver.hasXPath('//*[@data-testid="asset-library-popup"]'), 'the asset popup');
    await pickIntoLibraryInput(first, [note, fixtures.wide, fixtures.clip]);

    const tiles = await waitFor(
      async () => {
        const shown = await readTiles(first);
        const video = shown.find((tile) => tile.name.includes('clip.mp4'));
        return shown.length === 3 && video?.picture ? shown : undefined;
      },
      'three tiles with a video still',
      30_000,
    );
    const byName = (name: string) => tiles.find((tile) => tile.name.includes(name))!;
    expect(byName('clip.mp4').picture).toMatch(/^data:image\/jpeg;base64,/);
    expect(byName('notes.md').name).toContain('第一幕');

    // a click moves the pointer onto the tile, whose hover actions then take it
    await first.driver.click(`${TILE}[data-asset-id="${byName('wide.png').id}"] button[title="插入画布"]`);
    const inserted = await waitForReading(
      first,
      'the inserted picture',
      (reading) => mediaNodes(reading, 'assets/images/').length === 1,
    );
    const picture = mediaNodes(inserted, 'assets/images/')[0]!;
    await callWorkspaceAsync(first, 'persistCurrentProject', 'asset library test');
    await first.close();

    const { app: second } = await suite.launchSignedIn();
    const restored = await waitForReading(second, 'the picture node after the relaunch', (reading) =>
      reading.nodes.some((node) => node.id === picture.id),
    );
    await second.driver.click('button[title="资源库"]');
    await waitFor(async () => ((await readTiles(second)).length === 3 ? true : undefined), 'three tiles again');
    await second.driver.click('button[title="资源库"]');

    const day = '2026-03-01';
    await callWorkspace(second, 'setHistoryItems', [
      {
        id: 'seeded',
        type: 'image',
        content: picture.content,
        nodeName: '海边定稿',
        timestamp: Date.parse(`${day}T23:59:00Z`),
      },
    ]);
    await second.driver.click('button[title="历史记录"]');
    await waitUntil(
      () =>
        second.driver.hasXPath(`//*[@data-testid="history-day"][h3[text()="${day}"]]//*[@data-history-id="seeded"]`),
      'the seeded item under its day',
    );
    await second.driver.click('[data-history-id="seeded"] button[aria-label="将 海边定稿 加入画布"]');
    await waitForReading(
      second,
      'the history item on the canvas',
      (reading) => reading.nodes.length === restored.nodes.length + 1,
    );
  }, 180_000);
});
