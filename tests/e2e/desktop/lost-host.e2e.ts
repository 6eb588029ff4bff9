// A host that dies under a test: the driver's lost session comes with how the host ended and the
// last lines it printed, so a failed run shows the cause.
import { readdir, readFile } from 'node:fs/promises';
import { describe, expect, it } from 'vitest';
import { launchDesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';

describe('a host that dies under a test', () => {
  it('is reported with the signal that ended it', async () => {
    const app = await launchDesktopApp();
    try {
      await app.signalHost('SIGABRT');
      // the first answers can come before the driver or the harness has seen the host go
      const lost = await waitFor(
        () =>
          app.driver.execute('return 1').then(
            () => undefined,
            (error: Error) => (error.message.includes('the host was') ? error.message : undefined),
          ),
        'a failed command to say how the host ended',
      );
      expect(lost).toMatch(
        /^(invalid session id|unknown error): .*\nthe host was killed by signal 6 \(SIGABRT\); the last lines of the driver and the host:\n/s,
      );
    } finally {
      await app.close();
    }
  });

  it('whose page process dies says so and loads the page again', async () => {
    const app = await launchDesktopApp();
    try {
      const before = await app.pageProcesses();
      expect(before.length).toBeGreaterThan(0);
      for (const pid of before) process.kill(pid, 'SIGKILL');
      const lost = await waitFor(
        () =>
          app.driver.execute('return 1').then(
            () => undefined,
            (error: Error) => (error.message.includes('the host is') ? error.message : undefined),
          ),
        'a failed command to say what ended',
      );
      expect(lost).toMatch(/zelk-ai-studio: the page's process crashed; loading the page again/);
      await waitFor(
        async () => ((await app.pageProcesses()).some((pid) => !before.includes(pid)) ? true : undefined),
        'a new page process',
      );
    } finally {
      await app.close().catch(() => undefined);
    }
  });

  // a software rasterizer's GL crashes the page's process now and then under load
  it('draws its page without GL where GL is a software rasterizer, as under Xvfb', async () => {
    const app = await launchDesktopApp();
    try {
      const threads: string[] = [];
      for (const pid of await app.pageProcesses()) {
        for (const task of await readdir(`/proc/${pid}/task`).catch(() => [] as string[])) {
          threads.push((await readFile(`/proc/${pid}/task/${task}/comm`, 'utf8').catch(() => '')).trim());
        }
      }
      expect(threads.length).toBeGreaterThan(0);
      // the rasterizer's own threads, the compositor's and the GL painters'
      expect(threads.filter((name) => /llvmpipe|Compositor|SkiaGPU/.test(name))).toEqual([]);
    } finally {
      await app.close();
    }
  });
});
