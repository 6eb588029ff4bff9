import { spawnSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { hostBinary, launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';

describe('desktop host start-up', () => {
  let app: DesktopApp;
  beforeAll(async () => {
    app = await launchDesktopApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('opens window "Zelk 2.9.2" on the embedded interface with #root mounted', async () => {
    expect(await app.windowTitles()).toContain('Zelk 2.9.2');
    expect(await app.driver.url()).toBe('zelk://localhost/');
    expect(await app.driver.title()).toBe('Zelk AI Studio');
    const mounted = await waitFor(
      async () =>
        (await app.driver.execute<number>('return document.getElementById("root").childElementCount')) > 0
          ? true
          : undefined,
      '#root to mount',
    );
    expect(mounted).toBe(true);
  });

  it('runs same-origin modules but refuses inline scripts', async () => {
    const outcome = await app.driver.executeAsync<{ inline: unknown; module: string; violations: string[] }>(`
      const done = arguments[0];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(inline);
      const href = document.querySelector('link[rel=modulepreload]').href;
      import(href).then(
        () => setTimeout(() => done({ inline: window.__inlineRan ?? null, module: 'loaded', violations }), 200),
        (e) => done({ inline: window.__inlineRan ?? null, module: String(e), violations }),
      );`);
    expect(outcome.inline).toBeNull();
    expect(outcome.module).toBe('loaded');
    expect(outcome.violations.some((directive) => directive.startsWith('script-src'))).toBe(true);
  });

  it('refuses to navigate the main frame to another origin', async () => {
    await app.driver.execute('window.location.href = "https://example.com/"; return null;');
    await new Promise((r) => setTimeout(r, 800));
    expect(await app.driver.url()).toBe('zelk://localhost/');
    await app.driver.execute('window.open("zelk://localhost/other"); return null;');
    await new Promise((r) => setTimeout(r, 300));
    expect(await app.windowTitles()).toEqual(expect.arrayContaining(['Zelk 2.9.2']));
    expect((await app.windowTitles()).filter((title) => title === 'Zelk 2.9.2')).toHaveLength(1);
  });
});

describe('desktop host persistence and failure', () => {
  it('keeps local storage across launches with the same data folder', async () => {
    const dataHome = await makeTempDir('persist');
    try {
      const first = await launchDesktopApp({ dataHome });
      await first.driver.execute('localStorage.setItem("zelk-e2e", "kept"); return null;');
      await first.close();
      const second = await launchDesktopApp({ dataHome });
      try {
        expect(await second.driver.execute('return localStorage.getItem("zelk-e2e")')).toBe('kept');
      } finally {
        await second.close();
      }
    } finally {
      await removeDir(dataHome);
    }
  });

  it('exits with status 101 and one line when the context cannot be built', async () => {
    const dir = await makeTempDir('broken');
    try {
      const notAFolder = join(dir, 'file');
      await writeFile(notAFolder, 'x');
      const run = spawnSync(hostBinary, [], {
        env: { ...process.env, XDG_DATA_HOME: notAFolder, DISPLAY: ':none' },
        encoding: 'utf8',
        timeout: 10_000,
      });
      expect(run.status).toBe(101);
      expect(run.stderr.trim().split('\n')).toHaveLength(1);
      expect(run.stderr).toContain('failed during creation');
    } finally {
      await removeDir(dir);
    }
  });

  it('answers --help, -h and --version on stdout without opening a window', () => {
    const run = (option: string) =>
      spawnSync(hostBinary, [option], {
        env: { ...process.env, XDG_DATA_HOME: '/tmp/zelk-help-data', DISPLAY: ':none' },
        encoding: 'utf8',
        timeout: 10_000,
      });
    for (const option of ['--help', '-h']) {
      const help = run(option);
      expect(help.status, option).toBe(0);
      expect(help.stderr).toBe('');
      for (const text of ['--automation', '--version', 'ZELK_FFMPEG_PATH', '/tmp/zelk-help-data/com.zelk.studio'])
        expect(help.stdout, option).toContain(text);
      expect(help.stdout).toContain('http://127.0.0.1:8787');
    }
    expect(run('--version')).toMatchObject({ status: 0, stdout: 'Zelk AI Studio 2.9.2\n', stderr: '' });
    const unknown = run('--verbose');
    expect(unknown.status).toBe(2);
    expect(unknown.stderr).toContain('unknown option --verbose');
  });
});
