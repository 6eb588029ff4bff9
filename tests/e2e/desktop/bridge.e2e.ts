import { execFileSync } from 'node:child_process';
import { mkdir, readdir, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';

// A 1x1 PNG.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

describe('command bridge, scopes and asset protocol', () => {
  let app: DesktopApp;
  let outside: string;
  beforeAll(async () => {
    app = await launchDesktopApp();
    outside = await makeTempDir('outside');
    await mkdir(join(app.home, 'Pictures'), { recursive: true });
    await writeFile(join(app.home, 'Pictures', '我的 图#1.png'), png);
    await writeFile(join(outside, 'secret.png'), png);
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      'testsrc=duration=3:size=160x120:rate=10',
      '-c:v',
      'libx264',
      '-pix_fmt',
      'yuv420p',
      '-movflags',
      '+faststart',
      join(app.home, 'clip.mp4'),
    ]);
  });
  afterAll(async () => {
    await app?.close();
    await removeDir(outside);
  });

  it('answers an unknown command with "not found"', async () => {
    expect(await app.invoke('no_such_command')).toEqual({ ok: false, error: 'command no_such_command not found' });
  });

  it('writes inside the app-local data folder and refuses paths outside the scope', async () => {
    const target = join(outside, 'x.txt');
    expect(await app.invoke('plugin:fs|write_text_file', { path: target, contents: 'x' })).toEqual({
      ok: false,
      error: `forbidden path: ${target}`,
    });
    const inside = join(app.dataHome, 'com.zelk.studio', 'note.txt');
    expect(await app.invoke('plugin:fs|write_text_file', { path: inside, contents: '你好' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await app.invoke('plugin:fs|read_text_file', { path: 'note.txt' })).toEqual({ ok: true, value: '你好' });
    const bytes = await app.driver.executeAsync<number[]>(`
      const done = arguments[0];
      const shell = window.__ZELK_SHELL__;
      shell.invoke('plugin:fs|write_file', { path: 'b.bin', data: new Uint8Array([0, 127, 255]) })
        .then(() => shell.invoke('plugin:fs|read_file', { path: 'b.bin' }))
        .then((value) => done(value instanceof Uint8Array ? Array.from(value) : 'not bytes: ' + typeof value), (e) => done(String(e)));`);
    expect(bytes).toEqual([0, 127, 255]);
  });

  it('shows an image below the home folder through convertFileSrc, not one outside every scope', async () => {
    const loaded = await app.driver.executeAsync<Record<string, boolean>>(
      `
      const [paths, done] = arguments;
      const result = {};
      let pending = paths.length;
      for (const path of paths) {
        const img = new Image();
        img.onload = () => { result[path] = true; if (--pending === 0) done(result); };
        img.onerror = () => { result[path] = false; if (--pending === 0) done(result); };
        img.src = window.__ZELK_SHELL__.convertFileSrc(path);
        document.body.appendChild(img);
      }`,
      [[join(app.home, 'Pictures', '我的 图#1.png'), join(outside, 'secret.png')]],
    );
    expect(loaded).toEqual({
      [join(app.home, 'Pictures', '我的 图#1.png')]: true,
      [join(outside, 'secret.png')]: false,
    });
  });

  it('plays and seeks a video from the asset protocol', async () => {
    const outcome = await app.driver.executeAsync<{ duration: number; seekedTo: number } | string>(
      `
      const [path, done] = arguments;
      const video = document.createElement('video');
      video.muted = true;
      video.preload = 'auto';
      video.onerror = () => done('error ' + (video.error && video.error.code));
      video.onloadedmetadata = () => { video.currentTime = 2; };
      video.onseeked = () => done({ duration: video.duration, seekedTo: video.currentTime });
      video.src = window.__ZELK_SHELL__.convertFileSrc(path);
      document.body.appendChild(video);`,
      [join(app.home, 'clip.mp4')],
    );
    expect(typeof outcome).toBe('object');
    const { duration, seekedTo } = outcome as { duration: number; seekedTo: number };
    expect(duration).toBeCloseTo(3, 0);
    expect(seekedTo).toBeCloseTo(2, 0);
  });

  it('draws a frame of a local video onto a canvas and reads it back', async () => {
    const outcome = await app.driver.executeAsync<{ pixel: number[]; dataUrl: number } | string>(
      `
      const [path, done] = arguments;
      const video = document.createElement('video');
      video.muted = true;
      video.crossOrigin = 'anonymous';
      video.onerror = () => done('error ' + (video.error && video.error.code));
      video.onloadeddata = () => {
        const canvas = document.createElement('canvas');
        canvas.width = video.videoWidth;
        canvas.height = video.videoHeight;
        const context = canvas.getContext('2d');
        context.drawImage(video, 0, 0);
        try {
          const pixel = Array.from(context.getImageData(20, 20, 1, 1).data);
          done({ pixel, dataUrl: canvas.toDataURL('image/png').length });
        } catch (error) {
          done(String(error));
        }
      };
      video.src = window.__ZELK_SHELL__.convertFileSrc(path);
      document.body.appendChild(video);`,
      [join(app.home, 'clip.mp4')],
    );
    expect(typeof outcome, String(outcome)).toBe('object');
    const { pixel, dataUrl } = outcome as { pixel: number[]; dataUrl: number };
    expect(dataUrl).toBeGreaterThan(1000);
    expect(pixel[3]).toBe(255);
    expect(pixel.slice(0, 3).some((channel) => channel > 0)).toBe(true);
  });

  it('refuses calls from other frames and from messages without the bridge', async () => {
    const answers = await app.driver.executeAsync<Record<string, string>>(`
      const done = arguments[0];
      const message = { command: 'plugin:path|resolve_directory', args: JSON.stringify({ directory: 'Home' }) };
      const ask = (channel) => channel.postMessage(message).then((value) => 'answered ' + value, (error) => String(error && error.message || error));
      // A same-origin frame without an address (its document is about:blank at once).
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      (async () => {
        const inner = frame.contentWindow.webkit && frame.contentWindow.webkit.messageHandlers.zelk;
        done({
          frame: inner ? await ask(inner) : 'no handler',
          raw: await ask(window.webkit.messageHandlers.zelk),
          bridge: await window.__ZELK_SHELL__.invoke('plugin:path|resolve_directory', { directory: 'Home' }),
          frameShell: String(frame.contentWindow.__ZELK_SHELL__),
        });
      })().catch((error) => done({ failed: String(error) }));`);
    expect(answers.bridge).toBe(app.home);
    expect(answers.frameShell).toBe('undefined');
    for (const refused of [answers.frame, answers.raw]) {
      expect(refused).toBe('command plugin:path|resolve_directory not allowed: the caller is not the local interface');
    }
  });

  it('refuses arguments nested deeper than the strict reader allows', async () => {
    const answers = await app.driver.executeAsync<string[]>(`
      const done = arguments[0];
      const nested = (depth) => {
        let value = 1;
        for (let i = 1; i < depth; i += 1) value = [value];
        return value;
      };
      const text = (promise) => promise.then(() => 'answered', (error) => String(error));
      Promise.all([126, 200].map((depth) =>
        text(window.__ZELK_SHELL__.invoke('plugin:event|emit', { event: 'x', payload: nested(depth) })))).then(done);`);
    expect(answers).toEqual(['answered', 'invalid args for command plugin:event|emit: nested too deeply']);
  });
});

// What a script in the page can reach by itself: only what the user chose, and no downloads from
// other origins.
describe('grants and downloads come from the user', () => {
  const dirs: string[] = [];
  let app: DesktopApp | undefined;
  afterEach(async () => {
    await app?.close().catch(() => undefined);
    app = undefined;
  });
  afterAll(async () => {
    for (const dir of dirs) await removeDir(dir);
  });

  it('grants a folder only after the user picked it, and again after a relaunch without a dialog', async () => {
    const [dataHome, home, script, chosen] = await Promise.all(
      ['grant-data', 'grant-home', 'grant-dialog', 'grant-chosen'].map((name) => makeTempDir(name)),
    );
    dirs.push(dataHome, home, script, chosen);
    await writeFile(join(chosen, 'notes.txt'), 'mine');
    const answers = join(script, 'answers.json');
    await writeFile(answers, JSON.stringify([chosen]));
    const notes = join(chosen, 'notes.txt');
    const refusal = (path: string) => ({ ok: false, error: `forbidden path: ${path}` });

    app = await launchDesktopApp({ dataHome, home, env: { ZELK_DIALOG_SCRIPT: answers } });
    expect(await app.invoke('authorize_path', { path: '/etc' })).toEqual(refusal('/etc'));
    expect(await app.invoke('plugin:fs|read_text_file', { path: '/etc/passwd' })).toEqual(refusal('/etc/passwd'));
    expect(await app.invoke('authorize_path', { path: chosen })).toEqual(refusal(chosen));
    expect(await app.invoke('verify_writable_directory', { path: chosen })).toEqual({
      ok: false,
      error: `目录授权失败：forbidden path: ${chosen}`,
    });
    expect(await app.invoke('plugin:fs|read_text_file', { path: notes })).toEqual(refusal(notes));
    expect(await readdir(chosen)).toEqual(['notes.txt']);
    // The app-local data folder is the app's own.
    const local = join(dataHome, 'com.zelk.studio', 'workspace');
    expect(await app.invoke('authorize_path', { path: local })).toEqual({ ok: true, value: null });

    // The user picks the folder in the panel the storage choice opens (answered by the script).
    expect(await app.invoke('plugin:dialog|open', { options: { directory: true, title: '选择保存位置' } })).toEqual({
      ok: true,
      value: chosen,
    });
    expect(await app.invoke('verify_writable_directory', { path: chosen })).toEqual({ ok: true, value: null });
    expect(await app.invoke('authorize_path', { path: chosen })).toEqual({ ok: true, value: null });
    expect(await app.invoke('plugin:fs|read_text_file', { path: notes })).toEqual({ ok: true, value: 'mine' });
    await app.close();

    // A new run with no dialog left to answer: the stored choice is granted again at start-up.
    await writeFile(answers, JSON.stringify([]));
    app = await launchDesktopApp({ dataHome, home, env: { ZELK_DIALOG_SCRIPT: answers } });
    expect(await app.invoke('plugin:fs|read_text_file', { path: notes })).toEqual(refusal(notes));
    expect(await app.invoke('authorize_path', { path: chosen })).toEqual({ ok: true, value: null });
    expect(await app.invoke('plugin:fs|read_text_file', { path: notes })).toEqual({ ok: true, value: 'mine' });
    expect(await app.invoke('authorize_path', { path: home })).toEqual(refusal(home));
    // The page cannot write the record of choices.
    const record = join(dataHome, 'com.zelk.studio', 'host', 'chosen-folders.json');
    expect(await app.invoke('plugin:fs|write_text_file', { path: record, contents: '{"folders":["/"]}' })).toEqual(
      refusal(record),
    );
  });

  it('writes nothing for a download from another origin, while the page’s own downloads arrive', async () => {
    let served = 0;
    const server: Server = createServer((_request, response) => {
      served += 1;
      response.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Disposition': 'attachment; filename="planted.sh"',
      });
      response.end('#!/bin/sh\necho planted\n');
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const address = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      app = await launchDesktopApp();
      const downloads = join(app.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      // A link with a download name, a frame and the main frame, each sent to the other origin.
      await app.driver.execute(
        `const address = arguments[0];
         const link = document.createElement('a');
         link.href = address + '/link';
         link.download = 'planted.sh';
         document.body.appendChild(link);
         link.click();
         const frame = document.createElement('iframe');
         frame.src = address + '/frame';
         document.body.appendChild(frame);
         setTimeout(() => { window.location.href = address + '/page'; }, 0);
         return null;`,
        [address],
      );
      await waitFor(() => (served > 0 ? true : undefined), 'the other origin to be asked', 5_000).catch(
        () => undefined,
      );
      // The page's own download afterwards: once it is in place, a refused one would be too.
      await app.driver.execute(`
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob(['own'], { type: 'text/plain' }));
        link.download = 'own.txt';
        document.body.appendChild(link);
        link.click();
        return null;`);
      await waitFor(
        async () => ((await readdir(downloads)).includes('own.txt') ? true : undefined),
        'the own download',
      );
      expect(await readdir(downloads)).toEqual(['own.txt']);
    } finally {
      server.close();
    }
  });
});
