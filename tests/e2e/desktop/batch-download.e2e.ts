import { execFileSync } from 'node:child_process';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { callWorkspace, selectByMarquee, showView, storeProjectFile } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('batch download test');

const centreScript = `
  const element = arguments[0].startsWith('text:')
    ? [...document.querySelectorAll('button')].find((each) => each.textContent.trim() === arguments[0].slice(5))
    : document.querySelector(arguments[0]);
  if (!element) return null;
  const box = element.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2, disabled: !!element.disabled };`;

/** Every path below `dir` whose last part starts with `prefix`. */
async function findNamed(dir: string, prefix: string): Promise<string[]> {
  const found: string[] = [];
  for (const entry of await readdir(dir, { withFileTypes: true }).catch(() => [])) {
    const path = join(dir, entry.name);
    if (entry.name.startsWith(prefix)) found.push(path);
    if (entry.isDirectory()) found.push(...(await findNamed(path, prefix)));
  }
  return found;
}

describe.skipIf(!cloudPortFree)('batch download on the desktop host', () => {
  let app: DesktopApp;
  const pictures: Buffer[] = [];
  const suite = useDesktopSuite({ account: { account: 'batch@example.com', password: 'batch-pass' } });
  beforeAll(async () => {
    const launched = await suite.launchSignedIn();
    app = launched.app;
    const { projectId } = launched.reading;

    const incoming = join(app.dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    const contents: string[] = [];
    for (const [index, colour] of ['red', 'green'].entries()) {
      const path = join(incoming, `${colour}.png`);
      execFileSync('ffmpeg', [
        '-loglevel',
        'error',
        '-y',
        '-f',
        'lavfi',
        '-i',
        `color=c=${colour}:s=64x36`,
        '-frames:v',
        '1',
        path,
      ]);
      pictures.push(await readFile(path));
      contents.push(await storeProjectFile(app, String(projectId), `photo_${index}`, path, 'image/png'));
    }
    await callWorkspace(app, 'setNodes', [
      {
        id: 'p1',
        type: 'image',
        x: 200,
        y: 200,
        width: 320,
        height: 180,
        name: 'photo',
        content: contents[0],
        mediaMimeType: 'image/png',
      },
      {
        id: 'p2',
        type: 'image',
        x: 600,
        y: 200,
        width: 320,
        height: 180,
        name: 'photo',
        content: contents[1],
        mediaMimeType: 'image/png',
      },
    ]);
    await showView(app, { zoom: 0.6, centerX: 400, centerY: 200 });
  }, 180_000);
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  const centreOf = (target: string) =>
    waitFor(
      async () =>
        (await app.driver.execute<{ x: number; y: number; disabled: boolean } | null>(centreScript, [target])) ??
        undefined,
      target,
    );

  it('saves the two selected pictures as photo and photo-2 into a timestamped folder', async () => {
    await selectByMarquee(app, ['p1', 'p2']);
    const button = await waitFor(async () => {
      const found = await centreOf('text:批量下载');
      return found.disabled ? undefined : found;
    }, 'the batch download button to be enabled');
    await app.driver.pointerDrag(button, button, { steps: 1 });

    const folder = await waitFor(async () => {
      const [found] = [
        ...(await findNamed(app.home, 'ZelkAI-批量导出-')),
        ...(await findNamed(app.dataHome, 'ZelkAI-批量导出-')),
      ];
      const files = found ? (await readdir(found)).sort() : [];
      return files.length === 2 ? { found, files } : undefined;
    }, 'two files in the batch folder');
    expect(folder.found).toMatch(/ZelkAI-批量导出-\d{14}$/);
    // the export folder numbers the files in selection order before the node names
    expect(folder.files).toEqual(['01-photo.png', '02-photo-2.png']);
    expect(await readFile(join(folder.found, '01-photo.png'))).toEqual(pictures[0]);
    expect(await readFile(join(folder.found, '02-photo-2.png'))).toEqual(pictures[1]);
  });
});
