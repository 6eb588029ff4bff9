// What the host does around the page: one host per data folder, a page process that keeps dying,
// and a page reload without a keyring.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { waitForTestId } from '../harness/account';
import { hostBinary, type DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, startProcess, waitFor } from '../harness/processes';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';
import { callWorkspace, readProjectFile } from '../harness/workspace';
import { xinputFor } from '../harness/xinput';

const WINDOW_TITLE = 'Zelk 2.9.2';
const NO_BUS = 'unix:path=/nonexistent/zelk-test-no-bus';
const textNode = (id: string) => ({ id, type: 'text', x: 0, y: 0, content: id });

/** Starts the host binary beside `app`, on its display, with `dataHome` as the data folder's parent. */
function startAnotherHost(app: DesktopApp, dataHome: string) {
  return startProcess(hostBinary, [], {
    env: {
      ...process.env,
      DISPLAY: app.display,
      HOME: app.home,
      XDG_DATA_HOME: dataHome,
      DBUS_SESSION_BUS_ADDRESS: NO_BUS,
    },
  });
}

async function savedNodeIds(app: DesktopApp, projectId: string): Promise<string[]> {
  return ((await readProjectFile(app, projectId))?.nodes ?? []).map((node) => node.id);
}

function waitUntilSaved(app: DesktopApp, projectId: string, ids: string[]): Promise<true> {
  return waitFor(
    async () => ((await savedNodeIds(app, projectId)).join() === ids.join() ? true : undefined),
    `the autosave of ${ids.join(', ')}`,
    30_000,
  );
}

// The page process has set itself up (its engine's threads run) once it has this many threads.
const SET_UP_THREADS = 10;
const threadCount = (pid: number) =>
  readdir(`/proc/${pid}/task`).then(
    (tasks) => tasks.length,
    () => 0,
  );

const countOf = (text: string, line: string) => text.split(line).length - 1;

const cloudPortFree = await cloudPortFreeFor('host lifetime test');

describe.skipIf(!cloudPortFree)('the host around its page', () => {
  // one data folder for the file, so a closed host's project stays to be read
  const suite = useDesktopSuite({
    account: { account: 'lifetime@example.com', password: 'lifetime-pass' },
    dataFolder: 'lifetime',
  });

  it('lets one host run per data folder: a second start on it exits 0 and the first keeps every edit', async () => {
    const { app, reading } = await suite.launchSignedIn();
    const projectId = reading.projectId!;
    await callWorkspace(app, 'setNodes', [textNode('n-first')]);
    await waitUntilSaved(app, projectId, ['n-first']);

    // no session bus here: the lock in the data folder alone refuses the second start
    const second = startAnotherHost(app, app.dataHome);
    const code = await waitFor(
      () => second.process.exitCode ?? undefined,
      'the second start on the same data folder to end',
      30_000,
    ).finally(() => second.stop());
    expect(code).toBe(0);
    expect(second.output()).toMatch(
      /zelk-ai-studio: Zelk AI Studio already runs on the data folder .*com\.zelk\.studio; its window is brought to the front/,
    );

    await callWorkspace(app, 'setNodes', [textNode('n-first'), textNode('n-after')]);
    await waitUntilSaved(app, projectId, ['n-first', 'n-after']);

    // a host on another data folder is not held back
    const elsewhere = await makeTempDir('lifetime-elsewhere');
    const other = startAnotherHost(app, elsewhere);
    try {
      await waitFor(
        async () =>
          (await app.windowTitles()).filter((title) => title === WINDOW_TITLE).length === 2 ? true : undefined,
        'a second window from another data folder',
        60_000,
      );
      expect(other.process.exitCode).toBeNull();
    } finally {
      await other.stop();
      await removeDir(elsewhere);
    }

    await app.close();
    expect(await savedNodeIds(app, projectId)).toEqual(['n-first', 'n-after']);
  });

  it('stops reloading a page whose process keeps dying, says why, and loads it again when asked', async () => {
    const { app, reading } = await suite.launchSignedIn();
    const projectFile = join(app.dataHome, 'com.zelk.studio', 'workspace', reading.projectId!, 'project.json');
    await callWorkspace(app, 'setNodes', [textNode('n-crash')]);
    await waitUntilSaved(app, reading.projectId!, ['n-crash']);
    const saved = await readFile(projectFile);
    const input = await xinputFor(app);

    const killed = new Set<number>();
    for (let crash = 1; crash <= 4; crash += 1) {
      // a page process killed before it has reported to the host takes the host down with it (a
      // limit of the web engine, not what a crash in use does): wait until it has set itself up.
      // The driver's session does not outlive the first crash, so only processes are watched.
      const pids = await waitFor(async () => {
        const now = (await app.pageProcesses()).filter((pid) => !killed.has(pid));
        const threads = await Promise.all(now.map(threadCount));
        return now.length > 0 && threads.every((count) => count >= SET_UP_THREADS) ? now : undefined;
      }, `page process ${crash} with its page`);
      for (const pid of pids) {
        killed.add(pid);
        process.kill(pid, 'SIGKILL');
      }
      if (crash < 4) {
        await waitFor(
          () =>
            countOf(app.output(), "the page's process crashed; loading the page again") >= crash ? true : undefined,
          `the reload after crash ${crash}`,
        ).catch((error: Error) => {
          throw new Error(`${error.message}; the host printed:\n${app.output().slice(-3000)}`);
        });
      }
    }
    await waitFor(
      () =>
        app.output().includes("the page's process crashed 4 times within a minute; not loading it again")
          ? true
          : undefined,
      'the host to give up reloading',
    );
    expect(countOf(app.output(), 'loading the page again')).toBe(3);
    expect(await app.pageProcesses()).toEqual([]);
    expect(await readFile(projectFile)).toEqual(saved);

    // the notice's button has the focus: Enter through the X server presses it
    await input.move({ x: 40, y: 40 });
    await input.key('Return');
    await waitFor(() => (app.output().includes('loading the page again, as asked') ? true : undefined), 'the retry');
    await waitFor(
      async () => ((await app.pageProcesses()).some((pid) => !killed.has(pid)) ? true : undefined),
      'a page process after the retry',
    );
    expect(await readFile(projectFile)).toEqual(saved);
    // the driver's session went with the first crash: the host is ended, so the next case can
    // start one on the same data folder
    await app.kill();
  });

  it('keeps the session over a page reload without a keyring, and says once that it ends with the run', async () => {
    const { app } = await suite.launchSignedIn();
    await waitForTestId(app, 'account-not-remembered');
    await app.driver.execute('window.__beforeReload = true; setTimeout(() => location.reload(), 0); return null');
    await waitFor(
      async () =>
        (await app.driver
          .execute<boolean>(`return !window.__beforeReload && !!document.querySelector('[data-testid="account-bar"]')`)
          .catch(() => false))
          ? true
          : undefined,
      'the reloaded page, signed in',
    );
    expect(
      await app.driver.execute<boolean>(
        `return !!document.querySelector('[data-testid="account-sign-in-card"], [data-testid="account-not-remembered"]')`,
      ),
    ).toBe(false);
    await app.close();
  });
});
