import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { mediaInBrowser } from '../harness/media';
import { EXPECTED_MEASUREMENTS, makeMediaFixtures } from '../harness/mediaFixtures';
import { makeTempDir, removeDir } from '../harness/processes';

interface Probed {
  rendered: true | string;
  measured: string | Record<string, unknown>;
}

describe('media import in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let fixtureDir: string;
  let fixtures: Awaited<ReturnType<typeof makeMediaFixtures>>;
  beforeAll(async () => {
    fixtureDir = await makeTempDir('media-fixtures');
    fixtures = await makeMediaFixtures(fixtureDir);
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    await removeDir(fixtureDir);
  });

  it.each(['wide', 'tone', 'clip'] as const)('probes and measures %s', async (key) => {
    const probed = await mediaInBrowser<Probed>(app.page, 'probe', fixtures[key]);
    expect(probed.rendered).toBe(true);
    expect(probed.measured).toMatchObject(EXPECTED_MEASUREMENTS[key]);
  });

  it('fails corrupt bytes', async () => {
    const probed = await mediaInBrowser<Probed>(app.page, 'probe', fixtures.corrupt);
    expect(probed.rendered).toMatch(/^failed: Unable to render media preview: blob:/);
    expect(probed.measured).toMatch(/^failed: /);
  });

  it('imports a picked file through the cloud upload, or keeps a local copy when it is refused', async () => {
    const { page } = app;
    // signed out the upload is refused: only a local-first import survives it
    const refused = await mediaInBrowser<Record<string, unknown>>(page, 'import', {
      projectId: '1',
      ...fixtures.wide,
      localFirst: true,
    });
    expect(refused).toMatchObject({
      relativePath: expect.stringMatching(/^browser-media:\/\/.*-wide\.png$/),
      persisted: true,
      ...EXPECTED_MEASUREMENTS.wide,
    });
    await expect(mediaInBrowser(page, 'import', { projectId: '1', ...fixtures.wide })).rejects.toThrow(
      'Unable to persist local preview: wide.png',
    );

    await registerThroughCard(page, '13800138035', 'import-pass');
    const uploaded = await mediaInBrowser<Record<string, unknown>>(page, 'import', {
      projectId: '1',
      ...fixtures.clip,
    });
    expect(uploaded).toMatchObject({
      relativePath: expect.stringMatching(new RegExp(`^${cloud.url}/files/`)),
      persisted: true,
      sizeBytes: fixtures.clip.size,
      ...EXPECTED_MEASUREMENTS.clip,
      previewStatus: 'ready',
    });
  });
});
