import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp, type DesktopOptions } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';

describe('shell services in the desktop host', () => {
  let app: DesktopApp;
  let launched: DesktopApp | undefined;
  const dirs: string[] = [];
  // Each case has a host of its own, started in a hook: a slow start on a busy machine is not the
  // case's time.
  const launchBeforeEach = (options: () => Promise<DesktopOptions> = async () => ({})) =>
    beforeEach(async () => {
      app = launched = await launchDesktopApp(await options());
    });
  afterEach(async () => {
    await launched?.close();
    launched = undefined;
    for (const dir of dirs.splice(0)) await removeDir(dir);
  });

  describe('closing', () => {
    launchBeforeEach();

    it('holds a close request while the page listens, and closes at once without a listener', async () => {
      // the mounted interface holds close requests itself (the close sequence): take it away first
      await waitFor(
        async () =>
          (await app.driver.execute<boolean>('return Boolean(window.__ZELK_APP_ROOT__)')) ? true : undefined,
        'the interface to mount',
      );
      await app.driver.execute('window.__ZELK_APP_ROOT__.unmount(); return null;');
      await app.driver.executeAsync(`
      const done = arguments[0];
      window.__closeRequests = 0;
      window.__ZELK_SHELL__.listen('zelk://close-requested', () => { window.__closeRequests += 1; })
        .then((unlisten) => { window.__unlistenClose = unlisten; done(); });`);
      await app.requestWindowClose();
      await waitFor(
        async () => ((await app.driver.execute<number>('return window.__closeRequests')) === 1 ? true : undefined),
        'the close request event',
      );
      expect(await app.windowTitles()).toContain('Zelk 2.9.2');

      await app.driver.execute('window.__unlistenClose(); return null;');
      await new Promise((r) => setTimeout(r, 200));
      await app.requestWindowClose();
      await waitFor(
        async () => (!(await app.windowTitles()).includes('Zelk 2.9.2') ? true : undefined),
        'the window to close',
      );
    });

    it('lets the page close the window itself after a held request', async () => {
      await app.driver.executeAsync(`
      const done = arguments[0];
      window.__ZELK_SHELL__.listen('zelk://close-requested', () => {
        window.__ZELK_SHELL__.invoke('plugin:window|destroy', {});
      }).then(() => done());`);
      expect(await app.invoke('plugin:window|title')).toEqual({ ok: true, value: 'Zelk 2.9.2' });
      await app.requestWindowClose();
      await waitFor(
        async () => (!(await app.windowTitles()).includes('Zelk 2.9.2') ? true : undefined),
        'the window to close',
      );
    });
  });

  describe('the file panels', () => {
    let picked = '';
    launchBeforeEach(async () => {
      const script = await makeTempDir('dialog');
      picked = await makeTempDir('picked');
      dirs.push(script, picked);
      const answers = join(script, 'answers.json');
      await writeFile(answers, JSON.stringify([picked, null]));
      return { env: { ZELK_DIALOG_SCRIPT: answers } };
    });

    it('grants a folder picked in the open panel, so a write below it succeeds', async () => {
      const target = join(picked, 'project.json');
      expect((await app.invoke('plugin:fs|write_text_file', { path: target, contents: '{}' })).error).toBe(
        `forbidden path: ${target}`,
      );
      expect(await app.invoke('plugin:dialog|open', { options: { directory: true } })).toEqual({
        ok: true,
        value: picked,
      });
      expect(await app.invoke('plugin:fs|write_text_file', { path: target, contents: '{}' })).toEqual({
        ok: true,
        value: null,
      });
      expect(await readFile(target, 'utf8')).toBe('{}');
      expect(await app.invoke('plugin:dialog|save', {})).toEqual({ ok: true, value: null });
      expect((await app.invoke('plugin:dialog|message', {})).error).toBe(
        'Command plugin:dialog|message not allowed by ACL',
      );
    });
  });

  describe('downloads and links', () => {
    let openLog = '';
    launchBeforeEach(async () => {
      const logs = await makeTempDir('open-log');
      dirs.push(logs);
      openLog = join(logs, 'opened.txt');
      return { env: { ZELK_EXTERNAL_OPEN_LOG: openLog } };
    });

    it('saves page downloads into the download folder without overwriting, and opens web links outside', async () => {
      const downloads = join(app.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      const clickDownload = `
      const url = URL.createObjectURL(new Blob(['报告'], { type: 'text/plain' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = 'report.txt';
      document.body.appendChild(link);
      link.click();
      link.remove();
      return null;`;
      await app.driver.execute(clickDownload);
      await waitFor(
        async () => ((await readdir(downloads)).includes('report.txt') ? true : undefined),
        'the first download',
      );
      await app.driver.execute(clickDownload);
      await waitFor(
        async () => ((await readdir(downloads)).includes('report-2.txt') ? true : undefined),
        'the second download',
      );
      expect(await readFile(join(downloads, 'report.txt'), 'utf8')).toBe('报告');

      await app.driver.execute(`
      const button = document.createElement('button');
      button.id = 'open-help';
      button.textContent = 'help';
      button.style.cssText = 'position:fixed;left:10px;top:10px;z-index:99999';
      button.addEventListener('click', () => window.open('https://example.com/help'));
      document.body.appendChild(button);
      return null;`);
      await app.driver.click('#open-help');
      await waitFor(
        async () =>
          (await readFile(openLog, 'utf8').catch(() => '')).includes('https://example.com/help') ? true : undefined,
        'the browser hand-off',
      );
      expect((await app.windowTitles()).filter((title) => title === 'Zelk 2.9.2')).toHaveLength(1);
      expect(await app.driver.url()).toBe('zelk://localhost/');
    });

    it('shortens a name too long for the file system, keeping its extension, and still numbers repeats', async () => {
      const downloads = join(app.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      const clickDownload = (name: string) =>
        app.driver.execute(
          `const link = document.createElement('a');
          link.href = URL.createObjectURL(new Blob(['long'], { type: 'text/plain' }));
          link.download = arguments[0];
          document.body.appendChild(link);
          link.click();
          link.remove();
          return null;`,
          [name],
        );
      // 255 bytes per name: 251 + ".txt", then room for "-2"; three-byte characters are never cut apart
      for (const [name, first, second] of [
        ['a'.repeat(400) + '.txt', 'a'.repeat(251) + '.txt', 'a'.repeat(249) + '-2.txt'],
        ['工'.repeat(400) + '.txt', '工'.repeat(83) + '.txt', '工'.repeat(83) + '-2.txt'],
      ]) {
        for (const expected of [first, second]) {
          await clickDownload(name);
          await waitFor(
            async () => ((await readdir(downloads)).includes(expected) ? true : undefined),
            `the download named ${expected.slice(0, 12)}… (${Buffer.byteLength(expected)} bytes)`,
          );
          expect(await readFile(join(downloads, expected), 'utf8')).toBe('long');
        }
      }
    });
  });
});
