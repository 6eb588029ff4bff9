import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';
import { mediaInDesktop } from '../harness/media';
import { makeTempDir, removeDir, waitFor } from '../harness/processes';

describe('media in the desktop host', () => {
  const dirs: string[] = [];
  let app: DesktopApp | undefined;
  afterEach(async () => {
    await app?.close().catch(() => undefined);
    app = undefined;
  });
  afterAll(async () => {
    for (const dir of dirs) await removeDir(dir);
  });

  it('keeps browser media records over a reload and a restart of the host', async () => {
    const dataHome = await makeTempDir('media-data');
    const home = await makeTempDir('media-home');
    dirs.push(dataHome, home);
    app = await launchDesktopApp({ dataHome, home });
    const reserved = await mediaInDesktop<string>(app, 'put', {
      text: 'voice',
      name: '语音***',
      mimeType: 'audio/wav',
    });
    expect(reserved).toMatch(/^browser-media:\/\/\d+-[0-9a-z]{6}-asset$/);
    const long = await mediaInDesktop<string>(app, 'put', {
      text: 'picture',
      name: `${'n'.repeat(60)}.png`,
      mimeType: 'image/png',
    });
    expect(long.endsWith(`-${'n'.repeat(44)}.png`)).toBe(true);

    const firstPage = await app.driver.execute<number>('return performance.timeOrigin');
    await app.driver.execute('location.reload()');
    const driver = app.driver;
    await waitFor(
      async () => ((await driver.execute<number>('return performance.timeOrigin')) !== firstPage ? true : undefined),
      'the reloaded page',
    );
    expect(await mediaInDesktop(app, 'get', { reference: long })).toEqual({ text: 'picture', type: 'image/png' });

    await app.close();
    app = await launchDesktopApp({ dataHome, home });
    expect(await mediaInDesktop(app, 'get', { reference: reserved })).toEqual({ text: 'voice', type: 'audio/wav' });
    await mediaInDesktop(app, 'delete', { reference: reserved });
    expect(await mediaInDesktop(app, 'get', { reference: reserved })).toBeNull();
  });

  it('reads the bytes of a registered blob: address that fetch may not read', async () => {
    app = await launchDesktopApp();
    expect(await mediaInDesktop(app, 'readObjectUrl', { text: '素材字节' })).toEqual({
      text: '素材字节',
      fetched: 'refused: TypeError',
    });
  });
});
