// Relay videos from the real host: the host's HTTP service carries the ZiZi and WeToken protocols
// (the latter with a local picture inlined into the request), and the page can play the result.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { callInDesktop, recordedRequests, valueOf } from '../harness/ai';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { CLOUD_PORT, cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop video test');

const RELAY = `http://127.0.0.1:${CLOUD_PORT}/relay`;
const RELAY_KEY = 'zelk-local-relay';
const PICTURE = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';

describe.skipIf(!cloudPortFree)('relay video in the desktop host', () => {
  let app: DesktopApp;
  const suite = useDesktopSuite({ instantJobs: true });
  beforeAll(async () => {
    app = await launchDesktopApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  async function expectPlayable(url: string) {
    expect(url).toMatch(/^http:\/\/127\.0\.0\.1:8787\/files\/.+/);
    // The video element read its metadata: a duration exists only when the bytes were decoded.
    const probed = valueOf(await callInDesktop<{ duration?: number }>(app, 'media.measureImportedMedia', url, 'video'));
    expect(probed.duration).toBeGreaterThan(0);
  }

  it('a ZiZi relay video ends with a playable MP4 address', async () => {
    const made = valueOf(
      await callInDesktop<{ url: string }>(app, 'ai.video.generateVideo', RELAY, RELAY_KEY, 'seedance-2.0', '海浪', {
        directApi: { protocol: 'zizi-v8' },
        duration: 4,
        aspectRatio: '16:9',
        operationId: 'desktop-zizi-video',
      }),
    );
    await expectPlayable(made.url);
    const [sent] = await recordedRequests(suite.cloud, '/relay/v8/videos/generations');
    expect(sent).toMatchObject({ status: 200, idempotencyKey: 'desktop-zizi-video' });
  });

  it('a WeToken relay video with a local picture inlined ends with a playable MP4 address', async () => {
    const local = valueOf(
      await callInDesktop<string>(
        app,
        'media.store.putBrowserMedia',
        { $bytes: PICTURE, type: 'image/png' },
        '首帧.png',
        'image/png',
      ),
    );
    expect(local).toMatch(/^browser-media:\/\//);
    const made = valueOf(
      await callInDesktop<{ url: string }>(app, 'ai.video.generateVideo', RELAY, RELAY_KEY, 'seedance-2.0', '海浪', {
        directApi: { protocol: 'wetoken-seedance-v3' },
        referenceImages: [local],
        duration: 4,
        aspectRatio: '16:9',
        operationId: 'desktop-wetoken-video',
      }),
    );
    await expectPlayable(made.url);
    const [sent] = await recordedRequests(suite.cloud, '/relay/api/v3/contents/generations/tasks');
    const content = (sent.body as { content: Array<{ type: string; image_url?: { url: string } }> }).content;
    expect(content.filter((item) => item.type === 'image_url').map((item) => item.image_url?.url)).toEqual([
      `data:image/png;base64,${PICTURE}`,
    ]);
  });
});
