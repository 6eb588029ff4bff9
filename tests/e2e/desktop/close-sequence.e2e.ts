import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { signInOnDesktop } from '../harness/account';
import { isPortFree, startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { waitFor } from '../harness/processes';
import { callWorkspace, waitForWorkspace } from '../harness/workspace';

const WINDOW_TITLE = 'Zelk 2.9.2';
const dialogShown = 'return document.querySelector(\'[data-testid="exit-confirm-dialog"]\') !== null';

async function findProjectFiles(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((e) => e.isFile() && e.name === 'project.json').map((e) => join(e.parentPath, e.name));
}

// The workspace (and with it the close handling) opens only for a signed-in account, and the page's
// security policy lets the embedded interface reach the stand-in on port 8787 only.
const CLOUD_PORT = 8787;
const cloudPortFree = await isPortFree(CLOUD_PORT);
if (!cloudPortFree) console.warn(`close sequence test skipped: port ${CLOUD_PORT} is in use`);

describe.skipIf(!cloudPortFree)('closing the window with unsaved changes', () => {
  let app: DesktopApp;
  let cloud: LocalCloud;
  beforeAll(async () => {
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    await cloud.call('/api/auth/register', { body: { account: 'close@example.com', password: 'close-pass' } });
    app = await launchDesktopApp();
    await signInOnDesktop(app, 'close@example.com', 'close-pass');
    await waitForWorkspace(app);
  });
  afterAll(async () => {
    await cloud?.stop();
    await app?.close().catch(() => undefined);
  });

  it('saves, shows the exit confirmation, keeps the window on cancel, and closes after "保存并关闭"', async () => {
    // an edit the autosave has not written yet: the close request saves it
    await callWorkspace(app, 'setNodes', [{ id: 'n-close-e2e', type: 'text', x: 0, y: 0, content: 'unsaved' }]);
    await app.requestWindowClose();
    await waitFor(
      async () => ((await app.driver.execute<boolean>(dialogShown)) ? true : undefined),
      'the exit confirmation',
    );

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

    await app.driver.click('[data-testid="exit-confirm-cancel"]');
    await waitFor(
      async () => ((await app.driver.execute<boolean>(dialogShown)) ? undefined : true),
      'the dialog to close',
    );
    // the next close request finding a window to ask shows that cancelling left it open
    expect(await app.windowTitles()).toContain(WINDOW_TITLE);
    await app.requestWindowClose();
    await waitFor(
      async () => ((await app.driver.execute<boolean>(dialogShown)) ? true : undefined),
      'the exit confirmation again',
    );
    await app.driver.click('[data-testid="exit-confirm-save-and-close"]');
    await waitFor(
      async () => (!(await app.windowTitles()).includes(WINDOW_TITLE) ? true : undefined),
      'the window to close',
    );
  });
});
