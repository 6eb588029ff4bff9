import { execFileSync } from 'node:child_process';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { makeTempDir, removeDir } from '../harness/processes';

// The project-file, portable-folder and trim commands, called the way the interface calls them.
describe('project commands through the bridge', () => {
  let app: DesktopApp;
  let saveFolder: string;
  let script: string;
  beforeAll(async () => {
    script = await makeTempDir('commands-dialog');
    const answers = join(script, 'answers.json');
    app = await launchDesktopApp({ env: { ZELK_DIALOG_SCRIPT: answers } });
    saveFolder = join(app.home, 'Zelk Projects');
    await mkdir(saveFolder, { recursive: true });
    await writeFile(answers, JSON.stringify([saveFolder]));
  });
  afterAll(async () => {
    await app?.close();
    await removeDir(script);
  });

  it('authorises a save folder, writes project.json durably and keeps the previous generation', async () => {
    const projectDir = join(saveFolder, 'project-1');
    const path = join(projectDir, 'project.json');
    const first = JSON.stringify({ nodes: [], edges: [], name: '第一版' });
    const second = JSON.stringify({ nodes: [{ id: 'n1' }], edges: [] });
    expect((await app.invoke('write_project_file_atomic', { path, content: first })).ok).toBe(false);
    // The user picks the folder: only then may it be granted.
    expect(await app.invoke('plugin:dialog|open', { options: { directory: true } })).toEqual({
      ok: true,
      value: saveFolder,
    });
    expect(await app.invoke('verify_writable_directory', { path: saveFolder })).toEqual({ ok: true, value: null });
    expect(await app.invoke('authorize_path', { path: saveFolder })).toEqual({ ok: true, value: null });
    expect(await app.invoke('write_project_file_atomic', { path, content: first })).toEqual({ ok: true, value: null });
    expect(await app.invoke('write_project_file_atomic', { path, content: second })).toEqual({ ok: true, value: null });
    expect(await readFile(path, 'utf8')).toBe(second);
    expect(await readFile(join(projectDir, 'project.json.bak'), 'utf8')).toBe(first);
    expect((await readdir(projectDir)).sort()).toEqual(['project.json', 'project.json.bak']);
    const refused = await app.invoke('write_project_file_atomic', {
      path: join(projectDir, 'other.json'),
      content: first,
    });
    expect(refused.ok).toBe(false);
  });

  it('exports, inspects and imports a portable project folder with its media', async () => {
    const source = join(saveFolder, 'project-2');
    await mkdir(join(source, 'assets', 'images'), { recursive: true });
    await writeFile(join(source, 'assets', 'images', 'a.png'), Buffer.from([137, 80, 78, 71, 1, 2, 3]));
    const snapshotJson = JSON.stringify({
      nodes: [{ id: 'n1', type: 'image', content: 'assets/images/a.png' }],
      edges: [],
    });
    const target = join(saveFolder, '海报.zelkproject');
    const exported = await app.invoke('export_portable_project_folder', {
      sourceProjectDir: source,
      targetPath: target,
      projectName: '海报',
      createdAt: '2026-12-15T10:00:00.000Z',
      snapshotJson,
    });
    expect(exported.ok).toBe(true);
    // Key order as the page sees it (WebDriver's own serialisation may reorder).
    const keys = await app.driver.executeAsync<string[]>(
      `const [path, done] = arguments;
       window.__ZELK_SHELL__.invoke('inspect_portable_project_folder', { sourcePath: path })
         .then((value) => done(Object.keys(value)), (error) => done([String(error)]));`,
      [target],
    );
    expect(keys).toEqual(['projectName', 'snapshotJson', 'assetCount', 'totalAssetBytes']);
    expect(exported.value).toMatchObject({ projectName: '海报', assetCount: 1, totalAssetBytes: 7 });
    expect((await app.invoke('inspect_portable_project_folder', { sourcePath: target })).value).toEqual(exported.value);

    const imported = join(saveFolder, 'project-3');
    await mkdir(imported);
    const result = await app.invoke('import_portable_project_folder', {
      sourcePath: target,
      targetProjectDir: imported,
    });
    expect(result.error).toBeUndefined();
    expect(await readFile(join(imported, 'assets', 'images', 'a.png'))).toEqual(
      Buffer.from([137, 80, 78, 71, 1, 2, 3]),
    );
  });

  it('trims a project video into a new clip', async () => {
    const projectDir = join(saveFolder, 'project-4');
    await mkdir(join(projectDir, 'assets', 'videos'), { recursive: true });
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-f',
      'lavfi',
      '-i',
      'testsrc=duration=2:size=160x120:rate=10',
      '-c:v',
      'libx264',
      '-pix_fmt',
      'yuv420p',
      join(projectDir, 'assets', 'videos', 'source.mp4'),
    ]);
    const trimmed = await app.invoke('trim_video', {
      projectDir,
      inputPath: join(projectDir, 'assets', 'videos', 'source.mp4'),
      outputPath: join(projectDir, 'assets', 'videos', 'clip.mp4'),
      startSeconds: 0.5,
      endSeconds: 1.5,
    });
    expect(trimmed.error).toBeUndefined();
    expect(trimmed.value).toMatchObject({ strategy: 'accurate-transcode' });
    expect((trimmed.value as { sizeBytes: number }).sizeBytes).toBeGreaterThan(0);
    const badTimes = await app.invoke('trim_video', {
      projectDir,
      inputPath: join(projectDir, 'assets', 'videos', 'source.mp4'),
      outputPath: join(projectDir, 'assets', 'videos', 'clip2.mp4'),
      startSeconds: '0.5',
      endSeconds: 1.5,
    });
    expect(badTimes.error).toContain('startSeconds');
  });
});
