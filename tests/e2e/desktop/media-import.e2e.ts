import { copyFile, mkdir, readdir, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { mediaInDesktop } from '../harness/media';
import { EXPECTED_MEASUREMENTS, makeMediaFixtures } from '../harness/mediaFixtures';
import { makeTempDir, removeDir } from '../harness/processes';

interface Probed {
  rendered: true | string;
  measured: string | { width: number; height: number; aspectRatio?: string; duration?: number };
}

describe('media import in the desktop host', () => {
  let app: DesktopApp;
  let fixtures: Awaited<ReturnType<typeof makeMediaFixtures>>;
  let fixtureDir: string;
  beforeAll(async () => {
    app = await launchDesktopApp();
    fixtureDir = await makeTempDir('media-fixtures');
    fixtures = await makeMediaFixtures(fixtureDir);
    for (const fixture of Object.values(fixtures)) await copyFile(fixture.path, join(app.home, fixture.name));
  });
  afterAll(async () => {
    await app?.close();
    await removeDir(fixtureDir);
  });

  it.each(['wide', 'tone', 'clip'] as const)('probes and measures %s from its bytes and from the disk', async (key) => {
    const fixture = fixtures[key];
    const fromBytes = await mediaInDesktop<Probed>(app, 'probe', fixture);
    const url = await app.driver.execute<string>('return window.__ZELK_SHELL__.convertFileSrc(arguments[0])', [
      join(app.home, fixture.name),
    ]);
    const fromDisk = await mediaInDesktop<Probed>(app, 'probe', { url, kind: fixture.kind });
    for (const probed of [fromBytes, fromDisk]) {
      expect(probed.rendered).toBe(true);
      expect(probed.measured).toMatchObject(EXPECTED_MEASUREMENTS[key]);
    }
    if (key === 'clip') expect((fromDisk.measured as { duration: number }).duration).toBeCloseTo(1, 1);
  });

  it('fails corrupt bytes', async () => {
    const probed = await mediaInDesktop<Probed>(app, 'probe', fixtures.corrupt);
    expect(probed.rendered).toMatch(/^failed: Unable to render media preview: blob:/);
    expect(probed.measured).toMatch(/^failed: /);
  });

  it('copies a path in the file-system scope into the project, and reads one outside it', async () => {
    const incoming = join(app.dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    await copyFile(fixtures.clip.path, join(incoming, 'clip.mp4'));
    const copied = await mediaInDesktop<Record<string, unknown>>(app, 'import', {
      projectId: '1',
      source: { kind: 'path', path: join(incoming, 'clip.mp4') },
    });
    expect(copied).toMatchObject({
      type: 'video',
      relativePath: expect.stringMatching(/^assets\/videos\/drop_\d+_[0-9a-z]{6}\.mp4$/),
      previewUrl: null,
      renderProbe: 'disk',
      persisted: true,
      sizeBytes: fixtures.clip.size,
      ...EXPECTED_MEASUREMENTS.clip,
      previewStatus: 'ready',
    });
    const stored = join(app.dataHome, 'com.zelk.studio', 'workspace', '1', String(copied.relativePath));
    expect((await stat(stored)).size).toBe(fixtures.clip.size);

    // below the home folder: shown by the asset scope, but not in the file-system scope
    const read = await mediaInDesktop<Record<string, unknown>>(app, 'import', {
      projectId: '1',
      source: { kind: 'path', path: join(app.home, 'wide.png') },
    });
    expect(read).toMatchObject({
      relativePath: expect.stringMatching(/^browser-media:\/\/.*-wide\.png$/),
      sizeBytes: fixtures.wide.size,
      persisted: true,
      ...EXPECTED_MEASUREMENTS.wide,
    });
    expect(await readdir(join(app.dataHome, 'com.zelk.studio', 'workspace', '1', 'assets', 'videos'))).toHaveLength(1);
  });
});
