import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { startSecretService, type SecretService } from '../harness/keyring';
import { makeTempDir, removeDir } from '../harness/processes';

// A 1x1 PNG.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// More trims than the long lane holds, and more than any machine's short lane has threads, so a
// trim on the wrong lane would hold up every call below.
const slowTrims = 9;

describe('long commands beside short ones', () => {
  let app: DesktopApp;
  let tools: string;
  let secrets: SecretService;
  beforeAll(async () => {
    secrets = await startSecretService();
    tools = await makeTempDir('ffmpeg');
    // An FFmpeg stand-in: answers the version probe, and every trim takes a while.
    const ffmpeg = join(tools, 'ffmpeg');
    await writeFile(
      ffmpeg,
      '#!/bin/sh\n[ "$1" = "-version" ] && exec echo "ffmpeg version stand-in"\nsleep 6\nexit 1\n',
    );
    await chmod(ffmpeg, 0o755);
    app = await launchDesktopApp({ env: { ...secrets.env, ZELK_FFMPEG_PATH: ffmpeg } });
  });
  afterAll(async () => {
    await app?.close();
    await secrets?.stop();
    await removeDir(tools);
  });

  it('saves, reads a key and shows an image at once while slow trims queue', async () => {
    // A save folder in the app-local data folder, which the page may grant by itself.
    const saveFolder = join(app.dataHome, 'com.zelk.studio', 'Zelk Projects');
    const projectDir = join(saveFolder, 'p1');
    await mkdir(join(projectDir, 'assets', 'videos'), { recursive: true });
    await writeFile(join(projectDir, 'assets', 'videos', 'source.mp4'), 'not really a video');
    await writeFile(join(app.home, 'still.png'), png);
    expect(await app.invoke('authorize_path', { path: saveFolder })).toEqual({ ok: true, value: null });
    expect(await app.invoke('set_model_api_key', { modelId: 'image-model', value: 'sk-test' })).toEqual({
      ok: true,
      value: null,
    });

    const outcome = await app.driver.executeAsync<Record<string, unknown>>(
      `
      const [projectDir, image, trims, done] = arguments;
      const shell = window.__ZELK_SHELL__;
      let trimsAnswered = 0;
      for (let i = 0; i < trims; i += 1) {
        shell.invoke('trim_video', {
          projectDir,
          inputPath: projectDir + '/assets/videos/source.mp4',
          outputPath: projectDir + '/assets/videos/clip-' + i + '.mp4',
          startSeconds: 0,
          endSeconds: 1,
        }).finally(() => { trimsAnswered += 1; });
      }
      const outcomeOf = async (work) => {
        try {
          await work();
          return {};
        } catch (error) {
          return { error: String(error) };
        }
      };
      const loadImage = () => new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = resolve;
        img.onerror = () => reject('image failed');
        img.src = shell.convertFileSrc(image);
      });
      // Let the trims reach the host first.
      setTimeout(async () => {
        const [save, key, asset] = await Promise.all([
          outcomeOf(() => shell.invoke('write_project_file_atomic', {
            path: projectDir + '/project.json',
            content: JSON.stringify({ nodes: [], edges: [] }),
          })),
          outcomeOf(() => shell.invoke('get_model_api_key', { modelId: 'image-model' }).then((key) => {
            if (key !== 'sk-test') throw new Error('unexpected key ' + key);
          })),
          outcomeOf(loadImage),
        ]);
        done({ save, key, asset, trimsAnswered });
      }, 300);`,
      [projectDir, join(app.home, 'still.png'), slowTrims],
    );
    // each trim takes seconds: calls held behind one would have answered after it
    expect(outcome.trimsAnswered).toBe(0);
    for (const name of ['save', 'key', 'asset']) {
      const call = outcome[name] as { error?: string };
      expect(call.error, name).toBeUndefined();
    }
  });
});
