import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { clickByHand } from '../harness/steady';
import { callWorkspace, closeThroughExitConfirm, requestCloseUntilConfirm } from '../harness/workspace';
import { xinputFor } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const WINDOW_TITLE = 'Zelk 2.9.2';
const dialogShown = 'return document.querySelector(\'[data-testid="exit-confirm-dialog"]\') !== null';

async function findProjectFiles(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((e) => e.isFile() && e.name === 'project.json').map((e) => join(e.parentPath, e.name));
}

const cloudPortFree = await cloudPortFreeFor('close sequence test');

describe.skipIf(!cloudPortFree)('closing the window with unsaved changes', () => {
  let app: DesktopApp;
  const suite = useDesktopSuite({ account: { account: 'close@example.com', password: 'close-pass' } });
  beforeAll(async () => {
    ({ app } = await suite.launchSignedIn());
  });
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  it('saves, shows the exit confirmation, keeps the window on cancel, and closes after "保存并关闭"', async () => {
    // an edit the autosave has not written yet: the close request saves it
    await callWorkspace(app, 'setNodes', [{ id: 'n-close-e2e', type: 'text', x: 0, y: 0, content: 'unsaved' }]);
    await requestCloseUntilConfirm(app);

    const saved = await waitFor(async () => {
      for (const file of await findProjectFiles(app.dataHome)) {
        if ((await readFile(file, 'utf8')).includes('n-close-e2e')) return file;
      }
      return undefined;
    }, 'project.json with the unsaved node');
    expect(JSON.parse(await readFile(saved, 'utf8')).nodes[0].id).toBe('n-close-e2e');
    expect(
      await app.driver.execute<string>(
        'return document.querySelector(\'[data-testid="exit-confirm-dialog"] h2\').textContent',
      ),
    ).toBe('保存');
    expect(await app.windowTitles()).toContain(WINDOW_TITLE);

    await clickByHand(app, await xinputFor(app), '[data-testid="exit-confirm-cancel"]');
    await waitFor(
      async () => ((await app.driver.execute<boolean>(dialogShown)) ? undefined : true),
      'the dialog to close',
    );
    // the next close request finding a window to ask shows that cancelling left it open
    expect(await app.windowTitles()).toContain(WINDOW_TITLE);
    await closeThroughExitConfirm(app);
  });
});
